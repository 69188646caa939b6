#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace quarv {

// Where the guided overlay puts its step panel and the hole it cuts around
// the highlighted control. Window coordinates, logical pixels.

// The panel: 280 to 390 wide and 220 to 292 high (the window less 32 on each
// axis), below the highlight when it fits, else above it, else against the
// bottom edge; centred on the highlight horizontally, kept 16 from the
// edges. Without a highlight a 1 x 1 rectangle in the window's centre
// stands in for it.
QRectF guidedPanelRect(QSizeF window, const std::optional<QRectF>& highlight);

// The hole around a highlight: the highlight grown by 12 on every side, as a
// rounded rectangle (radius 18) when the highlight is wider or higher than
// 90, else as the circle around the grown rectangle's centre whose diameter
// is its larger side.
QPainterPath guidedHolePath(const QRectF& highlight);

}  // namespace quarv
