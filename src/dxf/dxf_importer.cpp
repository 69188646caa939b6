#include "dxf/dxf_importer.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"
#include "utils/format_error.h"
#include "utils/geo_utils.h"
#include "utils/math.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

using import_limits::isSaneNumber;
using import_limits::isSanePoint;

// Longest arc between two samples of an arc or a bulge.
constexpr double kArcChordMm = 0.75;
// Fewest segments of any sampled arc, however small.
constexpr int kMinArcSegments = 6;
// A closed four-point outline is a rectangle when each point lies this close
// to a corner of the points' bounds.
constexpr double kRectCornerToleranceMm = 0.1;

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

int segmentCount(double sweepRad, double radius) {
    return std::max(kMinArcSegments,
                    static_cast<int>(std::ceil(std::abs(sweepRad) * radius / kArcChordMm)));
}

// Segments of an arc as a double, so that an absurd arc can be refused
// before anything is converted or allocated.
double segmentCountEstimate(double sweepRad, double radius) {
    return std::max(static_cast<double>(kMinArcSegments),
                    std::ceil(std::abs(sweepRad) * radius / kArcChordMm));
}

// Integer flags read as a double: 0 unless a finite value in the int range.
int flagsValue(std::optional<double> value) {
    if (!value || !std::isfinite(*value) || std::abs(*value) > 2147483647.0) {
        return 0;
    }
    return static_cast<int>(std::trunc(*value));
}

// The bulge of each of `count` vertices of an LWPOLYLINE: a 42 group belongs
// to the vertex whose 10 group it follows, and a vertex without one is
// straight. Writers leave out the 42 of a straight vertex, so counting 42
// groups from the first vertex would move every arc after such a gap onto
// the wrong edge. A 42 before the first vertex belongs to none; of two after
// one vertex the last counts; a value that is not a number counts as 0.
std::vector<double> vertexBulges(const DxfEntity& e, std::size_t count) {
    std::vector<double> bulges(count, 0.0);
    std::size_t vertices = 0;  // 10 groups seen so far
    for (const auto& [code, value] : e.groups) {
        if (code == 10) {
            ++vertices;
        } else if (code == 42) {
            if (vertices > 0 && vertices <= count) {
                bulges[vertices - 1] = parseDxfNumber(value).value_or(0);
            }
        }
    }
    return bulges;
}

// Reads the records as the file gives them, keeping none longer than it
// must: a record alone is read at once, a POLYLINE with the records up to
// its SEQEND (its vertices, and what stands between them), where the whole
// run is read as one.
class Reader {
  public:
    explicit Reader(ImportReport& report) : report_(report) {}

    void add(DxfEntity&& entity) {
        const bool opensRun = entity.type == QLatin1String("POLYLINE");
        const bool endsRun = entity.type == QLatin1String("SEQEND");
        if (entities_.empty() && !opensRun) {
            entities_.push_back(std::move(entity));
            readRun();
            return;
        }
        heldValues_ += entity.valueCount() + 1;
        if (heldValues_ > kMaxHeldValues) {
            throw FormatError(QStringLiteral("Drawing too large to read: more than %1 values "
                                             "in one polyline.")
                                  .arg(kMaxHeldValues));
        }
        entities_.push_back(std::move(entity));
        if (endsRun) {
            readRun();
        }
    }

    // The records left (a POLYLINE without SEQEND and what follows it), and
    // the shapes of the whole file.
    ShapeList finish() {
        readRun();
        budget_.addTo(report_);
        return std::move(shapes_);
    }

  private:
    // Values of the records kept at once: a polyline of the most points an
    // entity may have, with a few values to a vertex.
    static constexpr std::size_t kMaxHeldValues = 4'000'000;

