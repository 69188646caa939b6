/*
 * Turns SVG path data into segments of a Path2D, one segment at a time. The reader's state asks
 * the scanner for a command letter and its numbers, works out absolute points from the current
 * point and appends the segment; arcs go through a conversion to cubic curves. Malformed text
 * throws FormatError with the position reached, and segments appended before that stay in the
 * path. The text is only viewed, so it must outlive the reader.
 */
#include "svg/svg_path_data.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "utils/format_error.h"
#include "utils/math.h"

namespace quarv {
namespace {

// Reads the characters of path data in place: no copy of the text, which
// can be tens of megabytes.
class PathDataScanner {
  public:
    explicit PathDataScanner(QStringView data) : s_(data) {}

    void skipSeparators() {
        while (i_ < s_.size() && (isSpace(at(i_)) || at(i_) == ',')) {
            ++i_;
        }
    }
    void skipSpaces() {
        while (i_ < s_.size() && isSpace(at(i_))) {
            ++i_;
        }
    }
    // Skips blanks but not commas, so a comma left at the end of "M0 0," is not the end: the next
    // step looks for a number and throws.
    bool atEnd() {
        skipSpaces();
        return i_ >= s_.size();
    }
    // "e" and "E" are no commands but belong to exponents; one standing alone makes the reading of
    // a number fail.
    bool nextIsCommand() {
        skipSeparators();
        return i_ < s_.size() && isLetter(at(i_)) && at(i_) != 'e' && at(i_) != 'E';
    }
    // True when a number (after separators) follows.
    bool nextIsNumber() {
        skipSeparators();
        if (i_ >= s_.size()) {
            return false;
        }
        const char16_t c = at(i_);
        return isDigit(c) || c == '-' || c == '+' || c == '.';
    }
    // Call only after nextIsCommand() returned true: it has checked the bounds and that the
    // character is an ASCII letter, which the cast relies on.
    char command() { return static_cast<char>(at(i_++)); }

    // Takes the longest number from here, with no separator needed after it: "1.5.5" gives 1.5 and
    // then .5, since a second point ends the first number, and "10-5" gives 10 and then -5.
    double number() {
        skipSeparators();
        const qsizetype start = i_;
        if (i_ < s_.size() && (at(i_) == '+' || at(i_) == '-')) {
            ++i_;
        }
        qsizetype digits = 0;
        while (i_ < s_.size() && isDigit(at(i_))) {
            ++i_;
            ++digits;
        }
        if (i_ < s_.size() && at(i_) == '.') {
            ++i_;
            while (i_ < s_.size() && isDigit(at(i_))) {
                ++i_;
                ++digits;
            }
        }
        if (digits == 0) {
            fail();
        }
        if (i_ < s_.size() && (at(i_) == 'e' || at(i_) == 'E')) {
            // Looks ahead with j and moves i_ only if a digit follows, so an "e" without an
            // exponent stays unread.
            qsizetype j = i_ + 1;
            if (j < s_.size() && (at(j) == '+' || at(j) == '-')) {
                ++j;
            }
            if (j < s_.size() && isDigit(at(j))) {
                while (j < s_.size() && isDigit(at(j))) {
                    ++j;
                }
                i_ = j;
            }
        }
        // The number's characters are all ASCII.
        number_.clear();
        // std::from_chars does not accept a leading plus, so it is dropped.
        for (qsizetype k = at(start) == '+' ? start + 1 : start; k < i_; ++k) {
            number_.push_back(static_cast<char>(at(k)));
        }
        double value = 0;
        const char* const first = number_.data();
        const char* const last = first + number_.size();
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range) {
            // Out of range: an infinity (refused later) or a zero.
            const std::size_t e = number_.find_first_of("eE");
            // std::from_chars leaves the value untouched when it is out of range, so the text has
            // to tell which way: "1e400" becomes infinity, "1e-400" zero.
            const bool tiny =
                e != std::string::npos && e + 1 < number_.size() && number_[e + 1] == '-';
            const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            return number_[0] == '-' ? -magnitude : magnitude;
        }
        if (ec != std::errc() || ptr != last) {
            fail();
        }
        return value;
    }

    // An arc flag: a single 0 or 1, which needs no separator after it.
    bool flag() {
        skipSeparators();
        // Takes a single character: "0110" read as two flags and a number gives 0, 1 and 10, where
        // number() would take all four characters.
        if (i_ < s_.size() && (at(i_) == '0' || at(i_) == '1')) {
            return at(i_++) == '1';
        }
        fail();
    }

    [[noreturn]] void fail() const {
        throw FormatError(QStringLiteral("Invalid SVG path data at character %1.").arg(i_));
    }

