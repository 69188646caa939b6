/*
 * Turns the shared colour constants into style-sheet text and assembles the application's palette
 * and style sheet. buildAppTheme fixes the three base colours first and derives the palette roles
 * and the sheet from them, so a change of the accent constant reaches both. The functions keep no
 * state, and applying the returned theme is left to the caller.
 */
#include "ui/theme.h"

namespace quarv {

// fromRgb ignores the alpha byte, so 0xFF20917F gives "#20917F".
QString theme::css(QRgb color) {
    return QColor::fromRgb(color).name(QColor::HexRgb).toUpper();
}

// The `alpha` argument stands in for the alpha byte of `color`, which is not read.
QString theme::cssRgba(QRgb color, int alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRed(color))
        .arg(qGreen(color))
        .arg(qBlue(color))
        .arg(alpha);
}

AppTheme buildAppTheme() {
    AppTheme theme;
    theme.primary = QColor::fromRgba(theme::kAccent);
    theme.surface = QColor(Qt::white);
    theme.background = QColor::fromRgba(theme::kPageBackground);

    QPalette& p = theme.palette;
    const QColor text = QColor::fromRgbF(0, 0, 0, 0.87f);
    // setColor without a colour group sets the role for active, inactive and disabled widgets
    // alike.
    p.setColor(QPalette::Window, theme.background);
    p.setColor(QPalette::Base, theme.surface);
    p.setColor(QPalette::AlternateBase, theme.background);
    p.setColor(QPalette::Button, theme.surface);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, theme.primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, theme.primary);
    p.setColor(QPalette::ToolTipBase, QColor::fromRgba(0xF0303030));
    p.setColor(QPalette::ToolTipText, Qt::white);

    const QString primary = theme.primary.name(QColor::HexRgb);
    // 77 of 255 is about 30 % opacity.
    const QString inactive = theme::cssRgba(theme::kAccent, 77);
    // The slider handle reaches 5px past the 4px groove on both sides, so it is 14px high; with a
    // width of 14px and a radius of 7px it is a circle.
    theme.styleSheet = QStringLiteral(
                           "QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox {"
                           " border: 1px solid black; border-radius: 4px; padding: 2px 4px;"
                           " background: white; }"
                           "QLineEdit:focus, QComboBox:focus { border: 1px solid %1; }"
                           // A styled combo box draws the entries of its list
                           // as its own items, the highlighted one on the
                           // combo's white background unless told otherwise:
                           // white text on white.
                           "QComboBox::item:selected { background: %1; color: white; }"
                           "QSlider::groove:horizontal { height: 4px; background: %2;"
                           " border-radius: 2px; }"
                           "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                           "QSlider::handle:horizontal { background: %1; width: 14px;"
                           " margin: -5px 0; border-radius: 7px; }")
                           .arg(primary, inactive);
    return theme;
}

}  // namespace quarv