    void readRun() {
        vertexIndices_.clear();
        seqendIndices_.clear();
        for (std::size_t i = 0; i < entities_.size(); ++i) {
            if (entities_[i].type == QLatin1String("VERTEX")) {
                vertexIndices_.push_back(i);
            } else if (entities_[i].type == QLatin1String("SEQEND")) {
                seqendIndices_.push_back(i);
            }
        }
        std::size_t i = 0;
        while (i < entities_.size()) {
            const DxfEntity& e = entities_[i];
            const QString& type = e.type;
            std::size_t next = i + 1;
            ShapePtr shape;
            if (drawsShape(type) && !budget_.roomForShapes(shapes_.size())) {
                // The file made its shapes: what is left is only counted.
                skip();
            } else if (type == QLatin1String("LINE")) {
                shape = readLine(e);
            } else if (type == QLatin1String("ARC")) {
                shape = readArc(e);
            } else if (type == QLatin1String("CIRCLE")) {
                shape = readCircle(e);
            } else if (type == QLatin1String("LWPOLYLINE")) {
                shape = readLwPolyline(e);
            } else if (type == QLatin1String("POLYLINE")) {
                shape = readPolyline(i, next);
            } else if (type == QLatin1String("TEXT")) {
                shape = readText(e);
            } else if (type == QLatin1String("MTEXT")) {
                shape = readMText(e);
            } else if (type != QLatin1String("VERTEX") && type != QLatin1String("SEQEND") &&
                       !type.trimmed().isEmpty()) {
                // Vertices and sequence ends belong to a POLYLINE; anything
                // else is a kind this reader does not draw.
                report_.countUnsupported(type.trimmed());
            }
            if (shape) {
                shapes_.push_back(std::move(shape));
            }
            i = next;
        }
        entities_.clear();
        heldValues_ = 0;
    }

  private:
    void skip() { ++report_.skippedElements; }

    static bool drawsShape(const QString& type) {
        return type == QLatin1String("LINE") || type == QLatin1String("ARC") ||
               type == QLatin1String("CIRCLE") || type == QLatin1String("LWPOLYLINE") ||
               type == QLatin1String("POLYLINE") || type == QLatin1String("TEXT") ||
               type == QLatin1String("MTEXT");
    }

    ShapePtr readLine(const DxfEntity& e) {
        const double x1 = e.getDouble(10).value_or(0);
        const double y1 = e.getDouble(20).value_or(0);
        const double x2 = e.getDouble(11).value_or(x1);
        const double y2 = e.getDouble(21).value_or(y1);
        const QPointF a = dxfToUi(QPointF(x1, y1));
        const QPointF b = dxfToUi(QPointF(x2, y2));
        if (!isSanePoint(a) || !isSanePoint(b)) {
            skip();
            return nullptr;
        }
        if (distance(a, b) <= kSamePointMm) {
            return nullptr;
        }
        return LineItem::fromWorldPoints(IdGenerator::next(QStringLiteral("line")), a, b);
    }

    ShapePtr readArc(const DxfEntity& e) {
        const QPointF centre(e.getDouble(10).value_or(0), e.getDouble(20).value_or(0));
        const double r = std::abs(e.getDouble(40).value_or(0));
        const double start = e.getDouble(50).value_or(0);
        const double end = e.getDouble(51).value_or(start);
        if (!isSanePoint(centre) || !isSaneNumber(r) || !isSaneNumber(start) ||
            !isSaneNumber(end)) {
            skip();
            return nullptr;
        }
        bool refused = false;
        const std::vector<QPointF> points = arcPoints(centre, end, r, start, refused);
        if (refused) {
            skip();
            return nullptr;
        }
        if (points.size() < 2) {
            return nullptr;
        }
        return polylineToShape(points, false);
    }

    ShapePtr readCircle(const DxfEntity& e) {
        const QPointF centre(e.getDouble(10).value_or(0), e.getDouble(20).value_or(0));
        const double r = e.getDouble(40).value_or(1);
        if (!isSanePoint(centre) || !isSaneNumber(r)) {
            skip();
            return nullptr;
        }
        return std::make_shared<CircleItem>(IdGenerator::next(QStringLiteral("circle")),
                                            dxfToUi(centre), r);
    }

    ShapePtr readLwPolyline(const DxfEntity& e) {
        const std::vector<double> xs = e.getDoubles(10);
        const std::vector<double> ys = e.getDoubles(20);
        const std::vector<double> bulges = vertexBulges(e, std::min(xs.size(), ys.size()));
        const bool closed = (flagsValue(e.getDouble(70)) & 1) != 0;
        bool refused = false;
        const std::vector<QPointF> points = expandLwPolylinePoints(bulges, closed, xs, ys, refused);
        if (refused) {
            skip();
            return nullptr;
        }
        if (points.size() < 2) {
            return nullptr;
        }
        return polylineToShape(points, closed);
    }

