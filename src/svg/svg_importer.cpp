#include "svg/svg_importer.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "cam/planning_progress.h"
#include "shapes/path_item.h"
#include "svg/svg_markup_bounds.h"
#include "svg/svg_path_data.h"
#include "utils/format_error.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

using namespace std::string_view_literals;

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

// The matches of kNumberPattern, leftmost first, as numbers, one at a time.
// ASCII text, nearly all there is, is scanned directly.
class NumberReader {
  public:
    explicit NumberReader(QStringView text)
        : text_(text),
          ascii_(isAscii(text)),
          matches_(ascii_ ? QRegularExpressionMatchIterator() : numberRegex().globalMatch(text)) {}

    std::optional<double> next() {
        if (!ascii_) {
            if (!matches_.hasNext()) {
                return std::nullopt;
            }
            return matches_.next().capturedView().toDouble();
        }
        while (i_ < text_.size()) {
            const qsizetype length = numberAt(text_, i_);
            if (length == 0) {
                ++i_;
                continue;
            }
            const double value = text_.mid(i_, length).toDouble();
            i_ += length;
            return value;
        }
        return std::nullopt;
    }

  private:
    QStringView text_;
    bool ascii_;
    QRegularExpressionMatchIterator matches_;
    qsizetype i_ = 0;
};

// The first `maxCount` numbers of a text: a function of a transform or a
// view box reads no more than it uses, whatever the text holds.
std::vector<double> leadingNumbers(QStringView text, std::size_t maxCount) {
    std::vector<double> numbers;
    NumberReader reader(text);
    while (numbers.size() < maxCount) {
        const std::optional<double> number = reader.next();
        if (!number) {
            break;
        }
        numbers.push_back(*number);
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

// The value of an attribute where the parser holds it: path data and point
// lists of megabytes are read in place.
QStringView attributeView(const QXmlStreamAttributes& attributes, const QString& name) {
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.qualifiedName() == name) {
            return a.value();
        }
    }
    return QStringView();
}

QString attribute(const QXmlStreamAttributes& attributes, const QString& name) {
    return attributeView(attributes, name).toString();
}

bool hasAttribute(const QXmlStreamAttributes& attributes, const QString& name) {
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.qualifiedName() == name) {
            return true;
        }
    }
    return false;
}

// The least number of points an outline read so far samples into once
// placed by its map: its segments' sampled length so far, and two points a
// contour (the whole outline's count, `contourLengthBound` over the step
// and two a contour, is never less). Kept up while path data or a point list
// is read, so that the reading stops once the outline takes more points
// than one element may, or than the file has left, before the rest of it is
// built: a path of megabytes of data built whole took gigabytes.
class OutlineMeter {
  public:
    OutlineMeter(const QTransform& map, double limit) : map_(map), limit_(limit) {}

    // Takes in what `path` gained since the last call (the same path each
    // time); false once the outline is over its limit.
    bool admit(const Path2D& path) {
        const std::vector<PathContour>& contours = path.contours();
        while (contour_ < contours.size()) {
            const std::vector<PathSegment>& segments = contours[contour_].segments;
            for (; segment_ < segments.size(); ++segment_) {
                length_ += mappedLength(segments[segment_]);
                ++segments_;
            }
            if (contour_ + 1 == contours.size()) {
                break;
            }
            ++contour_;
            segment_ = 0;
        }
        contours_ = contours.size();
        return !(points() > limit_) && segments_ <= std::size_t(import_limits::kMaxPointsPerEntity);
    }

    // What the outline takes at the least, for the file's budget to refuse:
    // more than an element's bound when it has more segments than that.
    double points() const {
        const double sampled = length_ / SvgImporter::kSampleStepMm + 2.0 * double(contours_);
        return segments_ > std::size_t(import_limits::kMaxPointsPerEntity)
                   ? std::max(sampled, double(import_limits::kMaxPointsPerEntity) + 1)
                   : sampled;
    }

  private:
    double mappedLength(const PathSegment& s) const {
        const auto dist = [this](QPointF a, QPointF b) {
            const QPointF d = map_.map(a) - map_.map(b);
            return std::hypot(d.x(), d.y());
        };
        switch (s.kind) {
            case PathSegment::Kind::quad:
                return dist(s.start, s.control1) + dist(s.control1, s.end);
            case PathSegment::Kind::cubic:
                return dist(s.start, s.control1) + dist(s.control1, s.control2) +
                       dist(s.control2, s.end);
            case PathSegment::Kind::line:
            case PathSegment::Kind::arc:
                break;
        }
        return dist(s.start, s.end);
    }

