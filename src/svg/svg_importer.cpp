#include "svg/svg_importer.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <limits>

#include "shapes/path_item.h"
#include "svg/svg_path_data.h"
#include "utils/format_error.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

const QString kNumberPattern = QStringLiteral("[-+]?\\d*\\.?\\d+(?:[eE][-+]?\\d+)?");

const QRegularExpression& numberRegex() {
    static const QRegularExpression re(kNumberPattern);
    return re;
}

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isDigit(QStringView text, qsizetype i) {
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
}

qsizetype digitsFrom(QStringView text, qsizetype i) {
    const qsizetype start = i;
    while (isDigit(text, i)) {
        ++i;
    }
    return i - start;
}

// The length of the match of kNumberPattern that starts at `i`, 0 for none.
// Its parts are taken greedily, and each gives back only what lets the rest
// match, as the expression does.
qsizetype numberAt(QStringView text, qsizetype i) {
    qsizetype end = i;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+')) {
        ++end;
    }
    const qsizetype whole = digitsFrom(text, end);
    const qsizetype fraction = end + whole < text.size() && text[end + whole] == u'.'
                                   ? digitsFrom(text, end + whole + 1)
                                   : 0;
    if (fraction > 0) {
        end += whole + 1 + fraction;
    } else if (whole > 0) {
        end += whole;
    } else {
        return 0;
    }
    if (end < text.size() && (text[end] == u'e' || text[end] == u'E')) {
        const qsizetype sign =
            end + 1 < text.size() && (text[end + 1] == u'-' || text[end + 1] == u'+') ? 1 : 0;
        const qsizetype exponent = digitsFrom(text, end + 1 + sign);
        if (exponent > 0) {
            end += 1 + sign + exponent;
        }
    }
    return end - i;
}

// Every match of kNumberPattern, leftmost first, as a number. ASCII text,
// nearly all there is, is scanned directly.
std::vector<double> allNumbers(QStringView text) {
    std::vector<double> numbers;
    if (!isAscii(text)) {
        QRegularExpressionMatchIterator it = numberRegex().globalMatch(text);
        while (it.hasNext()) {
            numbers.push_back(it.next().capturedView().toDouble());
        }
        return numbers;
    }
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype length = numberAt(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        numbers.push_back(text.mid(i, length).toDouble());
        i += length;
    }
    return numbers;
}

// The cubic control distance of a quarter ellipse.
constexpr double kKappa = 0.5522847498307936;

// An ellipse of radii (rx, ry) about `centre`, as four cubic curves.
void addEllipse(Path2D& path, QPointF centre, double rx, double ry) {
    const double kx = rx * kKappa;
    const double ky = ry * kKappa;
    const double cx = centre.x();
    const double cy = centre.y();
    path.moveTo(QPointF(cx + rx, cy));
    path.cubicTo(QPointF(cx + rx, cy + ky), QPointF(cx + kx, cy + ry), QPointF(cx, cy + ry));
    path.cubicTo(QPointF(cx - kx, cy + ry), QPointF(cx - rx, cy + ky), QPointF(cx - rx, cy));
    path.cubicTo(QPointF(cx - rx, cy - ky), QPointF(cx - kx, cy - ry), QPointF(cx, cy - ry));
    path.cubicTo(QPointF(cx + kx, cy - ry), QPointF(cx + rx, cy - ky), QPointF(cx + rx, cy));
    path.close();
}