    // Reads the VERTEX records after the POLYLINE at `index` up to its
    // SEQEND; `next` is where reading goes on.
    ShapePtr readPolyline(std::size_t index, std::size_t& next) {
        const bool closed = (flagsValue(entities_[index].getDouble(70)) & 1) != 0;
        const auto seqend = std::upper_bound(seqendIndices_.begin(), seqendIndices_.end(), index);
        const std::size_t end = seqend == seqendIndices_.end() ? entities_.size() : *seqend;
        next = seqend == seqendIndices_.end() ? index + 1 : end + 1;
        // The VERTEX records in (index, end), found without walking the
        // records between them, so that a file of many polylines without
        // SEQEND is not read again for each of them.
        const auto first = std::upper_bound(vertexIndices_.begin(), vertexIndices_.end(), index);
        const auto last = std::lower_bound(first, vertexIndices_.end(), end);
        const auto count = static_cast<double>(last - first);
        if (!budget_.take(count)) {
            skip();
            return nullptr;
        }
        std::vector<QPointF> points;
        points.reserve(static_cast<std::size_t>(last - first));
        for (auto it = first; it != last; ++it) {
            const DxfEntity& v = entities_[*it];
            const QPointF p(v.getDouble(10).value_or(0), -v.getDouble(20).value_or(0));
            if (!isSanePoint(p)) {
                skip();
                return nullptr;
            }
            points.push_back(p);
        }
        if (points.size() < 2) {
            return nullptr;
        }
        return polylineToShape(points, closed);
    }

    ShapePtr readText(const DxfEntity& e) {
        const QPointF position(e.getDouble(10).value_or(0), e.getDouble(20).value_or(0));
        const QString text = e.getString(1).value_or(QString());
        const double height = std::abs(e.getDouble(40).value_or(10));
        const double angle = e.getDouble(50).value_or(0);
        return makeText(position, text, height, angle);
    }

    ShapePtr readMText(const DxfEntity& e) {
        auto first = [&](int code) {
            const std::optional<QString> text = e.getFirstString(code);
            return text ? parseDxfNumber(*text) : std::nullopt;
        };
        const QPointF position(first(10).value_or(0), first(20).value_or(0));
        const double height = std::abs(first(40).value_or(10));
        return makeText(position, decodeDxfMText(e), height, dxfMTextAngleDeg(e));
    }

    ShapePtr makeText(QPointF position, const QString& text, double height, double angleDeg) {
        if (text.trimmed().isEmpty()) {
            return nullptr;
        }
        if (!isSanePoint(position) || !isSaneNumber(height) || !std::isfinite(angleDeg) ||
            text.size() > import_limits::kMaxTextLength) {
            skip();
            return nullptr;
        }
        // The DXF angle turns from +x towards +y upwards; the editor's y
        // points down. Stored within [0, 360), as every road stores an angle,
        // so that an undo step or a project read back holds this very value
        // (and a text at 0 degrees holds 0, not -0).
        const double turned = normalizeDegrees(-angleDeg);
        return std::make_shared<TextItem>(
            IdGenerator::next(QStringLiteral("text")), dxfToUi(position), text,
            height == 0 ? 10 : height, TextVectorFont::monoLine, false, turned == 0 ? 0.0 : turned);
    }

    // Counter-clockwise (in the DXF frame) from `start` to `end` degrees,
    // equal angles making a full turn; points in editor coordinates.
    std::vector<QPointF> arcPoints(QPointF centre, double end, double r, double start,
                                   bool& refused) {
        std::vector<QPointF> points;
        if (!(r > 0)) {
            return points;
        }
        double sweep = end - start;
        if (sweep <= 0) {
            // The remainder instead of adding 360 in a loop: a huge angle
            // would take forever.
            sweep = std::fmod(sweep, 360.0);
            if (sweep <= 0) {
                sweep += 360;
            }
        }
        const double sweepRad = degToRad(sweep);
        if (!budget_.take(segmentCountEstimate(sweepRad, r) + 1)) {
            refused = true;
            return points;
        }
        const int count = segmentCount(sweepRad, r);
        points.reserve(static_cast<std::size_t>(count) + 1);
        for (int k = 0; k <= count; ++k) {
            const double a = degToRad(static_cast<double>(k) / count * sweep + start);
            const QPointF p(centre.x() + r * std::cos(a), -(centre.y() + r * std::sin(a)));
            if (points.empty() || distance(points.back(), p) > kSamePointMm) {
                points.push_back(p);
            }
        }
        return points;
    }