    const QTransform& map_;
    double limit_;
    std::size_t contour_ = 0;
    std::size_t segment_ = 0;
    std::size_t contours_ = 0;
    std::size_t segments_ = 0;
    double length_ = 0;
};

// The attributes of one element, noting whether a number read from them is
// not finite ("nan", "inf", "1e999"): such an element is left out and
// counted, as one whose outline lands out of bounds is. An outline read
// from path data or a point list stops at `pointLimit` points under `map`:
// `stoppedAt` then holds the points it took at the least.
struct ElementAttributes {
    const QXmlStreamAttributes& attributes;
    const QTransform& map;
    double pointLimit;
    bool nonFinite = false;
    std::optional<double> stoppedAt = std::nullopt;

    double number(const QString& name) {
        const double value = svg::parseNumber(attribute(attributes, name));
        nonFinite = nonFinite || !std::isfinite(value);
        return value;
    }
};

std::optional<Path2D> pathElementOutline(ElementAttributes& a) {
    const QStringView d = attributeView(a.attributes, QStringLiteral("d"));
    if (d.trimmed().isEmpty()) {
        return std::nullopt;
    }
    Path2D path;
    SvgPathDataReader reader(d);
    OutlineMeter meter(a.map, a.pointLimit);
    while (reader.next(path)) {
        if (!meter.admit(path)) {
            a.stoppedAt = meter.points();
            // The rest is read for its faults only: malformed data fails
            // the file wherever it lies.
            reader.skipRest();
            return std::nullopt;
        }
    }
    return path;
}

std::optional<Path2D> pointListOutline(ElementAttributes& a, bool closed) {
    Path2D path;
    OutlineMeter meter(a.map, a.pointLimit);
    NumberReader numbers(attributeView(a.attributes, QStringLiteral("points")));
    std::size_t count = 0;
    while (const std::optional<double> x = numbers.next()) {
        const std::optional<double> y = numbers.next();
        if (!y) {
            break;
        }
        if (count++ == 0) {
            path.moveTo(QPointF(*x, *y));
        } else {
            path.lineTo(QPointF(*x, *y));
        }
        if (!meter.admit(path)) {
            a.stoppedAt = meter.points();
            return std::nullopt;
        }
    }
    if (count < 2) {
        return std::nullopt;
    }
    if (closed) {
        path.close();
    }
    return path;
}

