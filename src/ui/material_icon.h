#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace quarv {

// A pictogram of the Material Design icon font, named as in that icon set
// ("folder_open", "save"). Without the font the icon is empty and the caller's
// tooltip still names the command.
QIcon materialIcon(const QString& name, const QColor& color = QColor::fromRgbF(0, 0, 0, 0.87f));

}  // namespace quarv