    // `bulges` holds one bulge for each of the first min(xs, ys) vertices.
    std::vector<QPointF> expandLwPolylinePoints(const std::vector<double>& bulges, bool closed,
                                                const std::vector<double>& xs,
                                                const std::vector<double>& ys, bool& refused) {
        std::vector<QPointF> q;
        const std::size_t m = std::min(xs.size(), ys.size());
        if (m < 2) {
            return q;
        }
        for (std::size_t k = 0; k < m; ++k) {
            if (!isSaneNumber(xs[k]) || !isSaneNumber(ys[k])) {
                refused = true;
                return q;
            }
        }
        // Points of the whole entity, counted before any is made.
        double planned = 1;
        const std::size_t segments = closed ? m : m - 1;
        for (std::size_t k = 0; k < segments; ++k) {
            const QPointF a(xs[k], ys[k]);
            const QPointF b(xs[(k + 1) % m], ys[(k + 1) % m]);
            const double bulge = bulges[k];
            if (!std::isfinite(bulge)) {
                refused = true;
                return q;
            }
            planned += bulgeSegmentCount(a, b, bulge);
        }
        if (!budget_.take(planned)) {
            refused = true;
            return q;
        }
        q.reserve(static_cast<std::size_t>(planned));
        auto add = [&](QPointF dxfPoint) {
            const QPointF p = dxfToUi(dxfPoint);
            if (q.empty() || distance(q.back(), p) > kSamePointMm) {
                q.push_back(p);
            }
        };
        add(QPointF(xs[0], ys[0]));
        for (std::size_t k = 0; k < segments; ++k) {
            const QPointF a(xs[k], ys[k]);
            const QPointF b(xs[(k + 1) % m], ys[(k + 1) % m]);
            const double chord = distance(a, b);
            if (chord <= 1e-9) {
                continue;
            }
            const double bulge = bulges[k];
            const double theta = 4 * std::atan(std::abs(bulge));
            if (std::abs(bulge) <= 1e-9 || theta <= 1e-6) {
                add(b);
                continue;
            }
            const double radius = chord / (2 * std::sin(theta / 2));
            const double h = radius * std::cos(theta / 2);
            const QPointF mid = (a + b) / 2;
            const QPointF normal = QPointF(-(b.y() - a.y()), b.x() - a.x()) / chord;
            const QPointF centre = bulge > 0 ? mid + normal * h : mid - normal * h;
            const double phi0 = std::atan2(a.y() - centre.y(), a.x() - centre.x());
            const double sweep = bulge > 0 ? theta : -theta;
            const int count = segmentCount(theta, radius);
            for (int j = 1; j <= count; ++j) {
                const double angle = phi0 + static_cast<double>(j) / count * sweep;
                add(QPointF(centre.x() + radius * std::cos(angle),
                            centre.y() + radius * std::sin(angle)));
            }
        }
        if (closed && q.size() >= 2 && distance(q.back(), q.front()) <= kSamePointMm) {
            q.pop_back();
        }
        return q;
    }

    // The points one polyline segment adds at most.
    static double bulgeSegmentCount(QPointF a, QPointF b, double bulge) {
        const double chord = distance(a, b);
        const double theta = 4 * std::atan(std::abs(bulge));
        if (chord <= 1e-9 || std::abs(bulge) <= 1e-9 || theta <= 1e-6) {
            return 1;
        }
        const double radius = chord / (2 * std::sin(theta / 2));
        return segmentCountEstimate(theta, radius);
    }

    // Index of the box corner (0..3, going round the box) nearest to a point,
    // or -1 when the point lies on none.
    static int boxCornerOf(QPointF p, const QRectF& bounds) {
        const QPointF corners[] = {bounds.topLeft(), bounds.topRight(), bounds.bottomRight(),
                                   bounds.bottomLeft()};
        int nearest = -1;
        double nearestDistance = kRectCornerToleranceMm;
        for (int i = 0; i < 4; ++i) {
            const double d = distance(p, corners[i]);
            if (d <= nearestDistance) {
                nearest = i;
                nearestDistance = d;
            }
        }
        return nearest;
    }

