#include "ui/toolpath_render_geometry.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "cam/toolpath_contours.h"

namespace quarv {
namespace {

struct CacheEntry {
    std::weak_ptr<const ToolpathPreviewContour> contour;
    std::shared_ptr<const ToolpathRenderGeometry> geometry;
};

// Hashed: every contour of a board is looked up for every frame. Read,
// added to and swept under cacheMutex().
std::unordered_map<const ToolpathPreviewContour*, CacheEntry>& cache() {
    static std::unordered_map<const ToolpathPreviewContour*, CacheEntry> entries;
    return entries;
}

std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

std::atomic<std::uint64_t> pictureChangeCount{0};

// Outlines of up to this many elements are filled through a copy of their
// own: their kept conversion would be mostly Qt's fixed room, and copying
// and converting them again takes a few microseconds at most.
constexpr int kMaxCopiedOutlineElements = 1024;

// The same path in a path of its own, its elements stored at their count:
// nothing shared with `path`, neither its room to grow nor its conversion.
QPainterPath ownCopy(const QPainterPath& path) {
    QPainterPath copy;
    if (path.isEmpty()) {
        return copy;
    }
    copy.reserve(path.elementCount());
    copy.addPath(path);
    copy.setFillRule(path.fillRule());
    return copy;
}

// Drops entries whose contour is gone (an address may be reused by a new one).
void sweep() {
    auto& entries = cache();
    for (auto it = entries.begin(); it != entries.end();) {
        it = it->second.contour.expired() ? entries.erase(it) : std::next(it);
    }
}

}  // namespace

ToolpathRenderGeometry ToolpathRenderGeometry::build(const ToolpathPreviewContour& contour) {
    ToolpathRenderGeometry g;
    const auto& pts = contour.contour.points;
    const std::size_t n = pts.size();
    // The path of the contour's polyline, its elements stored at their
    // count: a path grown a point at a time keeps room for sixteen, and the
    // preview of a large job holds tens of thousands of two-point passes.
    if (n > 0) {
        g.path = QPainterPath(pts.front());
        g.path.reserve(static_cast<int>(contour.contour.closed ? n + 1 : n));
        for (std::size_t i = 1; i < n; ++i) {
            g.path.lineTo(pts[i]);
        }
        if (contour.contour.closed) {
            g.path.closeSubpath();
        }
    }
    g.bounds = g.path.boundingRect();
    const std::size_t segments = contour.contour.closed ? n : (n > 0 ? n - 1 : 0);
    double best = 9;  // only segments longer than 3 mm carry an arrow
    for (std::size_t i = 0; i < segments && n >= 2; ++i) {
        const QPointF a = pts[i];
        const QPointF b = pts[(i + 1) % n];
        const QPointF d = b - a;
        const double lengthSquared = d.x() * d.x() + d.y() * d.y();
        if (lengthSquared > best) {
            best = lengthSquared;
            g.arrowStart = a;
            g.arrowEnd = b;
        }
    }
    return g;
}

std::shared_ptr<const ToolpathRenderGeometry> ToolpathRenderGeometry::of(
    const std::shared_ptr<const ToolpathPreviewContour>& contour) {
    const std::lock_guard<std::mutex> lock(cacheMutex());
    auto& entries = cache();
    auto it = entries.find(contour.get());
    if (it != entries.end() && !it->second.contour.expired()) {
        return it->second.geometry;
    }
    // Sweep dead entries now and then, so the map stays near the number of
    // contours alive; guarded by the map's lock.
    static std::size_t sweepAt = 64;
    if (entries.size() >= sweepAt) {
        sweep();
        sweepAt = std::max<std::size_t>(64, 2 * entries.size());
    }
    auto geometry = std::make_shared<const ToolpathRenderGeometry>(build(*contour));
    entries[contour.get()] = CacheEntry{contour, geometry};
    return geometry;
}

void ToolpathRenderGeometry::setPictures(std::optional<Pictures> replaced) const {
    pictures = std::move(replaced);
    ++pictureChangeCount;
}

std::uint64_t ToolpathRenderGeometry::pictureChanges() {
    return pictureChangeCount.load();
}

QPainterPath ToolpathRenderGeometry::outline(std::vector<KeptOutline>& kept, std::size_t keep,
                                             double width) const {
    const std::lock_guard<std::mutex> lock(outlineLock_.mutex);
    for (const KeptOutline& outline : kept) {
        if (outline.first == width) {
            return outline.second;
        }
    }
    if (kept.size() >= keep) {
        kept.erase(kept.begin());
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The stroker's path grows as it goes, by up to half again its size.
    kept.emplace_back(width, ownCopy(stroker.createStroke(path)));
    return kept.back().second;
}

bool ToolpathRenderGeometry::keepsConversion(const QPainterPath& outline) {
    return outline.elementCount() > kMaxCopiedOutlineElements;
}

void ToolpathRenderGeometry::fillOutline(QPainter& p, const QPainterPath& outline,
                                         const QColor& color) {
    if (keepsConversion(outline)) {
        p.fillPath(outline, color);
    } else {
        p.fillPath(ownCopy(outline), color);
    }
}

QPainterPath ToolpathRenderGeometry::bandOutline(double width) const {
    return outline(bandOutlines_, 1, width);
}

QPainterPath ToolpathRenderGeometry::lineOutline(double width) const {
    return outline(lineOutlines_, 2, width);
}

}  // namespace quarv
