// Drawings made for the import benchmarks: a parts drawing in DXF and a
// drawing of paths, shapes and groups in SVG, of about a given size.

#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quarv::bench {

// Lines, arcs, circles and bulged polylines in turn, like a parts drawing,
// until the text has `targetBytes` characters.
inline QString makeDxf(qsizetype targetBytes) {
    QString text = QStringLiteral("0\nSECTION\n2\nENTITIES\n");
    for (int i = 0; text.size() < targetBytes; ++i) {
        const double x = (i % 100) * 12.5;
        const double y = (i / 100) * 12.5;
        switch (i % 4) {
            case 0:
                text += QStringLiteral("0\nLINE\n8\n0\n10\n%1\n20\n%2\n11\n%3\n21\n%4\n")
                            .arg(x)
                            .arg(y)
                            .arg(x + 10)
                            .arg(y + 4);
                break;
            case 1:
                text += QStringLiteral("0\nARC\n10\n%1\n20\n%2\n40\n5\n50\n15\n51\n250\n")
                            .arg(x)
                            .arg(y);
                break;
            case 2:
                text += QStringLiteral("0\nCIRCLE\n10\n%1\n20\n%2\n40\n3.5\n").arg(x).arg(y);
                break;
            default:
                text += QStringLiteral(
                            "0\nLWPOLYLINE\n90\n4\n70\n1\n10\n%1\n20\n%2\n42\n0.4\n"
                            "10\n%3\n20\n%2\n10\n%3\n20\n%4\n42\n-0.2\n10\n%1\n20\n%4\n")
                            .arg(x)
                            .arg(y)
                            .arg(x + 8)
                            .arg(y + 6);
        }
    }
    text += QStringLiteral("0\nENDSEC\n0\nEOF\n");
    return text;
}

// Paths with curves and arcs, basic shapes and nested groups.
inline QString makeSvg(qsizetype targetBytes) {
    QString text = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000mm\" height=\"1000mm\" "
        "viewBox=\"0 0 1000 1000\">");
    for (int i = 0; text.size() < targetBytes; ++i) {
        const double x = (i % 80) * 12;
        const double y = (i / 80 % 80) * 12;
        text += QStringLiteral("<g transform=\"translate(%1 %2) rotate(%3)\">")
                    .arg(x)
                    .arg(y)
                    .arg(i % 90);
        switch (i % 3) {
            case 0:
                text += QStringLiteral(
                    "<path d=\"M0 0 c2 -3 5 -3 7 0 s5 3 7 0 l0 5 a3 2 0 0 1 "
                    "-7 0 q-3 2 -7 0 z\"/>");
                break;
            case 1:
                text += QStringLiteral(
                    "<rect width=\"9\" height=\"6\" rx=\"1.5\"/><circle "
                    "cx=\"4\" cy=\"3\" r=\"2\"/>");
                break;
            default:
                text += QStringLiteral("<polygon points=\"0,0 8,1 9,6 3,8 -1,4\"/>");
        }
        text += QStringLiteral("</g>");
    }
    text += QStringLiteral("</svg>");
    return text;
}

// Many small paths, each a line, a cubic and an arc: the hard case of an SVG
// import, where every few dozen bytes of text make a shape.
inline QString makeSvgOfSmallPaths(qsizetype targetBytes) {
    QString text = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000mm\" height=\"1000mm\" "
        "viewBox=\"0 0 1000 1000\">");
    for (int i = 0; text.size() < targetBytes; ++i) {
        const double x = (i % 125) * 8 + (i % 7) * 0.25;
        const double y = (i / 125 % 125) * 8 + (i % 5) * 0.5;
        text += QStringLiteral("<path d=\"M%1 %2 l4 1.5 c1 2 2.5 2 3.5 0.25 a2 1.5 0 0 1 -5 1\"/>")
                    .arg(x)
                    .arg(y);
    }
    text += QStringLiteral("</svg>");
    return text;
}

