#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace quarv {

// The one visual theme of the application: a teal seed colour, white
// surfaces on a light grey page, dense outlined text fields and teal sliders.
struct AppTheme {
    QColor primary;
    QColor surface;
    QColor background;
    QPalette palette;
    QString styleSheet;
};

AppTheme buildAppTheme();

}  // namespace quarv
