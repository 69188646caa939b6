/*
 * Checks shapes and their machining settings against fixed ranges, and names the value that is
 * out, drops the shape or pulls the value back in. The table in `machiningLimits` drives both the
 * check and the clamp, so the two agree on ranges, keys and order. A shape is handled as position,
 * angle, outline, label offsets, then settings: position and angle decide where the outline lies,
 * and moving the outline carries the contour tabs along. Other functions shorten a move, a partial
 * step or a dragged point, and `vbit_rule` ties a tip to its cutter's diameter.
 */
#include "shapes/shape_limits.h"

#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/shape_item.h"
#include "shapes/text_item.h"
#include "shapes/watermark_item.h"
#include "utils/import_limits.h"
#include "utils/math.h"

namespace quarv {
namespace {

// The member pointer lets one table serve both to read a value for the check and to write it for
// the clamp. A row that leaves `min` at 0 has no floor.
struct MachiningLimit {
    const char* key;
    double MachiningSettings::*member;
    double max;
    // The least value above zero (see kMinToolDiameterMm).
    double min = 0;
};

// Every number of the settings, as the project file names it. Values are
// held by magnitude: a negative rate or depth is no cut (the export leaves
// such a shape out), not a fault.
const std::array<MachiningLimit, 15>& machiningLimits() {
    using namespace shape_limits;
    constexpr double kLength = import_limits::kMaxCoordinateMm;
    // Keys are reported in the order of the rows, so reordering changes which of two values beyond
    // their range is named first. The array size has to match the rows: a spare element would hold
    // a null key and a null member pointer.
    static const std::array<MachiningLimit, 15> limits{{
        {"toolDiameterMm", &MachiningSettings::toolDiameterMm, kMaxToolDiameterMm,
         kMinToolDiameterMm},
        {"vBitAngleDeg", &MachiningSettings::vBitAngleDeg, kMaxVBitAngleDeg},
        {"vBitTipDiameterMm", &MachiningSettings::vBitTipDiameterMm, kMaxToolDiameterMm},
        {"toolOverlapPercent", &MachiningSettings::toolOverlapPercent, kMaxOverlapPercent},
        {"depthMm", &MachiningSettings::depthMm, kMaxDepthMm},
        {"passDepthMm", &MachiningSettings::passDepthMm, kMaxPassDepthMm},
        {"spindleRpm", &MachiningSettings::spindleRpm, kMaxSpindleRpm, kMinSpindleRpm},
        {"laserPowerPercent", &MachiningSettings::laserPowerPercent, kMaxPercent},
        {"feedRateMmMin", &MachiningSettings::feedRateMmMin, kMaxRateMmMin, kMinRateMmMin},
        {"plungeRateMmMin", &MachiningSettings::plungeRateMmMin, kMaxRateMmMin, kMinRateMmMin},
        {"stockAllowanceMm", &MachiningSettings::stockAllowanceMm, kLength},
        {"contourAllowanceMm", &MachiningSettings::contourAllowanceMm, kLength},
        {"pocketFinishRadialMm", &MachiningSettings::pocketFinishRadialMm, kLength},
        {"contourTabWidthMm", &MachiningSettings::contourTabWidthMm, kLength},
        {"contourTabLiftMm", &MachiningSettings::contourTabLiftMm, kLength},
    }};
    return limits;
}

// Zero and negative values pass the floor. For the tool diameter (0.01 to 10000), 0 and -5 are
// within, 0.004 and 10001 are not.
bool within(double value, const MachiningLimit& limit) {
    return std::isfinite(value) && std::abs(value) <= limit.max &&
           !(value > 0 && value < limit.min);
}

bool isSaneRect(const QRectF& rect) {
    return import_limits::isSanePoint(rect.topLeft()) &&
           import_limits::isSanePoint(rect.bottomRight());
}

// An infinite coordinate goes to 0 like NaN, not to the bound on its side. The finite test is
// needed because std::clamp hands NaN back unchanged.
QPointF clampPoint(QPointF point) {
    const auto clamp = [](double value) {
        constexpr double kMax = import_limits::kMaxCoordinateMm;
        return std::isfinite(value) ? std::clamp(value, -kMax, kMax) : 0.0;
    };
    return QPointF(clamp(point.x()), clamp(point.y()));
}

// Scales the outline about the shape's position by `sx` and `sy` along its
// own axes; round parts (a circle, a corner radius, a text) by the smaller.
void scaleOutline(ShapeItem& shape, double sx, double sy) {
    const double s = std::min(sx, sy);
    switch (shape.type()) {
        case ShapeType::rect: {
            auto& rect = static_cast<RectItem&>(shape);
            rect.widthMm *= sx;
            rect.heightMm *= sy;
            rect.cornerRadiusMm *= s;
            break;
        }
        case ShapeType::circle:
            static_cast<CircleItem&>(shape).radiusMm *= s;
            break;
        case ShapeType::line: {
            auto& line = static_cast<LineItem&>(shape);
            // Both ends are copied out before either is set, so the second is scaled from its old
            // local place. The length lock is lifted meanwhile, as the new length differs from the
            // locked one, then restored.
            const bool locked = line.lengthLocked;
            line.lengthLocked = false;
            const std::vector<QPointF> local = line.localPoints();
            for (int i = 0; i < 2; ++i) {
                const QPointF p = local[static_cast<std::size_t>(i)];
                line.setWorldPoint(i, line.localToWorld(QPointF(p.x() * sx, p.y() * sy)));
            }
            line.lengthLocked = locked;
            break;
        }
        case ShapeType::path: {
            auto& path = static_cast<PathItem&>(shape);
            path.scaleX *= sx;
            path.scaleY *= sy;
            break;
        }
        case ShapeType::text: {
            auto& text = static_cast<TextItem&>(shape);
            text.updateHeight(text.heightMm * s);
            break;
        }
        case ShapeType::watermark: {
            auto& watermark = static_cast<WatermarkItem&>(shape);
            watermark.widthMm *= sx;
            watermark.heightMm *= sy;
            break;
        }
    }
}

// The factor that brings `extent` within `span`: 1 when it is, 0 when it is
// no finite number.
double fitFactor(double extent, double span) {
    // NaN fails this comparison and so ends at 0 like an infinite extent. An extent of 400 in a
    // span of 100 gives 0.25.
    if (extent <= span) {
        return 1;
    }
    return std::isfinite(extent) ? span / extent : 0;
}

// Brings the outline into the coordinate bound: scaled down to it along the
// shape's axes, then as a whole for a turned shape, then moved into it.
// Returns whether it was scaled and whether it was moved.
std::pair<bool, bool> fitOutline(ShapeItem& shape) {
    constexpr double kMax = import_limits::kMaxCoordinateMm;
    // A hair inside the bound, so that rounding never takes it past.
    constexpr double kSpan = 2 * kMax * (1 - 1e-9);
    bool scaled = false;
    const QRectF local = shape.localBounds();
    const double sx = fitFactor(local.width(), kSpan);
    const double sy = fitFactor(local.height(), kSpan);
    if (sx < 1 || sy < 1) {
        scaleOutline(shape, sx, sy);
        scaled = true;
    }
    // A turn can widen an outline that fits along its own axes: a square of side kSpan turned by
    // 45 degrees spans about 1.414 kSpan, so it is scaled by about 0.707, alike on both axes.
    QRectF bounds = shape.worldBounds();
    const double s = std::min(fitFactor(bounds.width(), kSpan), fitFactor(bounds.height(), kSpan));
    if (s < 1) {
        scaleOutline(shape, s, s);
        scaled = true;
        bounds = shape.worldBounds();
    }
    // A low edge 5 below -kMax gives +5, a high edge 5 above kMax gives -5. With an extent no
    // larger than kSpan, at most one of the two edges is out.
    const auto shift = [](double low, double high) {
        return low < -kMax ? -kMax - low : (high > kMax ? kMax - high : 0.0);
    };
    const QPointF delta(shift(bounds.left(), bounds.right()), shift(bounds.top(), bounds.bottom()));
    const bool moved =
        delta != QPointF(0, 0) && std::isfinite(delta.x()) && std::isfinite(delta.y());
    if (moved) {
        shape.translate(delta);
    }
    // An outline far from its own position (a hand-made path) cannot move
    // in without its position leaving the bound: it shrinks towards the
    // position instead.
    if (!import_limits::isSanePoint(shape.position) || !isSaneRect(shape.worldBounds())) {
        // The move is taken back first, so that the shape shrinks about the position it came with,
        // clamped, and not about a shifted one.
        if (moved) {
            shape.translate(-delta);
        }
        shape.position = clampPoint(shape.position);
        const QRectF b = shape.worldBounds();
        const QPointF at = shape.position;
        double factor = 1;
        // `reach` is how far the outline extends from the position on one side, `free` the
        // distance to the bound there. Scaling about the position shrinks the four reaches alike,
        // so the tightest side decides: a reach of 100 with 40 free gives 0.4. The negated test
        // also catches NaN, which gives 0.
        const auto room = [&factor](double reach, double free) {
            if (!(reach <= free)) {
                factor = std::min(factor, std::isfinite(reach) ? free / reach : 0.0);
            }
        };
        room(b.right() - at.x(), kMax - at.x());
        room(at.x() - b.left(), at.x() + kMax);
        room(b.bottom() - at.y(), kMax - at.y());
        room(at.y() - b.top(), at.y() + kMax);
        factor *= 1 - 1e-9;
        scaleOutline(shape, factor, factor);
        return {true, false};
    }
    return {scaled, moved};
}

// Whether two outlines' bounds are the same but for the rounding of a turn.
bool sameBounds(const QRectF& a, const QRectF& b) {
    // The tolerance is a millionth of the larger magnitude, and 1e-6 at the least: 2000 and
    // 2000.001 count as the same, 0 and 0.00001 do not. A NaN edge matches nothing.
    const auto near = [](double x, double y) {
        return std::abs(x - y) <= 1e-6 * std::max(1.0, std::max(std::abs(x), std::abs(y)));
    };
    return near(a.left(), b.left()) && near(a.top(), b.top()) && near(a.right(), b.right()) &&
           near(a.bottom(), b.bottom());
}

// What is left of the bound where a moved coordinate stops: a hair inside,
// so that the outline computed again from the moved shape does not pass the
// bound by a rounding.
constexpr double kEdgeSlackMm = 1e-6;

// Starts inside out, so the first finite point sets all four edges. A NaN coordinate changes
// nothing, because std::min and std::max keep their first argument when the comparison fails.
struct Extent {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void add(QPointF p) {
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
    }
};

// The part of `step` along one axis that keeps [low, high] within the bound,
// or that at least takes it no further out.
double axisStepWithinLimits(double step, double low, double high) {
    // Without finite edges there is nothing to measure against, so the step passes as it is; a NaN
    // step between finite edges becomes 0.
    if (!std::isfinite(low) || !std::isfinite(high) || std::isnan(step)) {
        return std::isfinite(low) && std::isfinite(high) ? 0 : step;
    }
    const double bound = import_limits::kMaxCoordinateMm - kEdgeSlackMm;
    // Zero lies between `least` and `most` even for an outline already out, so the clamp has a
    // valid range. Were the bound 100, edges at -20 and 95 would cut a step of 30 to 5; with the
    // upper edge at 120, the step could run from -80 to 0.
    const double least = std::min(0.0, -bound - low);
    const double most = std::max(0.0, bound - high);
    return std::clamp(step, least, most);
}

}  // namespace

std::optional<QString> machiningValueBeyondLimits(const MachiningSettings& settings) {
    for (const MachiningLimit& limit : machiningLimits()) {
        if (!within(settings.*limit.member, limit)) {
            return QString::fromLatin1(limit.key);
        }
    }
    for (const QPointF& tab : settings.contourTabsMm) {
        if (!import_limits::isSanePoint(tab)) {
            return QStringLiteral("contourTabsMm");
        }
    }
    return std::nullopt;
}

std::optional<QString> shapeValueBeyondLimits(const ShapeItem& shape) {
    if (!import_limits::isSanePoint(shape.position)) {
        return QStringLiteral("position");
    }
    if (!std::isfinite(shape.rotationDeg)) {
        return QStringLiteral("rotationDeg");
    }
    if (!isSaneRect(shape.worldBounds())) {
        return QStringLiteral("size");
    }
    if (!import_limits::isSanePoint(shape.nameLabelOffsetMm)) {
        return QStringLiteral("nameLabelOffsetMm");
    }
    if (!import_limits::isSanePoint(shape.depthLabelOffsetMm)) {
        return QStringLiteral("depthLabelOffsetMm");
    }
    return machiningValueBeyondLimits(shape.machining);
}

QStringList takeShapesBeyondLimits(std::vector<std::shared_ptr<ShapeItem>>& shapes,
                                   const Translate& tr) {
    QStringList named;
    // The predicate also gathers the names, while the list still holds the shape. Pointers are
    // dereferenced unchecked, so none may be null.
    std::erase_if(shapes, [&](const std::shared_ptr<ShapeItem>& shape) {
        const std::optional<QString> key = shapeValueBeyondLimits(*shape);
        if (key) {
            named.push_back(shapeBeyondLimitsName(*shape, *key, tr));
        }
        return key.has_value();
    });
    return named;
}

QPointF translationWithinLimits(const std::vector<const ShapeItem*>& shapes, QPointF step) {
    // One extent for the whole group gives one common step, so the shapes keep their places
    // relative to each other. The position is added as well, since it can lie outside the outline.
    Extent extent;
    for (const ShapeItem* shape : shapes) {
        const QRectF bounds = shape->worldBounds();
        extent.add(bounds.topLeft());
        extent.add(bounds.bottomRight());
        extent.add(shape->position);
        for (const QPointF& tab : shape->machining.contourTabsMm) {
            extent.add(tab);
        }
    }
    if (shapes.empty()) {
        return step;
    }
    return QPointF(axisStepWithinLimits(step.x(), extent.minX, extent.maxX),
                   axisStepWithinLimits(step.y(), extent.minY, extent.maxY));
}

double partWithinLimits(const std::function<bool(double part)>& staysWithin) {
    constexpr int kHalvings = 30;
    // 0 is assumed accepted and 1 refused; neither is tried. With parts up to 0.3 accepted, the
    // tries go 0.5 no, 0.25 yes, 0.375 no. The test must refuse all parts larger than one it
    // refuses. If it accepts everything, the result is 1 - 2^-30, so a caller that wants the full
    // step has to try it first.
    double within = 0;
    double beyond = 1;
    for (int i = 0; i < kHalvings; ++i) {
        const double middle = (within + beyond) / 2;
        (staysWithin(middle) ? within : beyond) = middle;
    }
    return within;
}

QPointF pointWithinLimits(QPointF point) {
    // Unlike `clampPoint`, this stops short of the bound by the slack, lets NaN through and takes
    // an infinite coordinate to the edge on its side.
    const double bound = import_limits::kMaxCoordinateMm - kEdgeSlackMm;
    const auto within = [bound](double v) {
        return std::isnan(v) ? v : std::clamp(v, -bound, bound);
    };
    return QPointF(within(point.x()), within(point.y()));
}

bool isShapePlaceWithinLimits(const ShapeItem& shape) {
    return !shapePlaceBeyondLimits(shape);
}

std::optional<QString> shapePlaceBeyondLimits(const ShapeItem& shape) {
    const std::optional<QString> key = shapeValueBeyondLimits(shape);
    if (!key) {
        return std::nullopt;
    }
    // Machining values are checked after the places, so a key from the table shows that position,
    // angle, outline and label offsets have passed. The tabs are still open: the check stopped
    // before reaching them.
    const bool machiningValue =
        std::any_of(machiningLimits().begin(), machiningLimits().end(),
                    [&](const MachiningLimit& limit) { return *key == QLatin1String(limit.key); });
    if (!machiningValue) {
        return key;
    }
    // Beyond in a machining value: its places count once more, tabs
    // included.
    const bool tabsWithin =
        std::all_of(shape.machining.contourTabsMm.begin(), shape.machining.contourTabsMm.end(),
                    [](QPointF tab) { return import_limits::isSanePoint(tab); });
    return tabsWithin ? std::nullopt : std::optional<QString>(QStringLiteral("contourTabsMm"));
}

QString shapeBeyondLimitsName(const ShapeItem& shape, const QString& key, const Translate& tr) {
    const QString name = shape.name.trimmed();
    return (name.isEmpty() ? shape.id() : name) + QStringLiteral(" (") + valueLabel(key, tr) +
           QLatin1Char(')');
}

QString valueBeyondLimitsMessage(const ShapeItem& shape, const QString& key) {
    const QString name = shape.name.trimmed();
    return (name.isEmpty() ? shape.id() : name) + QStringLiteral(" : Valeur hors limites (") +
           valueLabel(key).french + QStringLiteral(").");
}

namespace vbit_rule {

bool isAngleWithin(double angleDeg) {
    return angleDeg >= kMinAngleDeg && angleDeg <= kMaxAngleDeg;
}

bool isTipWithin(double tipMm, double diameterMm) {
    return tipMm >= 0 && diameterMm > tipMm + kTipClearanceMm;
}

// For 6, (6 - 0.01) * 100 is 599; less 1e-6 and rounded up it is 599 again, and one less gives
// 5.98. Without the 1e-6, a product a hair above 599 would round up to 600 and give 5.99, which
// leaves no more than the clearance.
double maxTipMm(double diameterMm) {
    if (!std::isfinite(diameterMm)) {
        return 0;
    }
    // The hundredths strictly below the diameter less the clearance.
    const double below = std::ceil((diameterMm - kTipClearanceMm) * 100 - 1e-6) - 1;
    return std::max(0.0, below / 100);
}

double minDiameterMm(double tipMm) {
    const double tip = std::isfinite(tipMm) ? std::max(0.0, tipMm) : 0.0;
    // The mirror of `maxTipMm`: a tip of 5.98 gives 599, plus one 600, so 6. Here the 1e-6 keeps a
    // product a hair below 599 from dropping to 598.
    return (std::floor((tip + kTipClearanceMm) * 100 + 1e-6) + 1) / 100;
}

double heldAngleDeg(double angleDeg) {
    return std::isfinite(angleDeg) ? std::clamp(angleDeg, kMinAngleDeg, kMaxAngleDeg) : 90.0;
}

double heldTipMm(double tipMm, double diameterMm) {
    if (!std::isfinite(tipMm) || tipMm < 0) {
        return 0;
    }
    // A tip that fits is kept even between hundredths: 5.985 on a 6 mm cutter stays, though
    // `maxTipMm` gives 5.98. A tip of 7 there becomes 5.98.
    return isTipWithin(tipMm, diameterMm) ? tipMm : std::min(tipMm, maxTipMm(diameterMm));
}

std::vector<QString> holdToRule(MachiningSettings& settings) {
    std::vector<QString> changed;
    if (settings.toolType != ToolType::vBit) {
        return changed;
    }
    const double angle = heldAngleDeg(settings.vBitAngleDeg);
    if (!(angle == settings.vBitAngleDeg)) {
        settings.vBitAngleDeg = angle;
        changed.push_back(QStringLiteral("vBitAngleDeg"));
    }
    // Measured against the tool diameter as it stands, so that one has to be brought into its
    // range beforehand.
    const double tip = heldTipMm(settings.vBitTipDiameterMm, settings.toolDiameterMm);
    if (!(tip == settings.vBitTipDiameterMm)) {
        settings.vBitTipDiameterMm = tip;
        changed.push_back(QStringLiteral("vBitTipDiameterMm"));
    }
    return changed;
}

}  // namespace vbit_rule

std::vector<QString> clampMachiningToLimits(MachiningSettings& settings) {
    static const MachiningSettings defaults;
    std::vector<QString> changed;
    for (const MachiningLimit& limit : machiningLimits()) {
        double& value = settings.*limit.member;
        if (within(value, limit)) {
            continue;
        }
        // A value that is not finite has no nearest bound, hence the default. Once the ceiling is
        // ruled out, the floor is the one test left to have failed, so the last branch needs no
        // sign: a feed rate of -400000 becomes -300000, a diameter of 0.004 becomes 0.01.
        if (!std::isfinite(value)) {
            value = defaults.*limit.member;
        } else if (std::abs(value) > limit.max) {
            value = std::copysign(limit.max, value);
        } else {
            value = limit.min;
        }
        changed.push_back(QString::fromLatin1(limit.key));
    }
    bool tabsChanged = false;
    for (QPointF& tab : settings.contourTabsMm) {
        if (!import_limits::isSanePoint(tab)) {
            tab = clampPoint(tab);
            tabsChanged = true;
        }
    }
    if (tabsChanged) {
        changed.push_back(QStringLiteral("contourTabsMm"));
    }
    // Comes after the table, which has settled the diameter. A V-bit angle of 250 is cut to 180 by
    // the table and to 170 here, and its key is listed once.
    for (QString& key : vbit_rule::holdToRule(settings)) {
        if (std::find(changed.begin(), changed.end(), key) == changed.end()) {
            changed.push_back(std::move(key));
        }
    }
    return changed;
}

std::vector<QString> clampShapeToLimits(ShapeItem& shape) {
    std::vector<QString> changed;
    // "position" can come up twice: for the position itself and again when the outline is moved
    // in.
    const auto note = [&changed](const QString& key) {
        if (std::find(changed.begin(), changed.end(), key) == changed.end()) {
            changed.push_back(key);
        }
    };
    if (!import_limits::isSanePoint(shape.position)) {
        // Tabs go along; the place itself is set, not summed: 1e308 moved
        // back by as much would round to 0.
        const QPointF clamped = clampPoint(shape.position);
        shape.translate(clamped - shape.position);
        shape.position = clamped;
        note(QStringLiteral("position"));
    }
    if (!std::isfinite(shape.rotationDeg)) {
        shape.rotationDeg = 0;
        note(QStringLiteral("rotationDeg"));
    } else if (!(shape.rotationDeg >= 0 && shape.rotationDeg < 360)) {
        // Brought into [0, 360) as a turn keeps it. A huge angle has no
        // look of its own (turned to radians it overflows, or keeps no
        // digit of its fraction of a turn): it is named when the outline
        // moves; a plain -30 becomes 330 unseen.
        const QRectF before = shape.worldBounds();
        shape.rotationDeg = normalizeDegrees(shape.rotationDeg);
        if (!sameBounds(before, shape.worldBounds())) {
            note(QStringLiteral("rotationDeg"));
        }
    }
    if (!isSaneRect(shape.worldBounds())) {
        const auto [scaled, moved] = fitOutline(shape);
        if (scaled) {
            note(QStringLiteral("size"));
        }
        if (moved) {
            note(QStringLiteral("position"));
        }
    }
    if (!import_limits::isSanePoint(shape.nameLabelOffsetMm)) {
        shape.nameLabelOffsetMm = clampPoint(shape.nameLabelOffsetMm);
        note(QStringLiteral("nameLabelOffsetMm"));
    }
    if (!import_limits::isSanePoint(shape.depthLabelOffsetMm)) {
        shape.depthLabelOffsetMm = clampPoint(shape.depthLabelOffsetMm);
        note(QStringLiteral("depthLabelOffsetMm"));
    }
    // Comes last, because moving the shape takes its tabs along and may carry some past the bound.
    for (const QString& key : clampMachiningToLimits(shape.machining)) {
        note(key);
    }
    return changed;
}

}  // namespace quarv