// A rectangle with elliptical corners, clockwise on screen from the top edge.
void addRoundedRect(Path2D& path, double x, double y, double w, double h, double rx, double ry) {
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    const double kx = rx * kKappa;
    const double ky = ry * kKappa;
    path.moveTo(QPointF(x + rx, y));
    path.lineTo(QPointF(x + w - rx, y));
    path.cubicTo(QPointF(x + w - rx + kx, y), QPointF(x + w, y + ry - ky), QPointF(x + w, y + ry));
    path.lineTo(QPointF(x + w, y + h - ry));
    path.cubicTo(QPointF(x + w, y + h - ry + ky), QPointF(x + w - rx + kx, y + h),
                 QPointF(x + w - rx, y + h));
    path.lineTo(QPointF(x + rx, y + h));
    path.cubicTo(QPointF(x + rx - kx, y + h), QPointF(x, y + h - ry + ky), QPointF(x, y + h - ry));
    path.lineTo(QPointF(x, y + ry));
    path.cubicTo(QPointF(x, y + ry - ky), QPointF(x + rx - kx, y), QPointF(x + rx, y));
    path.close();
}

QString attribute(const QXmlStreamAttributes& attributes, const QString& name) {
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.qualifiedName() == name) {
            return a.value().toString();
        }
    }
    return QString();
}

bool hasAttribute(const QXmlStreamAttributes& attributes, const QString& name) {
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.qualifiedName() == name) {
            return true;
        }
    }
    return false;
}

// The attributes of one element, noting whether a number read from them is
// not finite ("nan", "inf", "1e999"): such an element is left out and
// counted, as one whose outline lands out of bounds is.
struct ElementAttributes {
    const QXmlStreamAttributes& attributes;
    bool nonFinite = false;

    double number(const QString& name) {
        const double value = svg::parseNumber(attribute(attributes, name));
        nonFinite = nonFinite || !std::isfinite(value);
        return value;
    }
};

std::optional<Path2D> elementToPath(ElementAttributes& a, const QString& name) {
    Path2D path;
    if (name == QLatin1String("path")) {
        const QString d = attribute(a.attributes, QStringLiteral("d"));
        if (d.trimmed().isEmpty()) {
            return std::nullopt;
        }
        return parseSvgPathData(d);
    }
    if (name == QLatin1String("rect")) {
        const double x = a.number(QStringLiteral("x"));
        const double y = a.number(QStringLiteral("y"));
        const double w = a.number(QStringLiteral("width"));
        const double h = a.number(QStringLiteral("height"));
        if (!(w > 0) || !(h > 0)) {
            return std::nullopt;
        }
        double rx = a.number(QStringLiteral("rx"));
        double ry = a.number(QStringLiteral("ry"));
        // One radius given alone serves both axes, as renderers draw it.
        if (rx > 0 && !hasAttribute(a.attributes, QStringLiteral("ry"))) {
            ry = rx;
        } else if (ry > 0 && !hasAttribute(a.attributes, QStringLiteral("rx"))) {
            rx = ry;
        }
        if (rx > 0 && ry > 0) {
            addRoundedRect(path, x, y, w, h, rx, ry);
        } else {
            path.addRect(QRectF(x, y, w, h));
        }
        return path;
    }
    if (name == QLatin1String("circle")) {
        const double r = a.number(QStringLiteral("r"));
        if (!(r > 0)) {
            return std::nullopt;
        }
        addEllipse(path, QPointF(a.number(QStringLiteral("cx")), a.number(QStringLiteral("cy"))), r,
                   r);
        return path;
    }
    if (name == QLatin1String("ellipse")) {
        const double rx = a.number(QStringLiteral("rx"));
        const double ry = a.number(QStringLiteral("ry"));
        if (!(rx > 0) || !(ry > 0)) {
            return std::nullopt;
        }
        addEllipse(path, QPointF(a.number(QStringLiteral("cx")), a.number(QStringLiteral("cy"))),
                   rx, ry);
        return path;
    }
    if (name == QLatin1String("line")) {
        path.moveTo(QPointF(a.number(QStringLiteral("x1")), a.number(QStringLiteral("y1"))));
        path.lineTo(QPointF(a.number(QStringLiteral("x2")), a.number(QStringLiteral("y2"))));
        return path;
    }
    if (name == QLatin1String("polyline") || name == QLatin1String("polygon")) {
        const std::vector<QPointF> points =
            svg::parsePoints(attribute(a.attributes, QStringLiteral("points")));
        if (points.size() < 2) {
            return std::nullopt;
        }
        path.addPolygon(points, name == QLatin1String("polygon"));
        return path;
    }
    return std::nullopt;
}

