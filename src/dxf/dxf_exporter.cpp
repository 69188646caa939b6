/*
 * Turns a list of shapes into the text of a DXF file. A first pass drops shapes without finite
 * bounds and gathers the extents, since the header that carries them precedes the entities; a
 * second pass writes the kept shapes in their order. Each writer appends code and value pairs to
 * one shared Sink, which is emptied once at the end. Shapes stay in editor coordinates, y down,
 * until the Sink's point method or an explicit uiToDxf flips them, so a value must go through just
 * one of the two. Free paths first pass through a builder that replaces corners with bulged
 * vertices.
 */
#include "dxf/dxf_exporter.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <optional>

#include "dxf/dxf_importer.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"
#include "utils/math.h"
#include "utils/number_format.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

constexpr int kCoordinateDecimals = 4;
// A bulge is a ratio that gets multiplied by the chord, so it needs more digits than a coordinate.
// With 4 decimals, an error of 0.00005 on a 1000 mm chord would move the middle of the arc by
// 0.025 mm.
constexpr int kBulgeDecimals = 8;
// Sampling step of text outlines.
constexpr double kTextStepMm = 0.5;
// Two edges continue one straight run while their directions' dot product
// stays above this (about 5 degrees).
constexpr double kStraightRunDot = 0.996;
// Corners this close to flat or to a U-turn are not rounded.
constexpr double kMinCornerAngleRad = 0.001;

// The bulge describes the edge that leaves this vertex, not the one that reaches it; on the last
// vertex of a closed polyline that is the edge back to the first.
struct PolylineVertex {
    QPointF pointMm;
    double bulge = 0;
};

// The run length is summed along the edges, so on a slightly bent run it exceeds the straight
// distance to the point.
struct PathNeighborInfo {
    QPointF pointMm;
    double runLengthMm = 0;
};

double length(QPointF v) {
    return std::hypot(v.x(), v.y());
}

double dot(QPointF a, QPointF b) {
    return a.x() * b.x() + a.y() * b.y();
}

// The right and bottom edges are sums of origin and size, so testing the four edges also catches a
// width or height that is not finite.
bool isFiniteRect(const QRectF& r) {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
           std::isfinite(r.bottom());
}

class Sink {
  public:
    void group(int code, const std::string& value) {
        text_ += std::to_string(code);
        text_ += '\n';
        text_ += value;
        text_ += '\n';
    }
    void group(int code, const char* value) { group(code, std::string(value)); }
    void number(int code, double value) {
        group(code, formatDxfNumber(value, kCoordinateDecimals));
    }
    // Takes an editor point and flips it here. A point already in the DXF frame must go through
    // number instead, or its y would be negated twice. The y code is the x code plus 10, as in the
    // pairs 10/20 and 11/21.
    void point(int xCode, QPointF uiPoint) {
        const QPointF p = uiToDxf(uiPoint);
        number(xCode, p.x());
        number(xCode + 10, p.y());
    }
    std::string take() { return std::move(text_); }

  private:
    std::string text_;
};

void writeLine(Sink& out, QPointF start, QPointF end) {
    out.group(0, "LINE");
    out.point(10, start);
    out.point(11, end);
}

// Counter-clockwise in the DXF frame, the shorter way between the points.
void writeArc(Sink& out, QPointF centre, QPointF start, QPointF end, double radius) {
    const QPointF c = uiToDxf(centre);
    const QPointF s = uiToDxf(start);
    const QPointF e = uiToDxf(end);
    // The angles are taken after the flip, because DXF measures them with y up.
    double startDeg = normalizeDegrees(std::atan2(s.y() - c.y(), s.x() - c.x()) * 180.0 / kPi);
    double endDeg = normalizeDegrees(std::atan2(e.y() - c.y(), e.x() - c.x()) * 180.0 / kPi);
    double sweep = endDeg - startDeg;
    if (sweep < 0) {
        sweep += 360;
    }
    // The ends may come in either order. The top right corner of an unrotated rectangle gives
    // start 90 and end 0: the sweep is -90, then 270, so the two are swapped and the arc runs from
    // 0 to 90.
    if (sweep > 180) {
        std::swap(startDeg, endDeg);
    }
    out.group(0, "ARC");
    out.number(10, c.x());
    out.number(20, c.y());
    out.number(40, radius);
    out.number(50, startDeg);
    out.number(51, endDeg);
}

void writePolylineVertices(Sink& out, const std::vector<PolylineVertex>& vertices, bool closed) {
    if (vertices.size() < 2) {
        return;
    }
    out.group(0, "LWPOLYLINE");
    // The subclass markers are the only groups beyond the bare geometry:
    // readers (ezdxf among them) refuse a lightweight polyline without them.
    out.group(100, "AcDbEntity");
    out.group(100, "AcDbPolyline");
    out.group(90, std::to_string(vertices.size()));
    out.group(70, closed ? "1" : "0");
    for (const PolylineVertex& v : vertices) {
        out.point(10, v.pointMm);
        // Written for straight edges too, and right after its own vertex, because a reader such as
        // DxfImporter ties a bulge to the vertex before it.
        out.group(42, formatDxfNumber(v.bulge, kBulgeDecimals));
    }
}