  private:
    char16_t at(qsizetype i) const { return s_[i].unicode(); }
    static bool isSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
    static bool isLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    QStringView s_;
    qsizetype i_ = 0;
    std::string number_;
};

// The signed angle that turns u onto v, between -pi and pi; the lengths do not matter. From (1, 0)
// to (0, 1) it is +pi/2, which is clockwise on a y axis pointing down.
double angleBetween(QPointF u, QPointF v) {
    const double dot = u.x() * v.x() + u.y() * v.y();
    const double cross = u.x() * v.y() - u.y() * v.x();
    return std::atan2(cross, dot);
}

}  // namespace

// Appends the arc as up to four cubics. The path must already stand at `from`, which is not added
// here.
void appendSvgArc(Path2D& path, QPointF from, double rx, double ry, double xAxisRotationDeg,
                  bool largeArc, bool sweep, QPointF to) {
    rx = std::abs(rx);
    ry = std::abs(ry);
    // Ends that coincide draw nothing, so a full ellipse takes two arcs.
    if (from == to) {
        return;
    }
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    // The endpoint-to-centre conversion of the SVG recommendation.
    const double phi = degToRad(xAxisRotationDeg);
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    // Half the chord, turned into the axes of the ellipse, with the chord's midpoint as origin.
    const double dx = (from.x() - to.x()) / 2;
    const double dy = (from.y() - to.y()) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // The radii are too small to span the chord and grow until it is a diameter: for ends 10 apart
    // and radii of 1, lambda is 25 and both radii become 5.
    if (lambda > 1) {
        const double scale = std::sqrt(lambda);
        rx *= scale;
        ry *= scale;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding after the scaling can leave num just below zero, hence the max. From (0, 0) to (10,
    // 0) with radii of 10, num / den is 7500 / 2500 and coef 1.732, which puts the centre at (5,
    // 8.66) for a small arc with sweep.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two ellipses pass through both ends; the sign picks the centre that suits the flags.
    if (largeArc == sweep) {
        coef = -coef;
    }
    const double cx1 = coef * rx * y1 / ry;
    const double cy1 = -coef * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;
    const QPointF u((x1 - cx1) / rx, (y1 - cy1) / ry);
    const QPointF v((-x1 - cx1) / rx, (-y1 - cy1) / ry);
    const double theta1 = angleBetween(QPointF(1, 0), u);
    double delta = angleBetween(u, v);
    // The sweep flag fixes the direction: without it a delta of 60 degrees becomes -300.
    if (!sweep && delta > 0) {
        delta -= 2 * kPi;
    } else if (sweep && delta < 0) {
        delta += 2 * kPi;
    }
    // An infinite radius leads here: coef is then 0, and 0 times infinity makes the centre NaN.
    if (!std::isfinite(delta) || !std::isfinite(theta1)) {
        path.lineTo(to);
        return;
    }
    // At most a quarter turn per piece; |delta| is at most a full turn.
    const int parts = ceilCountWithin(std::abs(delta) / (kPi / 2) - 1e-9, 1, 4);
    const double step = delta / parts;
    // Length of the control handles relative to the derivative, about 0.5523 for a quarter turn.
    // It is negative for a negative step, so the handles follow the direction of travel.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto ellipsePoint = [&](double t) {
        const double ex = rx * std::cos(t);
        const double ey = ry * std::sin(t);
        return QPointF(cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy);
    };
    auto ellipseDerivative = [&](double t) {
        const double ex = -rx * std::sin(t);
        const double ey = ry * std::cos(t);
        return QPointF(cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey);
    };
    for (int i = 0; i < parts; ++i) {
        const double t0 = theta1 + step * i;
        const double t1 = t0 + step;
        const QPointF p0 = ellipsePoint(t0);
        // The last piece ends exactly at `to`, so rounding cannot part the path from the reader's
        // current point.
        const QPointF p1 = i + 1 == parts ? to : ellipsePoint(t1);
        path.cubicTo(p0 + ellipseDerivative(t0) * k, p1 - ellipseDerivative(t1) * k, p1);
    }
}

// One reading of path data: where it stands in the text and in the path.
struct SvgPathDataReader::State {
    explicit State(QStringView data) : in(data) {}

    // Reads one command or one implicit repeat with its numbers. Returns false at the end of the
    // text and throws where the data is malformed.
    bool step(Path2D& path);

    PathDataScanner in;
    // Kept absolute, also when the commands are relative.
    QPointF current{0, 0};
    QPointF subpathStart{0, 0};
    // The reflected control point of the smooth forms, with the kind of the
    // previous segment.
    QPointF lastControl;
    // In upper case, whereas `command` keeps its case because that tells relative from absolute.
    char previous = 0;
    char command = 0;
    bool first = true;
};

bool SvgPathDataReader::State::step(Path2D& path) {
    if (in.atEnd()) {
        return false;
    }
    if (in.nextIsCommand()) {
        command = in.command();
        // Path data always starts with a move.
        if (first && command != 'M' && command != 'm') {
            in.fail();
        }
    } else if (first || command == 0 || command == 'Z' || command == 'z') {
        in.fail();
    }
    // An implicit repeat after a move is a line of the same relativity.
    first = false;
    const bool relative = std::islower(static_cast<unsigned char>(command)) != 0;
    // Fixed before any point is read, so all points of a relative curve count from its start: "c1
    // 0 2 0 3 0" at (10, 10) gives x values of 11, 12 and 13.
    const QPointF base = relative ? current : QPointF(0, 0);
    auto point = [&]() {
        const double x = in.number();
        const double y = in.number();
        return QPointF(x, y) + base;
    };
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
    switch (upper) {
        case 'M': {
            current = point();
            subpathStart = current;
            path.moveTo(current);
            // "m1 1 2 0" thus moves to (1, 1) and then draws a line to (3, 1).
            command = relative ? 'l' : 'L';
            break;
        }
        case 'L':
            current = point();
            path.lineTo(current);
            break;
        case 'H': {
            const double x = in.number();
            current.setX(relative ? current.x() + x : x);
            path.lineTo(current);
            break;
        }
        case 'V': {
            const double y = in.number();
            current.setY(relative ? current.y() + y : y);
            path.lineTo(current);
            break;
        }
        case 'C': {
            const QPointF c1 = point();
            const QPointF c2 = point();
            const QPointF end = point();
            path.cubicTo(c1, c2, end);
            lastControl = c2;
            current = end;
            break;
        }
        case 'S': {
            // Mirrors the last control point in the current point: (8, 3) seen from (10, 0) gives
            // (12, -3). After any other kind of segment lastControl is out of date, so the current
            // point stands in.
            const QPointF c1 =
                (previous == 'C' || previous == 'S') ? current * 2 - lastControl : current;
            const QPointF c2 = point();
            const QPointF end = point();
            path.cubicTo(c1, c2, end);
            lastControl = c2;
            current = end;
            break;
        }
        case 'Q': {
            const QPointF c = point();
            const QPointF end = point();
            path.quadTo(c, end);
            lastControl = c;
            current = end;
            break;
        }
        case 'T': {
            const QPointF c =
                (previous == 'Q' || previous == 'T') ? current * 2 - lastControl : current;
            const QPointF end = point();
            path.quadTo(c, end);
            // Stores the derived control point, so that a chain of T commands goes on mirroring.
            lastControl = c;
            current = end;
            break;
        }
        case 'A': {
            const double rx = in.number();
            const double ry = in.number();
            const double rotation = in.number();
            const bool largeArc = in.flag();
            const bool sweep = in.flag();
            const QPointF end = point();
            appendSvgArc(path, current, rx, ry, rotation, largeArc, sweep, end);
            current = end;
            break;
        }
        case 'Z':
            path.close();
            // A relative command after the close counts from here: "M5 5h10zl1 1" ends at (6, 6).
            current = subpathStart;
            break;
        default:
            in.fail();
    }
    previous = upper;
    // Refuses a number after a close in the same step, before the caller asks for the next
    // segment.
    if (upper == 'Z' && in.nextIsNumber()) {
        in.fail();
    }
    return true;
}

SvgPathDataReader::SvgPathDataReader(QStringView data) : state_(std::make_unique<State>(data)) {}
// Defined here because destroying the unique_ptr needs the complete State.
SvgPathDataReader::~SvgPathDataReader() = default;

bool SvgPathDataReader::next(Path2D& path) {
    return state_->step(path);
}

void SvgPathDataReader::skipRest() {
    // The commands go to a path emptied now and then: the reading keeps its
    // own current point, so what the path held before is never needed.
    constexpr int kCommandsKept = 4096;
    Path2D scratch;
    // Still throws for malformed data further on, which is what reading the rest can show. The
    // count starts at 1, so the path is emptied after 4096 commands, then after 8192.
    for (int read = 1; state_->step(scratch); ++read) {
        if (read % kCommandsKept == 0) {
            scratch = Path2D();
        }
    }
}

// Empty or blank text gives an empty path; malformed text throws, and the segments read so far are
// lost with the local path.
Path2D parseSvgPathData(const QString& data) {
    Path2D path;
    SvgPathDataReader reader(data);
    while (reader.next(path)) {
    }
    return path;
}

}  // namespace quarv