QTransform rootTransform(const QXmlStreamAttributes& a) {
    const QString viewBox = attribute(a, QStringLiteral("viewBox"));
    if (viewBox.trimmed().isEmpty()) {
        return QTransform();
    }
    const std::vector<double> numbers = allNumbers(viewBox);
    if (numbers.size() < 4) {
        return QTransform();
    }
    const double vx = numbers[0];
    const double vy = numbers[1];
    const double vw = std::abs(numbers[2]) <= 1e-9 ? 1 : numbers[2];
    const double vh = std::abs(numbers[3]) <= 1e-9 ? 1 : numbers[3];
    const double w = svg::parseSvgLengthToMm(attribute(a, QStringLiteral("width"))).value_or(vw);
    const double h = svg::parseSvgLengthToMm(attribute(a, QStringLiteral("height"))).value_or(vh);
    const double sx = w / vw;
    const double sy = h / vh;
    return QTransform(sx, 0, 0, sy, -vx * sx, -vy * sy);
}

// The longest a contour can be: control polygons bound their curves.
double contourLengthBound(const PathContour& contour) {
    double total = contour.closed ? std::hypot(contour.end().x() - contour.start.x(),
                                               contour.end().y() - contour.start.y())
                                  : 0;
    auto dist = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    for (const PathSegment& s : contour.segments) {
        switch (s.kind) {
            case PathSegment::Kind::line:
                total += dist(s.start, s.end);
                break;
            case PathSegment::Kind::quad:
                total += dist(s.start, s.control1) + dist(s.control1, s.end);
                break;
            case PathSegment::Kind::cubic:
                total += dist(s.start, s.control1) + dist(s.control1, s.control2) +
                         dist(s.control2, s.end);
                break;
            case PathSegment::Kind::arc:
                total += std::abs(s.sweepAngle) * s.radius + dist(s.start, s.end);
                break;
        }
    }
    return total;
}

bool isSaneOutline(const Path2D& outline) {
    for (const PathContour& c : outline.contours()) {
        if (!import_limits::isSanePoint(c.start)) {
            return false;
        }
        for (const PathSegment& s : c.segments) {
            if (!import_limits::isSanePoint(s.end) || !import_limits::isSanePoint(s.control1) ||
                !import_limits::isSanePoint(s.control2) || !std::isfinite(s.radius) ||
                !std::isfinite(s.sweepAngle)) {
                return false;
            }
        }
    }
    return true;
}

// NaN or an infinity of its sign for "nan", "inf" and "infinity" in any
// case, with an optional sign; none for any other text.
std::optional<double> nonFiniteSpelling(QStringView text) {
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+')) {
        text = text.sliced(1);
    }
    if (text.compare(u"nan", Qt::CaseInsensitive) == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (text.compare(u"inf", Qt::CaseInsensitive) == 0 ||
        text.compare(u"infinity", Qt::CaseInsensitive) == 0) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

bool isSkippedContainer(const QString& lowerName) {
    return lowerName == QLatin1String("defs") || lowerName == QLatin1String("clippath") ||
           lowerName == QLatin1String("mask") || lowerName == QLatin1String("pattern") ||
           lowerName == QLatin1String("symbol") || lowerName == QLatin1String("metadata");
}

}  // namespace

