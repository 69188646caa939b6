#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace quarv {

// The colours that recur across the window, named once. Widgets and the
// board painter take them from here rather than writing them out.
namespace theme {

// The teal seed colour: selection, handles, active controls, the work area.
inline constexpr QRgb kAccent = 0xFF20917F;
// The accent as a disabled filled button shows it.
inline constexpr QRgb kAccentDisabled = 0xFFA7D3CC;
// The accent under the pointer on a filled button.
inline constexpr QRgb kAccentHover = 0xFF1B7D6E;
// The faint accent wash under the pointer on an outlined button.
inline constexpr QRgb kAccentWash = 0xFFEEF7F5;
// The light grey page behind the panels and the board.
inline constexpr QRgb kPageBackground = 0xFFE5E7EB;
// Hairlines between panels and the dividers of the tool column.
inline constexpr QRgb kHairline = 0xFFE1E5EA;
// The dividers between groups of the top bar.
inline constexpr QRgb kDivider = 0xFFD1D5DB;

// "#RRGGBB" for a style sheet.
QString css(QRgb color);
// "rgba(r, g, b, alpha)" for a style sheet; `alpha` from 0 to 255.
QString cssRgba(QRgb color, int alpha);

}  // namespace theme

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