    // Four points that each lie on a box corner are the box itself only when they
    // visit all four corners going round it: a bow tie or a folded outline over the
    // same corners stays a path.
    static bool goesRoundBox(const std::vector<QPointF>& points, const QRectF& bounds) {
        int corner[4];
        for (int i = 0; i < 4; ++i) {
            corner[i] = boxCornerOf(points[static_cast<std::size_t>(i)], bounds);
            if (corner[i] < 0) {
                return false;
            }
        }
        const int step = (corner[1] - corner[0] + 4) % 4;
        if (step != 1 && step != 3) {
            return false;
        }
        for (int i = 1; i < 4; ++i) {
            if ((corner[i] - corner[i - 1] + 4) % 4 != step) {
                return false;
            }
        }
        return true;
    }

    static ShapePtr polylineToShape(const std::vector<QPointF>& points, bool closed) {
        if (closed && points.size() == 4) {
            const QRectF bounds = boundsOfPoints(points);
            if (goesRoundBox(points, bounds)) {
                return std::make_shared<RectItem>(IdGenerator::next(QStringLiteral("rect")),
                                                  bounds.center(), bounds.width(), bounds.height());
            }
        }
        return PathItem::fromWorldPoints(IdGenerator::next(QStringLiteral("path")), points, closed);
    }

    std::vector<DxfEntity> entities_;
    std::size_t heldValues_ = 0;
    ShapeList shapes_;
    ImportReport& report_;
    ImportBudget budget_;
    std::vector<std::size_t> vertexIndices_;
    std::vector<std::size_t> seqendIndices_;
};

// The shapes of the records `readRecords` hands to the reader. A file that
// fails or is stopped as it reads takes no id: its shapes are all dropped.
template <typename ReadRecords>
ShapeList readShapes(ReadRecords&& readRecords, ImportReport* report) {
    ImportReport local;
    Reader reader(report ? *report : local);
    const long long idsBefore = IdGenerator::current();
    try {
        readRecords([&reader](DxfEntity&& entity) { reader.add(std::move(entity)); });
        return reader.finish();
    } catch (...) {
        IdGenerator::rewind(idsBefore);
        throw;
    }
}

}  // namespace

ShapeList DxfImporter::import(const QString& text, ImportReport* report) const {
    return readShapes(
        [&text](const std::function<void(DxfEntity &&)>& add) { readDxfEntities(text, add); },
        report);
}

ShapeList DxfImporter::importBytes(const QByteArray& bytes, ImportReport* report) const {
    return readShapes(
        [&bytes](const std::function<void(DxfEntity &&)>& add) {
            readDxfEntitiesFromBytes(bytes, add);
        },
        report);
}

QString decodeDxfMText(const DxfEntity& entity) {
    QString text;
    for (const QString& chunk : entity.getStrings(3)) {
        text += chunk;
    }
    for (const QString& chunk : entity.getStrings(1)) {
        text += chunk;
    }
    text.replace(QLatin1String("\\P"), QStringLiteral("\n"));
    static const QRegularExpression formatting(QStringLiteral("\\\\[A-Za-z][^;]*;"));
    text.remove(formatting);
    text.remove(QLatin1Char('{'));
    text.remove(QLatin1Char('}'));
    text.replace(QLatin1String("%%d"), QStringLiteral("\u00B0"));
    text.replace(QLatin1String("%%D"), QStringLiteral("\u00B0"));
    return text.trimmed();
}

double dxfMTextAngleDeg(const DxfEntity& entity) {
    if (const std::optional<double> angle = entity.getDouble(50)) {
        return *angle;
    }
    const std::optional<double> x = entity.getDouble(11);
    const std::optional<double> y = entity.getDouble(21);
    if (x && y && (!std::isfinite(*x) || !std::isfinite(*y))) {
        return std::numeric_limits<double>::quiet_NaN();  // no direction: refused
    }
    if (x && y && std::abs(*x) + std::abs(*y) > 1e-9) {
        return std::atan2(*y, *x) * 180.0 / kPi;
    }
    return 0;
}

}  // namespace quarv
