#pragma once

#include <QPointF>
#include <limits>
#include <optional>
#include <vector>

#include "cam/clearance_clipping.h"
#include "cam/pocket_link_planner.h"
#include "cam/toolpath_contours.h"
#include "shapes/machining_settings.h"

namespace quarv {

// One place where the tool could enter a contour.
struct PocketEntry {
    QPointF point;
    // Closed contour: the start vertex of the edge holding the point. Open
    // contour: 0 (its first point) or its last index.
    std::size_t index = 0;
    double distance = 0;  // straight distance from the tool
};

// The way to the next contour: the contour rewritten to start at the chosen
// entry, the length of the link, and the link itself (none when it has no
// length).
struct PocketContourConnection {
    AnnotatedPolylineContour contour;
    double cost = 0;
    std::optional<AnnotatedPolylineContour> link;
};

// Puts a pocket's contours into cutting order and, wherever a safe path
// exists, inserts an open link polyline from the end of one contour to the
// entry of the next, inside the pocket and clear of its walls, islands and
// `areas`, so that the tool stays at depth. Finish contours (those with a
// direction override) are linked as groups of their own at their own
// clearance. Contours that no safe link reaches still follow, entered at
// their nearest entry; the writer lifts for them.
ToolpathContours optimizePocketLinks(const ToolpathContours& contours,
                                     const std::vector<std::vector<QPointF>>& polygons,
                                     const std::vector<ForbiddenArea>& areas,
                                     const MachiningSettings& settings);

// The cheapest safe way from `position` into `contour`, trying entries
// nearest first. With `detourMm` 0 only straight moves count and the first
// safe entry wins; otherwise up to 8 entries that need one get a routed
// detour at most `detourMm` longer than their straight distance.
std::optional<PocketContourConnection> choosePocketConnection(
    QPointF position, const AnnotatedPolylineContour& contour, PocketLinkPlanner& planner,
    bool reversalAllowed, double detourMm = 0,
    double maxDistance = std::numeric_limits<double>::infinity());

// Closed contours: the tool's projection on every edge and every vertex;
// open contours: the first point and, when reversal is allowed and the
// contour has no fixed source orientation, the last. Nearest first.
std::vector<PocketEntry> pocketEntries(QPointF position, const AnnotatedPolylineContour& contour,
                                       bool reversalAllowed);

// The contour started at the entry: an open one reversed for its last point,
// a closed one rotated (or split on the entry's edge so that it ends back on
// the entry point), keeping its direction.
AnnotatedPolylineContour pocketEntryContour(const AnnotatedPolylineContour& contour,
                                            const PocketEntry& entry);

}  // namespace quarv
