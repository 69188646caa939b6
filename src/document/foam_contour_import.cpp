#include "document/foam_contour_import.h"

#include <cmath>

#include "dxf/dxf_importer.h"
#include "foam/foam_stock.h"
#include "shapes/contour_joiner.h"
#include "svg/svg_importer.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// How far open pieces' ends may lie apart and still be chained, in mm.
constexpr double kJoinToleranceMm = 0.01;
// A point whose turn is below this share of its two runs lies on a straight run.
constexpr double kStraightRunRatio = 1e-8;

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Repeats and pass-through points removed, then kept when the outline is
// valid.
void addCandidate(std::vector<FoamImportedContour>& out, const QString& name,
                  const std::vector<QPointF>& raw) {
    std::vector<QPointF> kept;
    for (const QPointF& p : raw) {
        if (kept.empty() || distance(p, kept.back()) > kFoamOutlineRepeatMm) {
            kept.push_back(p);
        }
    }
    if (kept.size() > 1 && distance(kept.back(), kept.front()) < kFoamOutlineRepeatMm) {
        kept.pop_back();
    }
    std::vector<QPointF> points;
    const std::size_t n = kept.size();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF a = kept[i] - kept[(i + n - 1) % n];
        const QPointF b = kept[(i + 1) % n] - kept[i];
        const double dot = a.x() * b.x() + a.y() * b.y();
        const double cross = a.x() * b.y() - a.y() * b.x();
        const double runs = std::hypot(a.x(), a.y()) + std::hypot(b.x(), b.y());
        if (dot > 0 && std::abs(cross) <= kStraightRunRatio * runs) {
            continue;
        }
        points.push_back(kept[i]);
    }
    if (FoamStock::contourError(points)) {
        return;
    }
    const QRectF bounds = FoamStock::boundsOf(points);
    out.push_back(FoamImportedContour{name, std::move(points), bounds});
}

}  // namespace

std::vector<FoamImportedContour> importFoamContours(const QString& text, bool isSvg) {
    const ShapeList shapes = isSvg ? SvgImporter().import(text) : DxfImporter().import(text);
    std::vector<FoamImportedContour> candidates;
    ShapeList open;
    for (const ShapePtr& shape : shapes) {
        bool anyClosed = false;
        // The exact outline, not one sampled at a fixed step: a sample
        // falls on a corner only by chance, and a missed corner would
        // become two points a fraction of a millimetre apart.
        for (const PolylineContour& polyline : shape->vCarveOutlinePolylines()) {
            if (polyline.closed) {
                anyClosed = true;
                addCandidate(candidates, shape->name, polyline.points);
            }
        }
        if (!anyClosed) {
            open.push_back(shape);
        }
    }
    if (!open.empty()) {
        const ContourJoinResult joined =
            ContourJoiner::joinSelectedEntities(open, kJoinToleranceMm);
        if (joined.success() && joined.closed) {
            addCandidate(candidates, QStringLiteral("Contour assemblé"), joined.points);
        }
    }
    return candidates;
}

}  // namespace quarv
