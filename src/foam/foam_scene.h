#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <vector>

#include "foam/foam_plateau.h"
#include "foam/foam_stock.h"
#include "shapes/shape_item.h"
#include "utils/json_text.h"

namespace quarv {

// The foam scene: the document the 3D foam page draws. Plateaus become slabs
// (outline, thickness, two colours) and their shapes pockets (contours and a
// depth). Keys keep the order written here; points are {"x", "y"} rounded to
// three decimals, lengths in millimetres, y down as in the editor.

// Caps that keep the scene small enough for the web view.
constexpr int kFoamSceneMaxContourPoints = 600;
constexpr int kFoamSceneMaxShapeContours = 48;

// The page holds this token once; the scene replaces it as Base64 text.
inline constexpr char kFoamSceneToken[] = "__QUARV_SCENE_BASE64__";

// A point as written in the scene, each coordinate rounded to three decimals
// with halves away from zero.
Json foamScenePoint(QPointF point);

// At most `kFoamSceneMaxContourPoints` of the points: all of them when few
// enough, else that many taken at evenly spread indices (floor(n / 600 × i)).
std::vector<QPointF> sampleFoamScenePoints(const std::vector<QPointF>& points);

// The scene object of one shape: id, name, cut area, depth (its absolute
// value) and at most 48 contours of at least two points.
Json foamSceneShape(const ShapeItem& shape);

// One slab without its name and offset: work area, thickness, stock and every
// shape but watermarks.
Json buildFoamScenePayload(const FoamStock& stock, const ShapeList& shapes, QSizeF workAreaMm,
                           double plateThicknessMm);

// The whole scene: {"plateaus": [...]}, in the order given. A plateau without
// stock is shown as a rectangle with the default colours.
Json buildPlateausFoamScenePayload(const PlateauList& plateaus);

// The page text with the first token replaced by the scene's compact JSON
// text in UTF-8 and Base64 (standard alphabet, padded); later tokens stay.
QByteArray placeFoamSceneInPage(const QByteArray& pageHtml, const Json& scene);

}  // namespace quarv