namespace svg {

std::optional<QTransform> matrixFromTransform(const QString& name, const std::vector<double>& n) {
    const std::size_t count = n.size();
    if (name == QLatin1String("matrix") && count >= 6) {
        return QTransform(n[0], n[1], n[2], n[3], n[4], n[5]);
    }
    if (name == QLatin1String("translate") && count >= 1) {
        return QTransform(1, 0, 0, 1, n[0], count >= 2 ? n[1] : 0);
    }
    if (name == QLatin1String("scale") && count >= 1) {
        return QTransform(n[0], 0, 0, count >= 2 ? n[1] : n[0], 0, 0);
    }
    if (name == QLatin1String("rotate") && count >= 1) {
        const double a = degToRad(n[0]);
        const QTransform rotation(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0);
        if (count >= 3) {
            // translate(cx, cy) x rotation x translate(-cx, -cy): the last
            // one is applied to the points first.
            return QTransform(1, 0, 0, 1, -n[1], -n[2]) * rotation *
                   QTransform(1, 0, 0, 1, n[1], n[2]);
        }
        return rotation;
    }
    if (name == QLatin1String("skewx") && count >= 1) {
        return QTransform(1, 0, std::tan(degToRad(n[0])), 1, 0, 0);
    }
    if (name == QLatin1String("skewy") && count >= 1) {
        return QTransform(1, std::tan(degToRad(n[0])), 0, 1, 0, 0);
    }
    return std::nullopt;
}

QTransform parseTransformAttribute(const QString& text) {
    QTransform result;
    if (text.trimmed().isEmpty()) {
        return result;
    }
    // Each later function applies to the points before the earlier ones.
    const auto apply = [&result](QStringView name, QStringView arguments) {
        if (const std::optional<QTransform> m =
                matrixFromTransform(name.toString().toLower(), allNumbers(arguments))) {
            result = *m * result;
        }
    };
    if (!isAscii(text)) {
        static const QRegularExpression function(QStringLiteral("([a-zA-Z]+)\\s*\\(([^)]*)\\)"));
        QRegularExpressionMatchIterator it = function.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            apply(match.capturedView(1), match.capturedView(2));
        }
        return result;
    }
    // The matches of that expression, found directly: a run of letters,
    // blanks, "(", and everything up to the next ")".
    const QStringView view(text);
    const auto isLetter = [&view](qsizetype i) {
        const char16_t c = view[i].unicode();
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    const auto isBlank = [&view](qsizetype i) {
        const char16_t c = view[i].unicode();
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    };
    qsizetype i = 0;
    while (i < view.size()) {
        if (!isLetter(i)) {
            ++i;
            continue;
        }
        const qsizetype nameStart = i;
        while (i < view.size() && isLetter(i)) {
            ++i;
        }
        const qsizetype nameEnd = i;
        while (i < view.size() && isBlank(i)) {
            ++i;
        }
        if (i == view.size() || view[i] != u'(') {
            continue;
        }
        const qsizetype close = view.indexOf(u')', i + 1);
        if (close < 0) {
            break;
        }
        apply(view.sliced(nameStart, nameEnd - nameStart), view.sliced(i + 1, close - i - 1));
        i = close + 1;
    }
    return result;
}

double parseNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return 0;
    }
    if (const std::optional<double> value = nonFiniteSpelling(trimmed)) {
        return *value;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (ok) {
        return value;
    }
    const QRegularExpressionMatch match = numberRegex().match(trimmed);
    return match.hasMatch() ? match.capturedView().toDouble() : 0;
}

std::vector<QPointF> parsePoints(const QString& text) {
    const std::vector<double> numbers = allNumbers(text);
    std::vector<QPointF> points;
    points.reserve(numbers.size() / 2);
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        points.emplace_back(numbers[i], numbers[i + 1]);
    }
    return points;
}

std::optional<double> parseSvgLengthToMm(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression length(QStringLiteral("^(") + kNumberPattern +
                                           QStringLiteral(")([a-z%]*)$"));
    const QRegularExpressionMatch match = length.match(t);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const double value = match.capturedView(1).toDouble();
    const QStringView unit = match.capturedView(2);
    double factor = 0;
    if (unit.isEmpty() || unit == u"px") {
        factor = 25.4 / 96;
    } else if (unit == u"mm") {
        factor = 1;
    } else if (unit == u"cm") {
        factor = 10;
    } else if (unit == u"in") {
        factor = 25.4;
    } else if (unit == u"pt") {
        factor = 25.4 / 72;
    } else if (unit == u"pc") {
        factor = 25.4 / 6;
    } else {
        return std::nullopt;
    }
    return value * factor;
}

}  // namespace svg

