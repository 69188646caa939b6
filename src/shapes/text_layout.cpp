/*
 * Provides the text and geometry steps that the outline builders share. Raw text has its line
 * breaks unified, is split into lines and then decoded into code points. On the geometry side,
 * contours are freed of repeated points, and the bounds of a path are measured on its curves by
 * evaluating each segment at its ends and at its interior extremes.
 */
#include "shapes/text_layout.h"

#include <algorithm>
#include <cmath>

#include "utils/tolerances.h"

namespace quarv {
namespace {

// The first point sets all sides, so the origin never slips into the bounds; without points the
// rectangle is a default QRectF.
class BoundsAccumulator {
  public:
    void add(QPointF p) {
        if (empty_) {
            l_ = r_ = p.x();
            t_ = b_ = p.y();
            empty_ = false;
            return;
        }
        l_ = std::min(l_, p.x());
        r_ = std::max(r_, p.x());
        t_ = std::min(t_, p.y());
        b_ = std::max(b_, p.y());
    }
    QRectF rect() const { return empty_ ? QRectF() : QRectF(QPointF(l_, t_), QPointF(r_, b_)); }

  private:
    bool empty_ = true;
    double l_ = 0, t_ = 0, r_ = 0, b_ = 0;
};

// Parameters in (0, 1) where one coordinate of a quadratic has its extreme.
void quadExtremes(double p0, double p1, double p2, std::vector<double>& ts) {
    // The derivative is linear in t. For 0, 10, 0 the denominator is -20 and t = -10 / -20 = 0.5,
    // where the curve reaches 5, not the control value 10. A zero denominator means a constant
    // slope and no interior extreme.
    const double denominator = p0 - 2 * p1 + p2;
    if (denominator != 0) {
        const double t = (p0 - p1) / denominator;
        if (t > 0 && t < 1) {
            ts.push_back(t);
        }
    }
}

// Parameters in (0, 1) where one coordinate of a cubic has its extreme.
void cubicExtremes(double p0, double p1, double p2, double p3, std::vector<double>& ts) {
    // Derivative / 3 = a t^2 + b t + c.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    auto keep = [&ts](double t) {
        if (t > 0 && t < 1) {
            ts.push_back(t);
        }
    };
    // A vanishing quadratic term would divide by almost 0 below, so the linear equation is solved
    // instead: 0, 10, 10, 0 gives a = 0, b = -20, c = 10 and t = 0.5.
    if (std::abs(a) < 1e-12) {
        if (b != 0) {
            keep(-c / b);
        }
        return;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0) {
        return;
    }
    const double root = std::sqrt(disc);
    keep((-b + root) / (2 * a));
    keep((-b - root) / (2 * a));
}

}  // namespace

QString normalizeLineBreaks(const QString& text) {
    QString out = text;
    // Pairs go first; otherwise "\r\n" would become two breaks and add a blank line.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// Empty parts are kept, so "a\n\nb" gives three lines and blank lines retain their place.
QStringList splitTextLines(const QString& normalizedText) {
    return normalizedText.split(QLatin1Char('\n'));
}

std::vector<char32_t> codePointsOf(const QString& line) {
    std::vector<char32_t> result;
    result.reserve(static_cast<std::size_t>(line.size()));
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A surrogate pair yields one code point and skips its second half; an unpaired surrogate
        // passes through as its own value.
        if (c.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()) {
            result.push_back(QChar::surrogateToUcs4(c, line.at(i + 1)));
            ++i;
        } else {
            result.push_back(c.unicode());
        }
    }
    return result;
}

std::vector<QPointF> cleanContourPoints(const std::vector<QPointF>& points, bool closed) {
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points) {
        // The distance is taken to the last kept point, so many tiny steps still add up: at 0, 0.6
        // and 1.2 tolerances, the second point goes and the third stays.
        if (out.empty() ||
            std::hypot(p.x() - out.back().x(), p.y() - out.back().y()) > kSamePointMm) {
            out.push_back(p);
        }
    }
    // A closed contour joins its ends implicitly, so a final point repeating the first would add
    // an edge of almost no length.
    if (closed && out.size() > 2 &&
        std::hypot(out.front().x() - out.back().x(), out.front().y() - out.back().y()) <=
            kSamePointMm) {
        out.pop_back();
    }
    return out;
}

QRectF textPathBounds(const Path2D& path) {
    BoundsAccumulator bounds;
    std::vector<double> ts;
    for (const PathContour& contour : path.contours()) {
        // A start point without segments draws nothing and must not widen the bounds.
        if (contour.segments.empty()) {
            continue;
        }
        bounds.add(contour.start);
        for (const PathSegment& s : contour.segments) {
            bounds.add(s.end);
            ts.clear();
            switch (s.kind) {
                case PathSegment::Kind::line:
                    break;
                case PathSegment::Kind::quad:
                    quadExtremes(s.start.x(), s.control1.x(), s.end.x(), ts);
                    quadExtremes(s.start.y(), s.control1.y(), s.end.y(), ts);
                    break;
                case PathSegment::Kind::cubic:
                    cubicExtremes(s.start.x(), s.control1.x(), s.control2.x(), s.end.x(), ts);
                    cubicExtremes(s.start.y(), s.control1.y(), s.control2.y(), s.end.y(), ts);
                    break;
                case PathSegment::Kind::arc:
                    // Texts never hold arcs; sample them should one appear.
                    for (int i = 1; i < 64; ++i) {
                        ts.push_back(i / 64.0);
                    }
                    break;
            }
            for (double t : ts) {
                bounds.add(s.pointAt(t));
            }
        }
    }
    return bounds.rect();
}

}  // namespace quarv