// `count` small closed paths of about 5 mm, numbered from `first`, each of
// lines, cubics and arcs: a comb of `teeth` teeth (nine unless told), each a
// line up, an arc over its top and a cubic down, on a base. With nine teeth
// each reads as a path of about 120 points (its outline is about 85 mm
// long): what a drawing of many small, detailed parts looks like. They lie on
// a grid by their number, which starts over, shifted a little, once it is
// full.
inline QString makeSvgOfSmallClosedPaths(int count, int first = 0, int teeth = 9) {
    QString text = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000mm\" height=\"1000mm\" "
        "viewBox=\"0 0 1000 1000\">");
    constexpr int kColumns = 140;
    constexpr int kPerLayer = kColumns * kColumns;
    QString comb;
    for (int tooth = 0; tooth < teeth; ++tooth) {
        comb += QStringLiteral("l0 -4 a0.15 0.15 0 0 1 0.3 0 c0.1 1.3 -0.1 2.7 0 4 l0.25 0 ");
    }
    for (int i = first; i < first + count; ++i) {
        const int cell = i % kPerLayer;
        const double shift = (i / kPerLayer) * 2.5;
        const double x = (cell % kColumns) * 7 + (i % 7) * 0.25 + shift;
        const double y = (cell / kColumns) * 7 + (i % 5) * 0.5 + shift + 4.5;
        text += QStringLiteral("<path d=\"M%1 %2 %3l0 1 l-%4 0 z\"/>")
                    .arg(x)
                    .arg(y)
                    .arg(comb)
                    .arg(0.55 * teeth, 0, 'f', 2);
    }
    text += QStringLiteral("</svg>");
    return text;
}

// One closed path that winds up and down the columns of the drawing of
// makeSvgOfSmallClosedPaths(count) and back along its foot, a wiggle every
// half millimetre: a long outline of some tens of thousands of points under
// the small paths, as a drawing's frame or engraved pattern is.
inline QString makeSvgOfLongOutline(int count) {
    constexpr int kColumns = 140;
    const int rows = std::min(count, kColumns * kColumns) / kColumns + 1;
    const double bottom = rows * 7.0 + 4.5;
    QString d = QStringLiteral("M1 %1").arg(bottom);
    for (int column = 0; column < kColumns; column += 2) {
        const double x = column * 7.0 + 1;
        for (int up = 0; up < 2; ++up) {
            const double at = up == 0 ? x : x + 7;
            for (double y = 0.5; y < bottom - 0.25; y += 0.5) {
                const double wiggle = (static_cast<int>(y * 2) % 2 == 0) ? 0.2 : -0.2;
                d += QStringLiteral(" L%1 %2").arg(at + wiggle).arg(up == 0 ? bottom - y : y);
            }
        }
    }
    d += QStringLiteral(" L%1 %2 z").arg(kColumns * 7.0 + 1).arg(bottom + 2);
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000mm\" height=\"1000mm\" "
               "viewBox=\"0 0 1000 1000\"><path d=\"%1\"/></svg>")
        .arg(d);
}

// The pieces of makeSvgOfMixedDrawing.
namespace mixed {

// A number as a drawing program writes it, to the thousandth.
inline QString num(double value) {
    return QString::number(value, 'f', 3);
}
inline QString pt(double x, double y) {
    return num(x) + QLatin1Char(' ') + num(y);
}

// The same numbers on every run.
class Dice {
  public:
    explicit Dice(std::uint32_t seed) : state_(seed) {}
    // In [0, 1).
    double next() {
        state_ = state_ * 1664525U + 1013904223U;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1U << 24);
    }
    int below(int n) { return static_cast<int>(next() * n); }

  private:
    std::uint32_t state_;
};

// A path's data written in a glyph's units: a number after "x" is a
// distance from the left of the box, after "y" a height over the baseline,
// after "r" a length; (x, baseline) is where the box starts and `unit` the
// size of one unit.
inline QString inGlyphUnits(const char* data, double x, double baseline, double unit) {
    QString d;
    for (const QString& token : QString::fromLatin1(data).split(QLatin1Char(' '))) {
        const QChar kind = token.at(0);
        const double value = token.mid(1).toDouble();
        if (!d.isEmpty()) {
            d += QLatin1Char(' ');
        }
        if (kind == QLatin1Char('x')) {
            d += num(x + value * unit);
        } else if (kind == QLatin1Char('y')) {
            d += num(baseline - value * unit);
        } else if (kind == QLatin1Char('r')) {
            d += num(value * unit);
        } else {
            d += token;
        }
    }
    return d;
}