ShapeList SvgImporter::import(const QString& text, ImportReport* report) const {
    ImportReport local;
    ImportReport& skipped = report ? *report : local;
    QXmlStreamReader xml(text);
    // The contours sampled so far, within the file's point budget, which
    // is taken as each outline is read: shapes are made of them once the
    // whole file has read.
    std::vector<PolylineContour> contours;
    ImportBudget budget;
    // The composed maps of the open elements under the root, innermost last;
    // an explicit stack, so that deep nesting costs memory, not the call
    // stack, and no more than its bound.
    std::vector<QTransform> maps;
    bool rootSeen = false;
    bool inRoot = false;
    bool rootDone = false;
    int skippedDepth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString lowerName = xml.name().toString().toLower();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (!rootSeen) {
                rootSeen = true;
                if (lowerName != QLatin1String("svg")) {
                    continue;
                }
                inRoot = true;
                maps.push_back(rootTransform(attributes));
            } else if (!inRoot && !rootDone && xml.qualifiedName() == QLatin1String("svg")) {
                inRoot = true;
                maps.push_back(rootTransform(attributes));
            } else if (inRoot) {
                if (maps.size() > kMaxDepth) {
                    throw FormatError(
                        QStringLiteral("Invalid SVG: elements nested deeper than %1 levels.")
                            .arg(kMaxDepth));
                }
                maps.push_back(maps.back());
            } else {
                continue;
            }
            if (skippedDepth > 0 || isSkippedContainer(lowerName)) {
                ++skippedDepth;
                continue;
            }
            QTransform& map = maps.back();
            map = svg::parseTransformAttribute(attribute(attributes, QStringLiteral("transform"))) *
                  map;
            ElementAttributes shape{attributes};
            const std::optional<Path2D> outline = elementToPath(shape, lowerName);
            if (shape.nonFinite) {
                ++skipped.skippedElements;
                continue;
            }
            if (!outline) {
                continue;
            }
            if (!outline->hasPositiveBounds()) {
                continue;
            }
            if (!budget.roomForShapes(contours.size())) {
                // The file made its shapes: what is left is only counted.
                ++skipped.skippedElements;
                continue;
            }
            Path2D placed = outline->transformed(map);
            if (!isSaneOutline(placed)) {
                ++skipped.skippedElements;
                continue;
            }
            double planned = 0;
            for (const PathContour& contour : placed.contours()) {
                planned += contourLengthBound(contour) / kSampleStepMm + 2;
            }
            if (!budget.take(planned)) {
                ++skipped.skippedElements;
                continue;
            }
            std::vector<PolylineContour> drawn = pathToPolylines(placed, kSampleStepMm);
            std::erase_if(drawn, [](const PolylineContour& c) { return c.points.size() < 2; });
            if (!budget.roomForShapes(contours.size(), drawn.size())) {
                ++skipped.skippedElements;
                continue;
            }
            std::move(drawn.begin(), drawn.end(), std::back_inserter(contours));
        } else if (token == QXmlStreamReader::EndElement && inRoot) {
            if (skippedDepth > 0) {
                --skippedDepth;
            }
            maps.pop_back();
            if (maps.empty()) {
                inRoot = false;
                rootDone = true;
            }
        }
    }
    if (xml.hasError()) {
        throw FormatError(xml.errorString());
    }
    if (!rootDone) {
        throw FormatError(QStringLiteral("Invalid SVG: missing <svg> root."));
    }

    ShapeList shapes;
    for (const PolylineContour& contour : contours) {
        shapes.push_back(PathItem::fromWorldPoints(IdGenerator::next(QStringLiteral("path")),
                                                   contour.points, contour.closed));
    }
    budget.addTo(skipped);
    return shapes;
}

}  // namespace quarv
