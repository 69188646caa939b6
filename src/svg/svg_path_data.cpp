#include "svg/svg_path_data.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "utils/format_error.h"
#include "utils/math.h"

namespace quarv {
namespace {

class PathDataScanner {
  public:
    explicit PathDataScanner(const QString& data) : s_(data.toStdString()) {}

    void skipSeparators() {
        while (i_ < s_.size() && (isSpace(s_[i_]) || s_[i_] == ',')) {
            ++i_;
        }
    }
    void skipSpaces() {
        while (i_ < s_.size() && isSpace(s_[i_])) {
            ++i_;
        }
    }
    bool atEnd() {
        skipSpaces();
        return i_ >= s_.size();
    }
    bool nextIsCommand() {
        skipSeparators();
        return i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_])) &&
               s_[i_] != 'e' && s_[i_] != 'E';
    }
    // True when a number (after separators) follows.
    bool nextIsNumber() {
        skipSeparators();
        if (i_ >= s_.size()) {
            return false;
        }
        const char c = s_[i_];
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }
    char command() { return s_[i_++]; }

    double number() {
        skipSeparators();
        const std::size_t start = i_;
        if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) {
            ++i_;
        }
        std::size_t digits = 0;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
            ++i_;
            ++digits;
        }
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
                ++i_;
                ++digits;
            }
        }
        if (digits == 0) {
            fail();
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            std::size_t j = i_ + 1;
            if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) {
                ++j;
            }
            if (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) {
                while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) {
                    ++j;
                }
                i_ = j;
            }
        }
        const char* first = s_.data() + start;
        if (*first == '+') {
            ++first;
        }
        double value = 0;
        const auto [ptr, ec] = std::from_chars(first, s_.data() + i_, value);
        if (ec == std::errc::result_out_of_range) {
            // Out of range: an infinity (refused later) or a zero.
            const std::string text(first, static_cast<const char*>(s_.data() + i_));
            const std::size_t e = text.find_first_of("eE");
            const bool tiny = e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
            const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            return text[0] == '-' ? -magnitude : magnitude;
        }
        if (ec != std::errc() || ptr != s_.data() + i_) {
            fail();
        }
        return value;
    }

    // An arc flag: a single 0 or 1, which needs no separator after it.
    bool flag() {
        skipSeparators();
        if (i_ < s_.size() && (s_[i_] == '0' || s_[i_] == '1')) {
            return s_[i_++] == '1';
        }
        fail();
    }

    [[noreturn]] void fail() const {
        throw FormatError(QStringLiteral("Invalid SVG path data at character %1.").arg(i_));
    }

  private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    std::string s_;
    std::size_t i_ = 0;
};

double angleBetween(QPointF u, QPointF v) {
    const double dot = u.x() * v.x() + u.y() * v.y();
    const double cross = u.x() * v.y() - u.y() * v.x();
    return std::atan2(cross, dot);
}

}  // namespace

void appendSvgArc(Path2D& path, QPointF from, double rx, double ry, double xAxisRotationDeg,
                  bool largeArc, bool sweep, QPointF to) {
    rx = std::abs(rx);
    ry = std::abs(ry);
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
    const double dx = (from.x() - to.x()) / 2;
    const double dy = (from.y() - to.y()) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        const double scale = std::sqrt(lambda);
        rx *= scale;
        ry *= scale;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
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
    if (!sweep && delta > 0) {
        delta -= 2 * kPi;
    } else if (sweep && delta < 0) {
        delta += 2 * kPi;
    }
    if (!std::isfinite(delta) || !std::isfinite(theta1)) {
        path.lineTo(to);
        return;
    }
    // At most a quarter turn per piece; |delta| is at most a full turn.
    const int parts = ceilCountWithin(std::abs(delta) / (kPi / 2) - 1e-9, 1, 4);
    const double step = delta / parts;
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
        const QPointF p1 = i + 1 == parts ? to : ellipsePoint(t1);
        path.cubicTo(p0 + ellipseDerivative(t0) * k, p1 - ellipseDerivative(t1) * k, p1);
    }
}

Path2D parseSvgPathData(const QString& data) {
    Path2D path;
    PathDataScanner in(data);
    QPointF current(0, 0);
    QPointF subpathStart(0, 0);
    // The reflected control point of the smooth forms, with the kind of the
    // previous segment.
    QPointF lastControl;
    char previous = 0;
    char command = 0;
    bool first = true;

    while (!in.atEnd()) {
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
                current = subpathStart;
                break;
            default:
                in.fail();
        }
        previous = upper;
        if (upper == 'Z' && in.nextIsNumber()) {
            in.fail();
        }
    }
    return path;
}

}  // namespace quarv