// The outline of a letter-like glyph `h` high whose box starts at (x, y):
// lines, arcs and cubics, some with a counter (a second contour inside).
inline QString glyph(int kind, double x, double y, double h) {
    static const char* const kGlyphs[] = {
        // o
        "M x0 y3 A r3 r3 0 1 0 x6 y3 A r3 r3 0 1 0 x0 y3 Z M x1.2 y3 A r1.8 r2.1 0 1 1 x4.8 y3 A "
        "r1.8 r2.1 0 1 1 x1.2 y3 Z",
        // l
        "M x1 y0 L x1 y9 A r0.8 r0.8 0 0 1 x2.6 y9 L x2.6 y0 Z",
        // n
        "M x0 y0 L x0 y6 L x1.2 y6 L x1.2 y5.2 C x2.2 y6.4 x5.7 y6.4 x5.7 y4.2 L x5.7 y0 L x4.5 "
        "y0 L x4.5 y3.8 C x4.5 y5.6 x1.2 y5.6 x1.2 y3.8 L x1.2 y0 Z",
        // s
        "M x5.6 y5.2 C x4.6 y6.4 x0.4 y6.4 x0.4 y4.6 C x0.4 y2.8 x4.8 y3.2 x4.8 y1.6 C x4.8 y0.6 "
        "x1.6 y0.4 x0.8 y1.4 L x-0.2 y0.8 C x1 y-0.6 x6 y-0.4 x6 y1.7 C x6 y3.8 x1.6 y3.2 x1.6 "
        "y4.6 C x1.6 y5.6 x4.2 y5.6 x4.8 y4.6 Z",
        // e
        "M x5.8 y1.2 A r3 r3 0 1 0 x6 y3 L x1.3 y3 L x1.4 y2.4 A r1.9 r1.9 0 0 1 x5 y1.4 Z M x1.4 "
        "y3.8 A r1.7 r1.7 0 0 0 x4.6 y3.8 Z",
        // v
        "M x0 y6 L x1.3 y6 L x3 y1.6 L x4.7 y6 L x6 y6 L x3.6 y0 L x2.4 y0 Z",
        // a
        "M x6 y6 A r3 r3 0 1 0 x6 y0.6 L x6.2 y0 L x6.4 y6 Z M x1.2 y3 A r1.8 r1.8 0 1 1 x4.8 y3 "
        "A r1.8 r1.8 0 1 1 x1.2 y3 Z",
        // t
        "M x1.2 y8.5 L x2.4 y8.5 L x2.4 y6.5 L x4.2 y6.5 L x4.2 y5.4 L x2.4 y5.4 L x2.4 y1.8 Q "
        "x2.4 y1 x3.8 y1 L x3.8 y0 Q x1.2 y0 x1.2 y2.6 L x1.2 y5.4 L x0 y5.4 L x0 y6.5 L x1.2 "
        "y6.5 Z",
    };
    return inGlyphUnits(kGlyphs[kind % 8], x, y + h, h / 10);
}

// A comb-like part of `teeth` rounded teeth on a base, `w` wide and `h`
// high, its top-left corner at (x, y).
inline QString comb(double x, double y, double w, double h, int teeth) {
    const double step = w / teeth;
    const double tooth = step * 0.55;
    QString d = QStringLiteral("M%1").arg(pt(x, y + h));
    for (int i = 0; i < teeth; ++i) {
        d +=
            QStringLiteral(" l0 %1 a%2 %2 0 0 1 %3 0 c%4 %5 %6 %7 0 %8 l%9 0")
                .arg(num(-(h * 0.75)), num(tooth / 2), num(tooth), num(tooth * 0.3), num(h * 0.3),
                     num(-tooth * 0.3), num(h * 0.5), num(h * 0.75 - tooth / 2), num(step - tooth));
    }
    return d + QStringLiteral(" l0 %1 l%2 0 z").arg(num(h * 0.25), num(-w));
}

