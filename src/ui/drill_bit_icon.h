#pragma once

#include <QColor>
#include <QIcon>
#include <QSizeF>

class QPainter;

namespace quarv {

// Draws the end mill pictogram of the tool library button into a square of
// `size`, tip to the lower right.
void paintDrillBit(QPainter& painter, const QSizeF& size, const QColor& color);

// The pictogram as an icon, drawn at every size it is asked for; near-black
// unless a colour is given.
QIcon drillBitIcon(const QColor& color = QColor::fromRgbF(0, 0, 0, 0.87f));

}  // namespace quarv
