/*
 * Links tutorial targets to on-screen controls through text keys kept in a dynamic widget property
 * or in a tab's data. GuidedTutorialKeys turns a target into its key; guidedKeyCarrier and
 * guidedKeyBox search the widget tree for that key at the time of the call, so nothing is cached
 * and a hidden control is passed over.
 */
#include "ui/guided_keys.h"

#include <QTabBar>
#include <QVariant>
#include <QWidget>

namespace quarv {
namespace {

constexpr char kKeysProperty[] = "quarvGuidedKeys";

bool shown(const QWidget* widget) {
    return widget->isVisible() && widget->width() > 0 && widget->height() > 0;
}

}  // namespace

GuidedTutorialKeys::GuidedTutorialKeys() {
    for (GuidedTutorialTarget target : allGuidedTutorialTargets()) {
        const bool canvas = target == GuidedTutorialTarget::workspaceCanvas ||
                            target == GuidedTutorialTarget::workspaceSelectShape;
        // The target's numeric value is its slot, so the values must stay below
        // kGuidedTutorialTargetCount.
        keys_[static_cast<std::size_t>(target)] =
            canvas ? QString::fromLatin1(kCanvasAreaKey)
                   : QStringLiteral("guided.") + guidedTutorialTargetName(target);
    }
}

const QString& GuidedTutorialKeys::key(GuidedTutorialTarget target) const {
    return keys_[static_cast<std::size_t>(target)];
}

void setGuidedKeys(QWidget* widget, const QStringList& keys) {
    // Setting an invalid QVariant removes a dynamic property, so no empty list stays behind.
    widget->setProperty(kKeysProperty, keys.isEmpty() ? QVariant() : QVariant(keys));
}

void addGuidedKey(QWidget* widget, const QString& key) {
    QStringList keys = guidedKeysOf(widget);
    if (!keys.contains(key)) {
        keys.push_back(key);
        setGuidedKeys(widget, keys);
    }
}

QStringList guidedKeysOf(const QWidget* widget) {
    return widget->property(kKeysProperty).toStringList();
}

QWidget* guidedKeyCarrier(QWidget* root, const QString& key) {
    if (root == nullptr || key.isEmpty()) {
        return nullptr;
    }
    // findChildren lists descendants only, so the root needs its own check.
    if (guidedKeysOf(root).contains(key) && shown(root)) {
        return root;
    }
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (guidedKeysOf(widget).contains(key) && shown(widget)) {
            return widget;
        }
    }
    return nullptr;
}

std::optional<QRect> guidedKeyBox(QWidget* root, const QString& key) {
    if (QWidget* carrier = guidedKeyCarrier(root, key)) {
        return QRect(carrier->mapTo(root, QPoint(0, 0)), carrier->size());
    }
    if (root == nullptr || key.isEmpty()) {
        return std::nullopt;
    }
    // No widget carries the key, so the tab headers are tried next.
    for (QTabBar* bar : root->findChildren<QTabBar*>()) {
        if (!shown(bar)) {
            continue;
        }
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabData(i).toString() == key) {
                const QRect tab = bar->tabRect(i);
                // A hidden tab has an empty rectangle; the search ends here without trying other
                // bars.
                if (tab.isEmpty()) {
                    return std::nullopt;
                }
                return QRect(bar->mapTo(root, tab.topLeft()), tab.size());
            }
        }
    }
    return std::nullopt;
}

}  // namespace quarv