// A star of `points` points around (cx, cy), a gear's blank.
inline QString star(double cx, double cy, double outer, double inner, int points) {
    QString d;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = M_PI * i / points;
        const double r = i % 2 == 0 ? outer : inner;
        d += (i == 0 ? QStringLiteral("M") : QStringLiteral(" L")) +
             pt(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return d + QStringLiteral(" Z");
}

inline QString pathElement(const QString& d) {
    return QStringLiteral("<path d=\"") + d + QStringLiteral("\"/>");
}
inline QString circleElement(double cx, double cy, double r) {
    return QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\"/>").arg(num(cx), num(cy), num(r));
}
inline QString rectElement(double x, double y, double w, double h, double r) {
    return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\"/>")
        .arg(num(x), num(y), num(w), num(h), num(r));
}

}  // namespace mixed

// A drawing of `count` paths that looks like a large SVG of a real project
// (a 5 MB file holds some 29 000 paths): panels of 80 by 60 mm, five to a
// row, rows added as the count grows, each framed (every other one by a
// second frame, turned a little, that overlaps its neighbours) and holding
// parts (combs, plates with holes, gears), a plate pierced by a grid of
// small holes, lines of letter-like glyphs under a title (some titles
// turned), and two long curves that cross the panel and its neighbours.
// Under the panels lie a wavy border around them all, a spiral and a
// meander of tens of thousands of points through them, and large ellipses
// each enclosing a few panels. The import reads `count` paths, one a
// contour.
inline QString makeSvgOfMixedDrawing(int count) {
    using namespace mixed;
    constexpr int kColumns = 5;
    constexpr double kPanelW = 80;
    constexpr double kPanelH = 60;
    constexpr double kLeft = 10;
    constexpr double kTop = 10;
    // A panel holds about 460 paths.
    const int panels = count / 440 + 1;
    const int rows = (panels + kColumns - 1) / kColumns;
    const double width = kColumns * kPanelW;
    const double height = rows * kPanelH;
    QString text = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000mm\" height=\"1000mm\" "
        "viewBox=\"0 0 1000 1000\">");
    // The import makes a shape of each contour: a glyph with a counter is
    // two.
    int paths = 0;
    const auto add = [&](const QString& element) {
        const int shapes = std::max<int>(1, element.count(QLatin1Char('M')));
        if (paths + shapes <= count) {
            text += element;
            paths += shapes;
        }
    };
    // The border, a zigzag of a millimetre along the edges.
    {
        QString d = QStringLiteral("M%1").arg(pt(kLeft - 4, kTop - 4));
        const auto edge = [&](double x0, double y0, double x1, double y1) {
            const double length = std::hypot(x1 - x0, y1 - y0);
            const int steps = static_cast<int>(length);
            for (int i = 1; i <= steps; ++i) {
                const double t = static_cast<double>(i) / steps;
                const double off = i % 2 == 0 ? 0 : 0.4;
                d += QStringLiteral(" L") + pt(x0 + (x1 - x0) * t + off * (y1 - y0) / length,
                                               y0 + (y1 - y0) * t + off * (x0 - x1) / length);
            }
        };
        const double r = kLeft + width + 4;
        const double bottom = kTop + height + 4;
        edge(kLeft - 4, kTop - 4, r, kTop - 4);
        edge(r, kTop - 4, r, bottom);
        edge(r, bottom, kLeft - 4, bottom);
        edge(kLeft - 4, bottom, kLeft - 4, kTop - 4);
        add(pathElement(d + QStringLiteral(" Z")));
    }
    // A spiral engraved over the first rows, a point every 0.7 mm.
    {
        const QPointF centre(kLeft + width / 2, kTop + std::min(height, 300.0) / 2);
        QString d = QStringLiteral("M") + pt(centre.x(), centre.y());
        for (double a = 0.5, r = 0;; a += 0.7 / std::max(r, 1.0)) {
            r = 0.6 * a;
            if (r > std::min(width, height) / 2 - 5) {
                break;
            }
            d += QStringLiteral(" L") +
                 pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        }
        add(pathElement(d));
    }
    // A meander that waves through every row of panels and back along the
    // left edge, a point every half millimetre.
    {
        QString d = QStringLiteral("M") + pt(kLeft, kTop + kPanelH / 2);
        for (int row = 0; row < rows; ++row) {
            const double y = kTop + row * kPanelH + kPanelH / 2;
            const bool right = row % 2 == 0;
            for (double t = 0; t <= width; t += 0.5) {
                const double x = right ? kLeft + t : kLeft + width - t;
                d += QStringLiteral(" L") + pt(x, y + 22 * std::sin(t / 9));
            }
        }
        d += QStringLiteral(" L") + pt(kLeft - 2, kTop + height) + QStringLiteral(" Z");
        add(pathElement(d));
    }
    // Ellipses each around a few panels.
    for (int panel = 0; panel < panels; panel += 7) {
        const double cx = kLeft + (panel % kColumns + 0.5) * kPanelW;
        const double cy = kTop + (panel / kColumns + 0.5) * kPanelH;
        add(QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"/>")
                .arg(num(cx + 40), num(cy + 30), num(95), num(70)));
    }
    Dice dice(7);
    for (int panel = 0; panel < panels && paths < count; ++panel) {
        const double px = kLeft + (panel % kColumns) * kPanelW;
        const double py = kTop + (panel / kColumns) * kPanelH;
        add(rectElement(px + 1, py + 1, kPanelW - 2, kPanelH - 2, 3));
        if (panel % 2 == 1) {
            add(QStringLiteral("<g transform=\"rotate(3 %1 %2)\">%3</g>")
                    .arg(num(px + 75), num(py + 50), rectElement(px + 40, py + 28, 70, 45, 2)));
        }
        // Parts, three rows of four cells of 12 by 10 mm.
        for (int cell = 0; cell < 12; ++cell) {
            const double x = px + 3 + (cell % 4) * 12;
            const double y = py + 3 + (cell / 4) * 10;
            switch ((cell + panel) % 3) {
                case 0:
                    add(pathElement(comb(x, y + 1, 10, 7, 5 + cell % 5)));
                    break;
                case 1:
                    add(rectElement(x, y + 1, 10, 8, 1.5));
                    add(circleElement(x + 2.5, y + 5, 1.2));
                    add(circleElement(x + 7.5, y + 5, 1.2));
                    break;
                default: {
                    const QString gear = pathElement(star(x + 5, y + 5, 4.6, 3.6, 12 + cell));
                    if (cell % 4 == 2) {
                        add(QStringLiteral("<g transform=\"rotate(%1 %2)\">%3</g>")
                                .arg(num(7.5 * cell), pt(x + 5, y + 5), gear));
                    } else {
                        add(gear);
                    }
                    add(circleElement(x + 5, y + 5, 1.5));
                }
            }
        }
        // A plate pierced by a grid of small holes.
        add(rectElement(px + 52, py + 3, 25, 30, 2));
        for (int hole = 0; hole < 30; ++hole) {
            add(circleElement(px + 55 + (hole % 5) * 4.6, py + 6 + (hole / 5) * 4.6, 0.8));
        }
        // A title, turned on every third panel, then lines of small glyphs
        // in words.
        {
            if (panel % 3 == 0) {
                text += QStringLiteral("<g transform=\"rotate(-4 %1)\">").arg(pt(px + 20, py + 37));
            }
            for (int i = 0; i < 12; ++i) {
                add(pathElement(glyph(dice.below(8), px + 4 + i * 2.8, py + 35, 4)));
            }
            if (panel % 3 == 0) {
                text += QStringLiteral("</g>");
            }
        }
        for (int line = 0; line < 6; ++line) {
            const double y = py + 41 + line * 2.9;
            double x = px + 4;
            while (x < px + kPanelW - 4) {
                const int letters = 2 + dice.below(8);
                for (int i = 0; i < letters && x < px + kPanelW - 4; ++i, x += 1.35) {
                    add(pathElement(glyph(dice.below(8), x, y, 2.1)));
                }
                x += 1.2;
            }
        }
        // Two curves that run across the panel into its neighbours.
        for (int curve = 0; curve < 2; ++curve) {
            const double y0 = py + 60 * dice.next();
            const double y1 = py + 60 * dice.next();
            add(pathElement(QStringLiteral("M%1 C%2 %3 %4")
                                .arg(pt(px - 30, y0), pt(px + 20, y0 - 40), pt(px + 60, y1 + 40),
                                     pt(px + 110, y1))));
        }
    }
    text += QStringLiteral("</svg>");
    return text;
}

}  // namespace quarv::bench
