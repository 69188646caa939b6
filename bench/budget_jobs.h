// Large jobs users cut, and giant ones no machine could: what the planning
// budget must let through and what it must refuse, shared by its tests and
// its benchmark.

#pragma once

#include <QPointF>
#include <QString>
#include <cmath>
#include <memory>
#include <vector>

#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "shapes/shape_limits.h"
#include "shapes/text_item.h"

namespace quarv::bench {

struct BudgetJob {
    const char* name;
    ShapeList shapes;
    // The world point that becomes machine X0 Y0: the plateau's corner.
    QPointF originMm;
};

// A pocket cut in one pass of 3 mm with a tool of `toolMm`.
inline void setOnePassPocket(ShapeItem& shape, double toolMm,
                             PocketStrategy strategy = PocketStrategy::raster) {
    MachiningSettings& m = shape.machining;
    m.area = CutArea::pocket;
    m.toolDiameterMm = toolMm;
    m.depthMm = 3;
    m.passDepthMm = 3;
    m.pocketStrategy = strategy;
}

inline ShapePtr pocketRect(double widthMm, double heightMm, double toolMm,
                           PocketStrategy strategy = PocketStrategy::raster) {
    auto rect =
        std::make_shared<RectItem>(QStringLiteral("rect_0001"),
                                   QPointF(widthMm / 2 + 10, heightMm / 2 + 10), widthMm, heightMm);
    setOnePassPocket(*rect, toolMm, strategy);
    return rect;
}

// A plate pocketed around a grid of `holes` round holes of `holeRadiusMm`,
// the holes being the other members of its contour group, cut around.
inline ShapeList plateWithHoles(double widthMm, double heightMm, int holes, double toolMm,
                                double holeRadiusMm = 6,
                                PocketStrategy strategy = PocketStrategy::raster) {
    ShapePtr plate = pocketRect(widthMm, heightMm, toolMm, strategy);
    plate->contourGroupId = QStringLiteral("grp_1");
    ShapeList shapes{plate};
    const int perRow = static_cast<int>(std::lround(std::sqrt(holes)));
    for (int i = 0; i < holes; ++i) {
        const QPointF centre(10 + widthMm * (i % perRow + 1) / (perRow + 1),
                             10 + heightMm * (i / perRow + 1) / (perRow + 1));
        auto hole = std::make_shared<CircleItem>(
            QStringLiteral("circle_%1").arg(i + 2, 4, 10, QLatin1Char('0')), centre, holeRadiusMm);
        setOnePassPocket(*hole, toolMm);
        hole->machining.area = CutArea::contourOutside;
        hole->contourGroupId = QStringLiteral("grp_1");
        shapes.push_back(hole);
    }
    return shapes;
}

// A 1220 x 2440 mm sheet pocketed with a 2 mm tool around a grid of `holes`
// holes of 4 mm radius: a perforated sheet or a pegboard.
inline ShapeList perforatedSheet(int holes, PocketStrategy strategy) {
    return plateWithHoles(1220, 2440, holes, 2, 4, strategy);
}

inline ShapePtr pocketText(const QString& text, double heightMm, double toolMm,
                           PocketStrategy strategy) {
    auto word = std::make_shared<TextItem>(QStringLiteral("text_0001"),
                                           QPointF(1.5 * heightMm, 0.6 * heightMm), text, heightMm,
                                           TextVectorFont::robotoRegular);
    setOnePassPocket(*word, toolMm, strategy);
    return word;
}

// A V-carve of `text` with a 90 degree V-bit of `toolMm`, `depthMm` deep
// (as deep as the bit reaches at most) in passes of `passMm`.
inline ShapePtr vCarveText(const QString& text, double heightMm, double toolMm, double depthMm,
                           double passMm, PocketStrategy strategy = PocketStrategy::raster) {
    auto word = std::make_shared<TextItem>(QStringLiteral("text_0001"),
                                           QPointF(1.5 * heightMm, 0.6 * heightMm), text, heightMm,
                                           TextVectorFont::robotoRegular);
    MachiningSettings& m = word->machining;
    m.toolType = ToolType::vBit;
    m.area = CutArea::vCarve;
    m.toolDiameterMm = toolMm;
    m.vBitAngleDeg = 90;
    m.vBitTipDiameterMm = 0;
    m.depthMm = depthMm;
    m.passDepthMm = passMm;
    m.pocketStrategy = strategy;
    return word;
}

// Jobs users cut: each plans in well under ten seconds.
inline std::vector<BudgetJob> budgetJobsThatPlan() {
    auto circle =
        std::make_shared<CircleItem>(QStringLiteral("circle_0001"), QPointF(410, 410), 400);
    setOnePassPocket(*circle, 1);
    return {
        {"sheet_1220x2440_2mm", {pocketRect(1220, 2440, 2)}, QPointF(0, 5000)},
        {"plate_600x450_16_holes_3mm", plateWithHoles(600, 450, 16, 3), QPointF(0, 5000)},
        {"plate_1000x600_25_holes_6mm", plateWithHoles(1000, 600, 25, 6), QPointF(0, 5000)},
        {"square_1000_1mm_raster", {pocketRect(1000, 1000, 1)}, QPointF(0, 5000)},
        {"square_1000_1mm_continuous",
         {pocketRect(1000, 1000, 1, PocketStrategy::continuous)},
         QPointF(0, 5000)},
        {"square_1000_1mm_spiral",
         {pocketRect(1000, 1000, 1, PocketStrategy::spiralOut)},
         QPointF(0, 5000)},
        {"circle_800_1mm", {circle}, QPointF(0, 5000)},
        {"square_1000_half_mm_raster", {pocketRect(1000, 1000, 0.5)}, QPointF(0, 5000)},
        {"text_WWW_1m_3mm_raster",
         {pocketText(QStringLiteral("WWW"), 1000, 3, PocketStrategy::raster)},
         QPointF(0, 5000)},
        {"vcarve_text_MILL_150mm_6mm",
         {vCarveText(QStringLiteral("MILL"), 150, 6, 3, 1)},
         QPointF(0, 1000)},
        {"vcarve_text_WWW_1m_6mm_spiral",
         {vCarveText(QStringLiteral("WWW"), 1000, 6, 3, 1, PocketStrategy::spiralOut)},
         QPointF(0, 5000)},
    };
}

// The largest jobs of their kind the budget still accepts: each should
// plan and write within about half a minute. A WWW pocketed in spiral rings
// of 8.5 m, or a V-carve of it at 4 m, is refused before its work.
inline std::vector<BudgetJob> budgetJobsAtTheBound() {
    return {
        {"text_WWW_8m_3mm_spiral",
         {pocketText(QStringLiteral("WWW"), 8000, 3, PocketStrategy::spiralOut)},
         QPointF(0, 12000)},
        {"vcarve_text_WWW_3m_6mm_spiral",
         {vCarveText(QStringLiteral("WWW"), 3000, 6, 3, 1, PocketStrategy::spiralOut)},
         QPointF(0, 5000)},
    };
}

// Shapes whose planning would take minutes or gigabytes: each is refused.
inline std::vector<BudgetJob> budgetJobsRefused() {
    auto thin =
        std::make_shared<RectItem>(QStringLiteral("rect_0001"), QPointF(0, 0), 9'999'000, 0.2);
    setOnePassPocket(*thin, 0.1);
    // Squares of the 10 km bound, about the world origin.
    auto giant = std::make_shared<RectItem>(QStringLiteral("rect_0001"), QPointF(0, 0), 1e7, 1e7);
    setOnePassPocket(*giant, 6);
    auto roundedGiant =
        std::make_shared<RectItem>(QStringLiteral("rect_0001"), QPointF(0, 0), 1e7, 1e7, 5);
    setOnePassPocket(*roundedGiant, 0.1);
    // A pocket 1e8 mm wide and 100 mm high, brought back at the 10 km bound
    // as the project reader brings it, cut in 3 passes with a 6 mm tool.
    auto strip = std::make_shared<RectItem>(QStringLiteral("rect_0001"), QPointF(0, 300), 1e8, 100);
    setOnePassPocket(*strip, 6);
    strip->machining.depthMm = 9;
    clampShapeToLimits(*strip);
    return {
        {"text_WWW_10m_3mm_spiral",
         {pocketText(QStringLiteral("WWW"), 10000, 3, PocketStrategy::spiralOut)},
         QPointF(0, 12000)},
        {"square_9km_tenth_mm", {pocketRect(9e6, 9e6, 0.1)}, QPointF(0, 0)},
        // A height of 100000 typed for 1000.
        {"square_100m_tenth_mm", {pocketRect(1e5, 1e5, 0.1)}, QPointF(0, 0)},
        // A square of 1e8 mm read back at the 10 km bound, with the default
        // tool; the same with rounded corners and a 0.1 mm tool, whose
        // outline is too long to be sampled.
        {"square_10km_6mm", {giant}, QPointF(0, 0)},
        {"rounded_square_10km_tenth_mm", {roundedGiant}, QPointF(0, 0)},
        {"strip_9999m_tenth_mm", {thin}, QPointF(0, 0)},
        {"strip_read_back_at_10km_6mm_3_passes", {strip}, QPointF(0, 0)},
        // A two-gigabyte program: a thousand passes of a 100 mm V-bit.
        {"vcarve_text_WWW_2m_1000_passes",
         {vCarveText(QStringLiteral("WWW"), 2000, 100, 50, 0.05)},
         QPointF(0, 5000)},
    };
}

}  // namespace quarv::bench
