/*
 * Turns plateaus into the JSON scene and embeds it in the page. Data runs downwards: each plateau
 * becomes a slab with its stock outline and shapes, each shape a set of thinned contours, each
 * contour a list of rounded points. The finished document is then encoded and put in place of the
 * page's token. Nothing is kept between calls, so the result depends on the arguments alone.
 */
#include "foam/foam_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quarv {
namespace {

double roundToThousandths(double value) {
    // std::round takes halves away from zero.
    return std::round(value * 1000.0) / 1000.0;
}

std::string colorText(std::uint32_t argb) {
    char text[8];
    // The mask drops alpha, so at most six digits are written and the text fits the eight bytes
    // with "#" and the terminator: 0xFFB01820 gives "#b01820".
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(argb & 0xFFFFFFu));
    return text;
}

Json pointList(const std::vector<QPointF>& points) {
    return jsonArrayOf(points, foamScenePoint);
}

}  // namespace

Json foamScenePoint(QPointF point) {
    return Json{{"x", roundToThousandths(point.x())}, {"y", roundToThousandths(point.y())}};
}

std::vector<QPointF> sampleFoamScenePoints(const std::vector<QPointF>& points) {
    const std::size_t n = points.size();
    const auto cap = static_cast<std::size_t>(kFoamSceneMaxContourPoints);
    if (n <= cap) {
        return points;
    }
    std::vector<QPointF> sampled;
    sampled.reserve(cap);
    // The stride exceeds 1 here, so no index repeats. With 1500 points it is 2.5 and the indices
    // run 0, 2, 5, 7 up to 1497: the first point is kept, the last need not be.
    const double stride = static_cast<double>(n) / static_cast<double>(cap);
    for (std::size_t i = 0; i < cap; ++i) {
        const auto index = static_cast<std::size_t>(std::floor(stride * static_cast<double>(i)));
        sampled.push_back(points[std::min(index, n - 1)]);
    }
    return sampled;
}

Json foamSceneShape(const ShapeItem& shape) {
    Json contours = Json::array();
    for (const PolylineContour& polyline : shape.outlinePolylines(1.0)) {
        // The cap counts contours already kept, so those skipped below for having fewer than two
        // points do not use it up.
        if (contours.size() >= static_cast<std::size_t>(kFoamSceneMaxShapeContours)) {
            break;
        }
        const std::vector<QPointF> points = sampleFoamScenePoints(polyline.points);
        if (points.size() < 2) {
            continue;
        }
        contours.push_back(Json{{"closed", polyline.closed}, {"points", pointList(points)}});
    }
    return Json{{"id", shape.id().toStdString()},
                {"name", shape.name.toStdString()},
                {"area", toString(shape.machining.area).toStdString()},
                {"depth", std::abs(shape.machining.depthMm)},
                {"contours", std::move(contours)}};
}

Json buildFoamScenePayload(const FoamStock& stock, const ShapeList& shapes, QSizeF workAreaMm,
                           double plateThicknessMm) {
    Json sceneShapes = Json::array();
    // Each pointer is dereferenced unchecked, so the list must hold no null shape.
    for (const ShapePtr& shape : shapes) {
        if (shape->type() != ShapeType::watermark) {
            sceneShapes.push_back(foamSceneShape(*shape));
        }
    }
    return Json{{"workArea", {{"width", workAreaMm.width()}, {"height", workAreaMm.height()}}},
                {"plateThickness", plateThicknessMm},
                {"stock",
                 {{"outline", pointList(stock.outline(workAreaMm))},
                  {"topColor", colorText(stock.topColor())},
                  {"coreColor", colorText(stock.coreColor())}}},
                {"shapes", std::move(sceneShapes)}};
}

Json buildPlateausFoamScenePayload(const PlateauList& plateaus) {
    Json list = Json::array();
    for (const PlateauPtr& plateau : plateaus) {
        Json slab = buildFoamScenePayload(plateau->stock.value_or(FoamStock()), plateau->shapes,
                                          plateau->size, plateau->thickness);
        slab["name"] = plateau->name.toStdString();
        // Outline and contours stay in slab-local millimetres; only this offset places the slab
        // among the others.
        slab["offset"] = foamScenePoint(plateau->offset);
        list.push_back(std::move(slab));
    }
    return Json{{"plateaus", std::move(list)}};
}

QByteArray placeFoamSceneInPage(const QByteArray& pageHtml, const Json& scene) {
    const std::string text = encodeJson(scene, false);
    // fromRawData borrows the bytes of `text` without copying them, so `text` must outlive the
    // toBase64 call, which returns an array of its own.
    const QByteArray base64 =
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())).toBase64();
    const QByteArray token(kFoamSceneToken);
    QByteArray page = pageHtml;
    const qsizetype at = page.indexOf(token);
    // A page without the token comes back unchanged.
    if (at >= 0) {
        page.replace(at, token.size(), base64);
    }
    return page;
}

}  // namespace quarv