void writePath(Sink& out, const std::vector<QPointF>& points, bool closed) {
    if (points.size() < 2) {
        return;
    }
    std::vector<PolylineVertex> vertices;
    vertices.reserve(points.size());
    for (const QPointF& p : points) {
        vertices.push_back({p, 0});
    }
    // A closed outline of two points would only run back over its single edge, so it is written
    // open.
    writePolylineVertices(out, vertices, closed && points.size() >= 3);
}

void writeRect(Sink& out, const RectItem& rect) {
    // A radius beyond half the shorter side is cut down: a 100 x 20 mm rectangle with radius 15
    // gets 10.
    const double r =
        std::clamp(rect.cornerRadiusMm, 0.0, std::min(rect.widthMm, rect.heightMm) / 2);
    const double hw = rect.widthMm / 2;
    const double hh = rect.heightMm / 2;
    const double a = degToRad(rect.rotationDeg);
    auto world = [&](double x, double y) { return rotatePoint(QPointF(x, y), a) + rect.position; };
    // Written as a negation so that a NaN radius also takes the sharp-cornered branch.
    if (!(r > 0)) {
        const QPointF c0 = world(-hw, -hh);
        const QPointF c1 = world(hw, -hh);
        const QPointF c2 = world(hw, hh);
        const QPointF c3 = world(-hw, hh);
        writeLine(out, c0, c1);
        writeLine(out, c1, c2);
        writeLine(out, c2, c3);
        writeLine(out, c3, c0);
        return;
    }
    // The eight points where the straight sides meet the corner arcs. They are named as seen in
    // the editor, where y points down and -hh is the top side.
    const QPointF t1 = world(-hw + r, -hh);
    const QPointF t2 = world(hw - r, -hh);
    const QPointF r1 = world(hw, -hh + r);
    const QPointF r2 = world(hw, hh - r);
    const QPointF b1 = world(hw - r, hh);
    const QPointF b2 = world(-hw + r, hh);
    const QPointF l1 = world(-hw, hh - r);
    const QPointF l2 = world(-hw, -hh + r);
    writeLine(out, t1, t2);
    writeLine(out, r1, r2);
    writeLine(out, b1, b2);
    writeLine(out, l1, l2);
    writeArc(out, world(hw - r, -hh + r), t2, r1, r);
    writeArc(out, world(-hw + r, -hh + r), l2, t1, r);
    writeArc(out, world(-hw + r, hh - r), b2, l1, r);
    writeArc(out, world(hw - r, hh - r), r2, b1, r);
}

// Builds the bulged vertex list of a path whose corners carry radii.
class RoundedPolylineBuilder {
  public:
    // Radii match points by index; roundCorner takes a missing one as 0, so the list may be
    // shorter than the points.
    RoundedPolylineBuilder(std::vector<QPointF> points, std::vector<double> radii, bool closed)
        : p_(std::move(points)), radii_(std::move(radii)) {
        n_ = static_cast<int>(p_.size());
        closed_ = closed && n_ > 2;
    }

    // Good for one call, since the vertex list is moved out. A sharp corner adds one vertex at
    // most, a rounded one at most two: the start and the end of its arc.
    std::vector<PolylineVertex> build() {
        if (n_ < 2) {
            return {};
        }
        for (int i = 0; i < n_; ++i) {
            if (!roundCorner(i)) {
                if (i == 0) {
                    moveTo(p_[0]);
                } else {
                    lineTo(p_[static_cast<std::size_t>(i)]);
                }
            }
        }
        // The closing edge is implied by the closed flag, so a last vertex that falls on the first
        // is dropped, and the bulge before it then leads to the first. A 20 mm square with radius
        // 10 at each corner builds five vertices, the fifth on the first, and keeps four, which
        // make a full circle.
        if (closed_ && v_.size() >= 2 && first_ && cur_) {
            if (length(*cur_ - *first_) > kSamePointMm) {
                v_.back().bulge = 0;
            } else {
                v_.pop_back();
            }
        }
        return std::move(v_);
    }

    bool closed() const { return closed_; }

  private:
    QPointF at(int i) const { return p_[static_cast<std::size_t>(i)]; }