// True when `name` is `lower` (ASCII) in any case: element names are matched
// as lowered names were, without a lowered copy of each.
bool isNamed(QStringView name, std::u16string_view lower) {
    if (name.size() != qsizetype(lower.size())) {
        return false;
    }
    for (std::size_t i = 0; i < lower.size(); ++i) {
        char16_t c = name[qsizetype(i)].unicode();
        if (c >= u'A' && c <= u'Z') {
            c = char16_t(c - u'A' + u'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// The elements that draw an outline.
bool isOutlineElement(QStringView name) {
    static constexpr std::u16string_view kKinds[] = {
        u"path"sv, u"rect"sv, u"circle"sv, u"ellipse"sv, u"line"sv, u"polyline"sv, u"polygon"sv};
    for (const std::u16string_view kind : kKinds) {
        if (isNamed(name, kind)) {
            return true;
        }
    }
    return false;
}

std::optional<Path2D> elementToPath(ElementAttributes& a, QStringView name) {
    Path2D path;
    if (isNamed(name, u"path"sv)) {
        return pathElementOutline(a);
    }
    if (isNamed(name, u"rect"sv)) {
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
    if (isNamed(name, u"circle"sv)) {
        const double r = a.number(QStringLiteral("r"));
        if (!(r > 0)) {
            return std::nullopt;
        }
        addEllipse(path, QPointF(a.number(QStringLiteral("cx")), a.number(QStringLiteral("cy"))), r,
                   r);
        return path;
    }
    if (isNamed(name, u"ellipse"sv)) {
        const double rx = a.number(QStringLiteral("rx"));
        const double ry = a.number(QStringLiteral("ry"));
        if (!(rx > 0) || !(ry > 0)) {
            return std::nullopt;
        }
        addEllipse(path, QPointF(a.number(QStringLiteral("cx")), a.number(QStringLiteral("cy"))),
                   rx, ry);
        return path;
    }
    if (isNamed(name, u"line"sv)) {
        path.moveTo(QPointF(a.number(QStringLiteral("x1")), a.number(QStringLiteral("y1"))));
        path.lineTo(QPointF(a.number(QStringLiteral("x2")), a.number(QStringLiteral("y2"))));
        return path;
    }
    if (isNamed(name, u"polyline"sv) || isNamed(name, u"polygon"sv)) {
        return pointListOutline(a, isNamed(name, u"polygon"sv));
    }
    return std::nullopt;
}

QTransform rootTransform(const QXmlStreamAttributes& a) {
    const QString viewBox = attribute(a, QStringLiteral("viewBox"));
    if (viewBox.trimmed().isEmpty()) {
        return QTransform();
    }
    const std::vector<double> numbers = leadingNumbers(viewBox, 4);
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

bool isSkippedContainer(QStringView name) {
    static constexpr std::u16string_view kKinds[] = {u"defs"sv,    u"clippath"sv, u"mask"sv,
                                                     u"pattern"sv, u"symbol"sv,   u"metadata"sv};
    for (const std::u16string_view kind : kKinds) {
        if (isNamed(name, kind)) {
            return true;
        }
    }
    return false;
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
                matrixFromTransform(name.toString().toLower(), leadingNumbers(arguments, 7))) {
            result = *m * result;
        }
    };
    // The matches of "([a-zA-Z]+)\s*\(([^)]*)\)", found directly in one
    // pass whatever the text (the expression, tried at each letter of a
    // long run of letters, takes time in the square of its length): a run
    // of ASCII letters, ASCII blanks, "(", and everything up to the next ")".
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
    std::vector<QPointF> points;
    NumberReader numbers(text);
    while (const std::optional<double> x = numbers.next()) {
        const std::optional<double> y = numbers.next();
        if (!y) {
            break;
        }
        points.emplace_back(*x, *y);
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

namespace {

// Characters handed to the XML parser at a time.
constexpr qsizetype kPieceChars = qsizetype(1) << 20;

// The SVG text piece by piece: from a text, or from the bytes of a file
// decoded as UTF-8 with malformed sequences replaced, as QString::fromUtf8
// decodes them, without the file's text being held whole beside its bytes.
class SvgPieces {
  public:
    explicit SvgPieces(const QString& text) : text_(&text) {}
    explicit SvgPieces(const QByteArray& bytes) : bytes_(&bytes) {}

    // Characters of the text, or bytes of the file.
    qsizetype size() const { return text_ != nullptr ? text_->size() : bytes_->size(); }

    // The next piece of about `chars` characters into `piece`; false once
    // the text is given whole.
    bool next(QString& piece, qsizetype chars) {
        if (text_ != nullptr) {
            if (pos_ >= text_->size()) {
                return false;
            }
            qsizetype length = std::min(chars, text_->size() - pos_);
            // Never half of a surrogate pair.
            if (pos_ + length < text_->size() && (*text_)[pos_ + length - 1].isHighSurrogate()) {
                --length;
            }
            piece = text_->mid(pos_, length);
            pos_ += length;
            return true;
        }
        if (pos_ >= bytes_->size()) {
            return false;
        }
        qsizetype end = std::min(pos_ + chars, bytes_->size());
        // A piece ends before a lead byte, never inside a sequence: each
        // decodes as it does inside the whole.
        const auto continuation = [this](qsizetype i) {
            return (static_cast<unsigned char>((*bytes_)[i]) & 0xC0) == 0x80;
        };
        for (int back = 0; back < 3 && end < bytes_->size() && continuation(end); ++back) {
            --end;
        }
        piece = QString::fromUtf8(bytes_->constData() + pos_, end - pos_);
        pos_ = end;
        return true;
    }

  private:
    const QString* text_ = nullptr;
    const QByteArray* bytes_ = nullptr;
    qsizetype pos_ = 0;
};

ShapeList readSvg(SvgPieces pieces, ImportReport* report) {
    constexpr double kSampleStepMm = SvgImporter::kSampleStepMm;
    constexpr std::size_t kMaxDepth = SvgImporter::kMaxDepth;
    ImportReport local;
    ImportReport& skipped = report ? *report : local;
    // The parser is given the text as it reads it, each piece looked over
    // for its bounds first.
    QXmlStreamReader xml;
    SvgMarkupBounds bounds;
    bool allGiven = false;
    // The parser reads a token cut by the end of a piece again from its
    // start once given the next: a comment or a value over many pieces took
    // time in the square of its length. Each piece given while no token was
    // read is twice as long as the one before, so that such a token is read
    // a few times over at most.
    qsizetype pieceChars = kPieceChars;
    bool tokenSincePiece = true;
    const auto giveNextPiece = [&] {
        pieceChars = tokenSincePiece ? kPieceChars : pieceChars * 2;
        tokenSincePiece = false;
        QString piece;
        if (!pieces.next(piece, pieceChars)) {
            allGiven = true;
            return;
        }
        bounds.check(piece);
        xml.addData(piece);
    };
    // The shapes made so far, within the file's point budget, which is
    // taken as each outline is read. Each contour is sampled into one
    // scratch list and made a shape at once: contours kept as sampled to the
    // end held the slack of their growth, and the shapes then made of them
    // took twice the time of the whole read in the allocator. A shape gets
    // the id the generator would give it, and the generator moves past them
    // only once the whole file has read, so that a file that fails takes no
    // id.
    const QString kind = QStringLiteral("path");
    ShapeList shapes;
    ShapeList drawn;
    std::vector<QPointF> sampled;
    ImportBudget budget;
    // The composed maps of the open elements under the root, innermost last;
    // an explicit stack, so that deep nesting costs memory, not the call
    // stack, and no more than its bound.
    std::vector<QTransform> maps;
    bool rootSeen = false;
    bool inRoot = false;
    bool rootDone = false;
    int skippedDepth = 0;
    std::size_t markupItems = 0;
    for (;;) {
        // A beat of a long import: where the reading stands (characters
        // read of the file's size), and where a cancel stops it.
        PlanningProgress::share(PlanningProgress::Stage::importing,
                                static_cast<std::size_t>(xml.characterOffset()),
                                static_cast<std::size_t>(pieces.size()));
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !allGiven) {
                giveNextPiece();
                continue;
            }
            break;
        }
        if (token == QXmlStreamReader::EndDocument) {
            break;
        }
        tokenSincePiece = true;
        // Every token but an end tag, whose start tag was counted.
        if (token != QXmlStreamReader::EndElement && token != QXmlStreamReader::StartDocument &&
            ++markupItems > SvgImporter::kMaxMarkupItems) {
            throw FormatError(QStringLiteral("Drawing of more than %1 tags, texts and comments.")
                                  .arg(SvgImporter::kMaxMarkupItems));
        }
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (!rootSeen) {
                rootSeen = true;
                if (!isNamed(name, u"svg"sv)) {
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
            if (skippedDepth > 0 || isSkippedContainer(name)) {
                ++skippedDepth;
                continue;
            }
            // An element that draws nothing costs no more than its level:
            // a group keeps its transform for what it holds, anything else
            // is passed over without a copy of its name or values.
            QTransform& map = maps.back();
            if (const QStringView transform =
                    attributeView(attributes, QStringLiteral("transform"));
                !transform.isEmpty()) {
                map = svg::parseTransformAttribute(transform.toString()) * map;
            }
            if (!isOutlineElement(name)) {
                continue;
            }
            ElementAttributes shape{
                attributes, map,
                std::min(double(import_limits::kMaxPointsPerEntity), double(budget.left()))};
            const std::optional<Path2D> outline = elementToPath(shape, name);
            if (shape.nonFinite) {
                ++skipped.skippedElements;
                continue;
            }
            if (shape.stoppedAt) {
                // Left out before it was read whole: the budget refuses
                // what it took so far, and says whether the file's points
                // ran out.
                if (budget.roomForShapes(shapes.size())) {
                    budget.take(*shape.stoppedAt);
                }
                ++skipped.skippedElements;
                continue;
            }
            if (!outline) {
                continue;
            }
            if (!outline->hasPositiveBounds()) {
                continue;
            }
            if (!budget.roomForShapes(shapes.size())) {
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
            drawn.clear();
            for (const PathContour& contour : placed.contours()) {
                sampled.clear();
                sampleContourByLength(contour, kSampleStepMm, sampled);
                if (sampled.size() >= 2) {
                    const long long ahead = static_cast<long long>(shapes.size() + drawn.size());
                    drawn.push_back(PathItem::fromWorldPoints(IdGenerator::peek(kind, ahead + 1),
                                                              sampled, contour.closed));
                }
            }
            if (!budget.roomForShapes(shapes.size(), drawn.size())) {
                ++skipped.skippedElements;
                continue;
            }
            std::move(drawn.begin(), drawn.end(), std::back_inserter(shapes));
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

    if (!shapes.empty()) {
        IdGenerator::ensureFromIds({shapes.back()->id()});
    }
    budget.addTo(skipped);
    return shapes;
}

}  // namespace

ShapeList SvgImporter::import(const QString& text, ImportReport* report) const {
    return readSvg(SvgPieces(text), report);
}

ShapeList SvgImporter::importBytes(const QByteArray& bytes, ImportReport* report) const {
    return readSvg(SvgPieces(bytes), report);
}

}  // namespace quarv
