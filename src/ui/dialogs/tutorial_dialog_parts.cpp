/*
 * Creates the styled buttons, labels, scroll area and header row that dialogs are put together
 * from. Each function makes its widgets as children of the given parent, which then owns them, but
 * leaves placing them to the caller. The header row reuses pictogram and iconButton, so a change
 * to either shows there too.
 */
#include "ui/dialogs/tutorial_dialog_parts.h"

#include <QScrollArea>

#include "ui/material_icon.h"
#include "ui/theme.h"

namespace quarv {

QPushButton* filledButton(const QString& icon, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(materialIcon(icon, Qt::white), text, parent);
    // In a dialog a push button is auto-default, and Enter in a line edit could then click it. A
    // caller that wants Enter to trigger the button has to ask for that itself.
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 6px; padding: 6px 14px; }"
                                         "QPushButton:hover { background: %2; }"
                                         "QPushButton:disabled { background: %3; }")
                              .arg(theme::css(theme::kAccent), theme::css(theme::kAccentHover),
                                   theme::css(theme::kAccentDisabled)));
    return button;
}

QPushButton* outlinedButton(const QString& icon, const QString& text, QWidget* parent) {
    auto* button =
        new QPushButton(materialIcon(icon, QColor::fromRgba(theme::kAccent)), text, parent);
    button->setAutoDefault(false);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                       " border-radius: 6px; padding: 6px 12px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:disabled { color: #9AA0A6; border-color: #DADCE0; }")
            .arg(theme::css(theme::kAccent), theme::css(theme::kDivider),
                 theme::css(theme::kAccentWash)));
    return button;
}

QToolButton* iconButton(const QString& icon, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(materialIcon(icon));
    button->setToolTip(tooltip);
    return button;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The default, AutoText, guesses the format: "<b>x</b>" would show as a bold x.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* pictogram(const QString& icon, int size, QWidget* parent, QRgb color) {
    auto* label = new QLabel(parent);
    // 0 stands for "no colour given". Opaque black is 0xFF000000 and still works, but fully
    // transparent black cannot be asked for.
    label->setPixmap(materialIcon(icon, QColor::fromRgba(color == 0 ? theme::kAccent : color))
                         .pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QVBoxLayout* scrollingColumn(QWidget* parent, QScrollArea** area) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget(scroll);
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(8);
    // The column needs its layout before setWidget(): a layout added to it afterwards would leave
    // the column invisible.
    scroll->setWidget(column);
    // The scroll area is in no layout yet. A caller that places it needs this pointer, while the
    // column widget can be reached through the returned layout's parentWidget().
    if (area != nullptr) {
        *area = scroll;
    }
    return layout;
}

DialogHeader dialogHeader(const QString& icon, const QString& title, const QString& closeTooltip,
                          QWidget* parent, std::function<void()> onClose) {
    DialogHeader header{};
    header.layout = new QHBoxLayout;
    header.layout->setSpacing(10);
    header.icon = pictogram(icon, 26, parent);
    header.layout->addWidget(header.icon);
    header.title = new QLabel(title, parent);
    header.title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 18px;"));
    // The stretch gives the title the spare width and so pushes the close button to the right
    // edge.
    header.layout->addWidget(header.title, 1);
    header.close = iconButton(QStringLiteral("close"), closeTooltip, parent);
    // With the parent as context object the connection ends when the parent is destroyed, so
    // onClose may use it. The parent must not be null, or the connection fails.
    QObject::connect(header.close, &QToolButton::clicked, parent, std::move(onClose));
    header.layout->addWidget(header.close);
    return header;
}

}  // namespace quarv
