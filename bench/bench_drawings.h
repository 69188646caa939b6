// Drawings made for the import benchmarks: a parts drawing in DXF and a
// drawing of paths, shapes and groups in SVG, of about a given size.

#pragma once

#include <QString>
#include <algorithm>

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
// lines, cubics and arcs: a comb of nine teeth, each a line up, an arc over
// its top and a cubic down, on a base. Each reads as a path of about 120
// points (its outline is about 85 mm long): what a drawing of many small,
// detailed parts looks like. They lie on a grid by their number, which
// starts over, shifted a little, once it is full.
inline QString makeSvgOfSmallClosedPaths(int count, int first = 0) {
    QString text = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000mm\" height=\"1000mm\" "
        "viewBox=\"0 0 1000 1000\">");
    constexpr int kColumns = 140;
    constexpr int kPerLayer = kColumns * kColumns;
    QString teeth;
    for (int tooth = 0; tooth < 9; ++tooth) {
        teeth += QStringLiteral("l0 -4 a0.15 0.15 0 0 1 0.3 0 c0.1 1.3 -0.1 2.7 0 4 l0.25 0 ");
    }
    for (int i = first; i < first + count; ++i) {
        const int cell = i % kPerLayer;
        const double shift = (i / kPerLayer) * 2.5;
        const double x = (cell % kColumns) * 7 + (i % 7) * 0.25 + shift;
        const double y = (cell / kColumns) * 7 + (i % 5) * 0.5 + shift + 4.5;
        text += QStringLiteral("<path d=\"M%1 %2 %3l0 1 l-4.95 0 z\"/>").arg(x).arg(y).arg(teeth);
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

}  // namespace quarv::bench