    void moveTo(QPointF p) {
        v_.push_back({p, 0});
        cur_ = p;
        if (!first_) {
            first_ = p;
        }
    }
    void lineTo(QPointF p) {
        if (!cur_) {
            moveTo(p);
            return;
        }
        if (length(*cur_ - p) > kSamePointMm) {
            // The kind of edge is stored on the vertex it starts from, so it is set before the end
            // point is pushed.
            v_.back().bulge = 0;
            v_.push_back({p, 0});
        }
        cur_ = p;
    }
    void arcTo(QPointF p, double bulge) {
        if (!cur_) {
            moveTo(p);
            return;
        }
        if (length(*cur_ - p) > kSamePointMm) {
            v_.back().bulge = bulge;
            v_.push_back({p, 0});
            cur_ = p;
        }
    }

    // The far end of the nearly straight run of edges leaving point i, in
    // the direction `step` (+1 forwards, -1 backwards).
    PathNeighborInfo walk(int i, int step) const {
        auto advance = [&](int j) {
            // The remainder of a negative number is negative in C++, hence the second step: from
            // point 0 backwards among 5 points, -1 becomes -1, then 4.
            const int k = j + step;
            return closed_ ? (k % n_ + n_) % n_ : k;
        };
        int j = advance(i);
        int e = i;
        bool found = false;
        double runLength = 0;
        QPointF d;
        for (int guard = 0; guard < n_; ++guard) {
            // Ends the run at the end of an open path, whose indices do not wrap, or once a closed
            // one comes back to its start. The index must be checked before at(j) reads it.
            if ((!closed_ && (j >= n_ || j < 0)) || j == i) {
                break;
            }
            const QPointF edge = at(j) - at(e);
            const double h = length(edge);
            const int jn = advance(j);
            // Edges between coinciding points are stepped over: they have no usable direction and
            // must not hide the real neighbour behind them.
            if (h > kSamePointMm) {
                const QPointF u = edge / h;
                if (found) {
                    // Compared with the first edge of the run, not the previous one, so that a
                    // gentle curve does not pass as straight. With edges turning 2 degrees each,
                    // those at 2 and 4 degrees continue the run and the one at 6 ends it.
                    if (dot(u, d) <= kStraightRunDot) {
                        break;
                    }
                    runLength += h;
                } else {
                    found = true;
                    d = u;
                    runLength = h;
                }
            }
            e = j;
            j = jn;
        }
        if (found) {
            return {at(e), runLength};
        }
        return {at(i), 0};
    }

    // Every return of false comes before anything is added to the outline, so build can then add
    // the corner as a plain point. The ends of an open path have no corner to round.
    bool roundCorner(int i) {
        const bool roundable = closed_ || (i > 0 && i < n_ - 1);
        const double r = roundable && i < static_cast<int>(radii_.size())
                             ? radii_[static_cast<std::size_t>(i)]
                             : 0;
        if (!(r > kSamePointMm)) {
            return false;
        }
        const QPointF p = at(i);
        const PathNeighborInfo prev = walk(i, -1);
        const PathNeighborInfo next = walk(i, +1);
        if (!(prev.runLengthMm > kSamePointMm && next.runLengthMm > kSamePointMm &&
              length(prev.pointMm - p) > kSamePointMm && length(next.pointMm - p) > kSamePointMm)) {
            return false;
        }
        const QPointF u1 = (prev.pointMm - p) / length(prev.pointMm - p);
        const QPointF u2 = (next.pointMm - p) / length(next.pointMm - p);
        const double theta = std::acos(std::clamp(dot(u1, u2), -1.0, 1.0));
        if (!(theta > kMinCornerAngleRad && std::abs(kPi - theta) > kMinCornerAngleRad)) {
            return false;
        }
        const double tanHalf = std::tan(theta / 2);
        // An arc of radius r touches the sides at r / tan(theta / 2) from the corner, and that
        // distance must fit the shorter run. At a 60 degree corner with runs of 10 and 4 mm,
        // radius 3 would need 5.196 mm, so the radius drops to 2.309 and the distance to 4.
        const double rr = std::min(r, std::min(prev.runLengthMm, next.runLengthMm) * tanHalf);
        if (!(rr > kSamePointMm)) {
            return false;
        }
        const double t = rr / tanHalf;
        const QPointF a = p + u1 * t;
        const QPointF b = p + u2 * t;
        if (i == 0) {
            moveTo(a);
        } else {
            lineTo(a);
        }
        // The turn is judged in the DXF frame, where a positive bulge means counter-clockwise;
        // editor coordinates would reverse the sign. Going right and then down on screen gives a
        // negative cross product, hence a clockwise arc.
        const QPointF in = uiToDxf(p) - uiToDxf(prev.pointMm);
        const QPointF outDir = uiToDxf(next.pointMm) - uiToDxf(p);
        const double cross = in.x() * outDir.y() - in.y() * outDir.x();
        const double sign = cross >= 0 ? 1 : -1;
        // A bulge is the tangent of a quarter of the arc's sweep, and the sweep here is pi -
        // theta. A right angle gives tan(22.5 degrees), about 0.41421356.
        arcTo(b, sign * std::tan((kPi - theta) / 4));
        return true;
    }

