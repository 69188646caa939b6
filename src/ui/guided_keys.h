#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "tutorials/guided_tutorial_target.h"

class QWidget;

namespace quarv {

// The keys by which a guided tutorial finds the control of a step. The page
// makes one map for its whole life; the page's build, the canvas and the
// inspector attach a target's key to the control that stands for it, and
// the overlay asks where the control carrying a key lies at the moment.
//
// A key is a text stored with the widget (a widget may carry several) or,
// for an inspector tab header, the tab's data.
class GuidedTutorialKeys {
  public:
    // The key of the drop area that holds the canvas; the two workspace
    // targets share it.
    static constexpr char kCanvasAreaKey[] = "canvasArea";

    GuidedTutorialKeys();

    // Every target has a key.
    const QString& key(GuidedTutorialTarget target) const;

  private:
    std::array<QString, kGuidedTutorialTargetCount> keys_;
};

// The widget now carries exactly these keys (none when empty).
void setGuidedKeys(QWidget* widget, const QStringList& keys);
// Adds a key to those the widget carries.
void addGuidedKey(QWidget* widget, const QString& key);
QStringList guidedKeysOf(const QWidget* widget);

// The shown control under `root` that carries `key`, nothing when none does
// (a tab header is no widget: see `guidedKeyBox`).
QWidget* guidedKeyCarrier(QWidget* root, const QString& key);

// The rectangle, in `root`'s coordinates, of the shown and laid-out control
// (or tab header) under `root` that carries `key`; nothing when there is
// none or it has no size.
std::optional<QRect> guidedKeyBox(QWidget* root, const QString& key);

}  // namespace quarv
