#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

namespace quarv::testing {

namespace detail {

inline QString describe(const QWidget& widget, const QString& text, const QString& fault) {
    return QStringLiteral("%1 \"%2\": %3")
        .arg(QString::fromLatin1(widget.metaObject()->className()), text, fault);
}

// Whether the widget stands wholly inside each of its parents up to the
// window. Inside a scroll area the user scrolls to what lies outside.
inline bool insideItsParents(const QWidget& widget, const QWidget& window) {
    const QWidget* child = &widget;
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr && child != &window;
         child = parent, parent = parent->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) != nullptr) {
            return true;
        }
        if (!parent->rect().contains(child->geometry())) {
            return false;
        }
    }
    return true;
}

inline QString textOf(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->text();
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(&widget)) {
        return tool->toolButtonStyle() == Qt::ToolButtonIconOnly ? QString() : tool->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    return {};
}

}  // namespace detail

// The texts that the window on show cuts off: a label or button smaller than
// its text needs (a text that wraps shorter than its lines at its width), or
// standing partly outside its parent. Each names the widget's class, its text
// and the fault; empty when every text shows whole.
inline QStringList clippedTexts(const QWidget& window) {
    QCoreApplication::processEvents();
    QStringList faults;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        const QString text = detail::textOf(*widget);
        if (text.isEmpty() || !widget->isVisibleTo(&window)) {
            continue;
        }
        const QSize size = widget->size();
        if (widget->hasHeightForWidth()) {
            // A text that wraps: its lines at the width it has.
            const int needed = widget->heightForWidth(size.width());
            if (size.height() < needed) {
                faults << detail::describe(
                    *widget, text,
                    QStringLiteral("%1 px high, its lines need %2").arg(size.height()).arg(needed));
            }
        } else {
            const QSize needed = widget->sizeHint();
            if (size.width() < needed.width() || size.height() < needed.height()) {
                faults << detail::describe(*widget, text,
                                           QStringLiteral("%1 x %2 px, its text needs %3 x %4")
                                               .arg(size.width())
                                               .arg(size.height())
                                               .arg(needed.width())
                                               .arg(needed.height()));
            }
        }
        if (!detail::insideItsParents(*widget, window)) {
            faults << detail::describe(*widget, text, QStringLiteral("outside its parent"));
        }
    }
    return faults;
}

}  // namespace quarv::testing