    std::vector<QPointF> p_;
    std::vector<double> radii_;
    // Signed, because walk steps below index 0 on an open path before it notices the end.
    int n_ = 0;
    bool closed_ = false;
    std::vector<PolylineVertex> v_;
    // Empty until moveTo, which pushes a vertex before setting it. Once it holds a value the
    // vertex list is not empty, and lineTo and arcTo rely on that when they change the last
    // vertex.
    std::optional<QPointF> cur_;
    std::optional<QPointF> first_;
};

void writePathItem(Sink& out, const PathItem& path) {
    RoundedPolylineBuilder builder(path.worldPoints(), path.cornerRadiiMm(), path.closed());
    const std::vector<PolylineVertex> vertices = builder.build();
    if (vertices.size() < 2) {
        return;
    }
    // Counted after building, since coinciding points have been merged: a closed path left with
    // two vertices is written open.
    writePolylineVertices(out, vertices, path.closed() && vertices.size() >= 3);
}

// Each contour becomes a polyline of its own and no TEXT record is written, so the words cannot be
// read back as text.
void writeText(Sink& out, const TextItem& text) {
    for (const PolylineContour& contour : text.toWorldPolylines(kTextStepMm)) {
        writePath(out, contour.points, contour.closed);
    }
}

// The casts are unchecked and rely on type() naming the actual class of the shape.
void writeShape(Sink& out, const ShapeItem& shape) {
    switch (shape.type()) {
        case ShapeType::rect:
            writeRect(out, static_cast<const RectItem&>(shape));
            break;
        case ShapeType::circle: {
            const auto& circle = static_cast<const CircleItem&>(shape);
            out.group(0, "CIRCLE");
            out.point(10, circle.position);
            out.number(40, circle.radiusMm);
            break;
        }
        case ShapeType::line: {
            // Goes out as a lightweight polyline rather than a LINE record, so DxfImporter reads
            // it back as a path.
            const std::vector<QPointF> points = static_cast<const LineItem&>(shape).worldPoints();
            writePath(out, points, false);
            break;
        }
        case ShapeType::path:
            writePathItem(out, static_cast<const PathItem&>(shape));
            break;
        case ShapeType::text:
            writeText(out, static_cast<const TextItem&>(shape));
            break;
        case ShapeType::watermark:
            break;
    }
}

}  // namespace

std::string formatDxfNumber(double value, int decimals) {
    // Negative zero compares equal to 0 and is replaced by plain zero; negating the y of a point
    // on the axis produces it.
    return formatFixed(value == 0 ? 0.0 : value, decimals);
}

std::string DxfExporter::exportShapes(const ShapeList& shapes) const {
    ShapeList written;
    // Lets the first kept shape set the extents; starting from the zeros would always draw the
    // origin into them. With no shape kept, the zeros are what the header gets.
    bool any = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const ShapePtr& shape : shapes) {
        const QRectF bounds = shape->worldBounds();
        if (!isFiniteRect(bounds)) {
            continue;
        }
        written.push_back(shape);
        // In the DXF frame y is negated: the bottom edge has the least y.
        const double left = std::min(bounds.left(), bounds.right());
        const double right = std::max(bounds.left(), bounds.right());
        // Bounds with top 10 and bottom 30 in the editor give a low of -30 and a high of -10.
        const double low = -std::max(bounds.top(), bounds.bottom());
        const double high = -std::min(bounds.top(), bounds.bottom());
        minX = any ? std::min(minX, left) : left;
        maxX = any ? std::max(maxX, right) : right;
        minY = any ? std::min(minY, low) : low;
        maxY = any ? std::max(maxY, high) : high;
        any = true;
    }

    Sink out;
    out.group(0, "SECTION");
    out.group(2, "HEADER");
    out.group(9, "$ACADVER");
    // R2000: the first version that has lightweight polylines. Readers that
    // follow the version (ezdxf among them) ignore the closed flag of a
    // lightweight polyline in an R12 (AC1009) file and read every outline open.
    out.group(1, "AC1015");
    out.group(9, "$EXTMIN");
    // The extents are already in the DXF frame, so they are written with number and not with
    // point.
    out.number(10, minX);
    out.number(20, minY);
    out.group(9, "$EXTMAX");
    out.number(10, maxX);
    out.number(20, maxY);
    out.group(0, "ENDSEC");
    out.group(0, "SECTION");
    out.group(2, "ENTITIES");
    for (const ShapePtr& shape : written) {
        writeShape(out, *shape);
    }
    out.group(0, "ENDSEC");
    out.group(0, "EOF");
    return out.take();
}

}  // namespace quarv
