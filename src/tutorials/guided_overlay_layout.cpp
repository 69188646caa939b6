/*
 * Computes the panel rectangle and the hole path purely from the arguments, with no state kept
 * between calls.
 */
#include "tutorials/guided_overlay_layout.h"

#include <algorithm>

namespace quarv {
namespace {

constexpr double kMargin = 16;
constexpr double kGap = 18;
constexpr double kHoleGrowth = 12;
constexpr double kHoleRadius = 18;
constexpr double kRoundLimit = 90;

}  // namespace

QRectF guidedPanelRect(QSizeF window, const std::optional<QRectF>& highlight) {
    const double w = window.width();
    const double h = window.height();
    const double panelWidth = std::clamp(w - 2 * kMargin, 280.0, 390.0);
    const double panelHeight = std::clamp(h - 2 * kMargin, 220.0, 292.0);
    const QRectF target = highlight ? *highlight : QRectF(w / 2 - 0.5, h / 2 - 0.5, 1, 1);

    double top = 0;
    if (target.bottom() + panelHeight + kGap < h) {
        top = target.bottom() + kGap;
    } else {
        top = target.top() - panelHeight - kGap;
        // In a 600 high window, a highlight from y = 200 to 400 has no room below (400 + 292 + 18
        // = 710), and above gives 200 - 292 - 18 = -110, so top becomes 600 - 292 - 16 = 292.
        if (top <= 0) {
            top = std::max(kMargin, h - panelHeight - kMargin);
        }
    }
    // The inner max keeps the upper bound from falling under kMargin, which std::clamp requires:
    // at w = 300 the panel is 280 wide and 300 - 280 - 16 is only 4.
    const double left = std::clamp(target.center().x() - panelWidth / 2, kMargin,
                                   std::max(kMargin, w - panelWidth - kMargin));
    return QRectF(left, top, panelWidth, panelHeight);
}

QPainterPath guidedHolePath(const QRectF& highlight) {
    const QRectF grown = highlight.adjusted(-kHoleGrowth, -kHoleGrowth, kHoleGrowth, kHoleGrowth);
    QPainterPath path;
    if (highlight.width() > kRoundLimit || highlight.height() > kRoundLimit) {
        path.addRoundedRect(grown, kHoleRadius, kHoleRadius);
    } else {
        const double radius = std::max(grown.width(), grown.height()) / 2;
        path.addEllipse(grown.center(), radius, radius);
    }
    return path;
}

}  // namespace quarv
