#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shapes/machining_settings.h"
#include "utils/value_labels.h"

namespace quarv {

class ShapeItem;

// What a machine can be asked to do. A position, size or feed beyond these
// is no design but a fault (a damaged file, a slip of the keyboard), and a
// program written from it would be garbage: the project reader brings it to
// its bound and says so, the inspector does not take it and the export names
// the shape instead of writing it. Places and sizes are held to the bound of
// the drawing readers (`import_limits::kMaxCoordinateMm`); tool values to the
// ranges of the tool library's fields.
namespace shape_limits {

constexpr double kMaxToolDiameterMm = 10000;
constexpr double kMaxSpindleRpm = 300000;
// Feed and plunge rates.
constexpr double kMaxRateMmMin = 300000;
constexpr double kMaxPassDepthMm = 1000;
// The smallest cutting value the tool fields take. A value of zero or below
// asks for no cut (the export leaves such a shape out); one above zero but
// below these would be written as a tool of "0.00mm" or a feed of "F0". (A
// pass depth has no such floor: a tiny one makes too many passes, and the
// export skips that shape and says so.)
constexpr double kMinToolDiameterMm = 0.01;
constexpr double kMinSpindleRpm = 1;
constexpr double kMinRateMmMin = 1;
// The pass depth the tool fields take, the inspector's included; a shape
// read from a file is not held to it.
constexpr double kMinPassDepthMm = 0.01;
// A cut no deeper than the thickest plate.
constexpr double kMaxDepthMm = 10000;
constexpr double kMaxVBitAngleDeg = 180;
constexpr double kMaxPercent = 100;
// Beyond it the passes no longer advance.
constexpr double kMaxOverlapPercent = 95;

}  // namespace shape_limits

// The one rule of a V-bit, kept on every road: the tool editor and the
// inspector take nothing else, the readers of the preferences and of project
// files hold a V-bit to it and name what they changed, and the V-carve
// planner refuses anything else. An included angle of 5 .. 170 degrees; a
// flat tip of 0 or more whose cutter is wider than it by more than 0.01 mm.
namespace vbit_rule {

constexpr double kMinAngleDeg = 5;
constexpr double kMaxAngleDeg = 170;
// How much wider than its tip a cutter must be.
constexpr double kTipClearanceMm = 0.01;

bool isAngleWithin(double angleDeg);
bool isTipWithin(double tipMm, double diameterMm);
// The largest tip a cutter of `diameterMm` takes, to the hundredth that the
// fields show: 5.98 for a 6 mm cutter; 0 when none does.
double maxTipMm(double diameterMm);
// The smallest cutter, to the hundredth, that a tip of `tipMm` fits: 6 for
// 5.98, 0.02 for a sharp tip.
double minDiameterMm(double tipMm);
// The value brought within the rule: an angle into 5 .. 170 (90 when it is
// no finite number), a tip into 0 .. `maxTipMm` (0 when no finite number).
double heldAngleDeg(double angleDeg);
double heldTipMm(double tipMm, double diameterMm);
// Holds the angle and tip of `settings` of a V-bit tool to the rule (other
// tools keep theirs) and gives the project keys of the values changed.
std::vector<QString> holdToRule(MachiningSettings& settings);

}  // namespace vbit_rule

// The project key of the first machining value that is not a finite number
// within its range ("feedRateMmMin"), or none. A value above zero is also
// held to its field's minimum (`kMinToolDiameterMm` ...).
std::optional<QString> machiningValueBeyondLimits(const MachiningSettings& settings);
// The same for a shape: "position", "rotationDeg", "size" (its outline's
// bounds), the label offsets, then its machining values.
std::optional<QString> shapeValueBeyondLimits(const ShapeItem& shape);

// "<name> : Valeur hors limites (<label>)." (the id when the name is blank;
// the French label of the value, see `valueLabel`).
QString valueBeyondLimitsMessage(const ShapeItem& shape, const QString& key);

// Brings every value of `settings` beyond its range to the bound it passed
// (its sign kept, a value that is not a finite number to the default) and
// returns the keys of the values changed, in the order of
// `machiningValueBeyondLimits`; then holds a V-bit to its rule
// (`vbit_rule::holdToRule`).
std::vector<QString> clampMachiningToLimits(MachiningSettings& settings);
// The same for a whole shape, after which `shapeValueBeyondLimits` finds
// nothing: its place is brought into the coordinate bound ("position"), its
// angle into [0, 360) ("rotationDeg" when that changes its outline), an
// outline larger than the bound is scaled down to it ("size") and moved
// into it ("position"), then the label offsets and the machining values.
std::vector<QString> clampShapeToLimits(ShapeItem& shape);
// Takes out of `shapes` every shape that holds a value beyond its bound and
// names each one, in order, with the value's label in the language `tr`
// chooses: "rect_0003 (Taille)" (the id when the name is blank).
QStringList takeShapesBeyondLimits(std::vector<std::shared_ptr<ShapeItem>>& shapes,
                                   const Translate& tr = {});

// How far shapes can move by `step` while every place they hold (outline,
// position, label offsets, contour tabs) stays within the coordinate bound:
// the step with each coordinate shortened to what fits. A shape already
// beyond may still move back, never further out.
QPointF translationWithinLimits(const std::vector<const ShapeItem*>& shapes, QPointF step);
// The largest part (0 to 1) of a step that `staysWithin` accepts, found by
// halving: where a resize or a turn that would carry a shape past the bound
// stops, within a billionth of the step. A step of 0 stays within.
double partWithinLimits(const std::function<bool(double part)>& staysWithin);
// The point with each coordinate brought within the bound: where a dragged
// point or label stops.
QPointF pointWithinLimits(QPointF point);
// Whether the shape's places lie within the bound: its position, angle,
// outline, label offsets and contour tabs (its machining values aside).
bool isShapePlaceWithinLimits(const ShapeItem& shape);
// The key of the first of those places beyond the bound, in the order of
// `shapeValueBeyondLimits` and "contourTabsMm" last, or none.
std::optional<QString> shapePlaceBeyondLimits(const ShapeItem& shape);
// How a refusal names a shape and the value it would take beyond the bound,
// the value by its label in the language `tr` chooses: "rect_0003 (Taille)"
// / "rect_0003 (Size)" (the id when the name is blank).
QString shapeBeyondLimitsName(const ShapeItem& shape, const QString& key, const Translate& tr = {});

}  // namespace quarv
