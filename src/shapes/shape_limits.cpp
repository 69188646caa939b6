#include "shapes/shape_limits.h"

#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "shapes/shape_item.h"
#include "utils/import_limits.h"

namespace quarv {
namespace {

struct MachiningLimit {
    const char* key;
    double MachiningSettings::*member;
    double max;
};

// Every number of the settings, as the project file names it. Values are
// held by magnitude: a negative rate or depth is no cut (the export leaves
// such a shape out), not a fault.
const std::array<MachiningLimit, 15>& machiningLimits() {
    using namespace shape_limits;
    constexpr double kLength = import_limits::kMaxCoordinateMm;
    static const std::array<MachiningLimit, 15> limits{{
        {"toolDiameterMm", &MachiningSettings::toolDiameterMm, kMaxToolDiameterMm},
        {"vBitAngleDeg", &MachiningSettings::vBitAngleDeg, kMaxVBitAngleDeg},
        {"vBitTipDiameterMm", &MachiningSettings::vBitTipDiameterMm, kMaxToolDiameterMm},
        {"toolOverlapPercent", &MachiningSettings::toolOverlapPercent, kMaxOverlapPercent},
        {"depthMm", &MachiningSettings::depthMm, kMaxDepthMm},
        {"passDepthMm", &MachiningSettings::passDepthMm, kMaxPassDepthMm},
        {"spindleRpm", &MachiningSettings::spindleRpm, kMaxSpindleRpm},
        {"laserPowerPercent", &MachiningSettings::laserPowerPercent, kMaxPercent},
        {"feedRateMmMin", &MachiningSettings::feedRateMmMin, kMaxRateMmMin},
        {"plungeRateMmMin", &MachiningSettings::plungeRateMmMin, kMaxRateMmMin},
        {"stockAllowanceMm", &MachiningSettings::stockAllowanceMm, kLength},
        {"contourAllowanceMm", &MachiningSettings::contourAllowanceMm, kLength},
        {"pocketFinishRadialMm", &MachiningSettings::pocketFinishRadialMm, kLength},
        {"contourTabWidthMm", &MachiningSettings::contourTabWidthMm, kLength},
        {"contourTabLiftMm", &MachiningSettings::contourTabLiftMm, kLength},
    }};
    return limits;
}

bool within(double value, double max) {
    return std::isfinite(value) && std::abs(value) <= max;
}

bool isSaneRect(const QRectF& rect) {
    return import_limits::isSanePoint(rect.topLeft()) &&
           import_limits::isSanePoint(rect.bottomRight());
}

// What is left of the bound where a moved coordinate stops: a hair inside,
// so that the outline computed again from the moved shape does not pass the
// bound by a rounding.
constexpr double kEdgeSlackMm = 1e-6;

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
    if (!std::isfinite(low) || !std::isfinite(high) || std::isnan(step)) {
        return std::isfinite(low) && std::isfinite(high) ? 0 : step;
    }
    const double bound = import_limits::kMaxCoordinateMm - kEdgeSlackMm;
    const double least = std::min(0.0, -bound - low);
    const double most = std::max(0.0, bound - high);
    return std::clamp(step, least, most);
}

}  // namespace

std::optional<QString> machiningValueBeyondLimits(const MachiningSettings& settings) {
    for (const MachiningLimit& limit : machiningLimits()) {
        if (!within(settings.*limit.member, limit.max)) {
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

bool changedMachiningValuesWithinLimits(const MachiningSettings& before,
                                        const MachiningSettings& after) {
    for (const MachiningLimit& limit : machiningLimits()) {
        const double value = after.*limit.member;
        // Not-a-number never equals itself: a typed one counts as changed.
        if (!(value == before.*limit.member) && !within(value, limit.max)) {
            return false;
        }
    }
    return true;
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

bool isTypedLengthWithinLimits(double value) {
    return import_limits::isSaneNumber(value);
}

QStringList takeShapesBeyondLimits(std::vector<std::shared_ptr<ShapeItem>>& shapes) {
    QStringList named;
    std::erase_if(shapes, [&](const std::shared_ptr<ShapeItem>& shape) {
        const std::optional<QString> key = shapeValueBeyondLimits(*shape);
        if (key) {
            const QString name = shape->name.trimmed();
            named.push_back((name.isEmpty() ? shape->id() : name) + QStringLiteral(" (") + *key +
                            QLatin1Char(')'));
        }
        return key.has_value();
    });
    return named;
}

QPointF translationWithinLimits(const std::vector<const ShapeItem*>& shapes, QPointF step) {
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

QPointF pointWithinLimits(QPointF point) {
    const double bound = import_limits::kMaxCoordinateMm - kEdgeSlackMm;
    const auto within = [bound](double v) {
        return std::isnan(v) ? v : std::clamp(v, -bound, bound);
    };
    return QPointF(within(point.x()), within(point.y()));
}

bool isShapePlaceWithinLimits(const ShapeItem& shape) {
    const std::optional<QString> key = shapeValueBeyondLimits(shape);
    if (!key) {
        return true;
    }
    const bool machiningValue =
        std::any_of(machiningLimits().begin(), machiningLimits().end(),
                    [&](const MachiningLimit& limit) { return *key == QLatin1String(limit.key); });
    // Beyond in a machining value only: its places count once more, tabs
    // included.
    return machiningValue &&
           std::all_of(shape.machining.contourTabsMm.begin(), shape.machining.contourTabsMm.end(),
                       [](QPointF tab) { return import_limits::isSanePoint(tab); });
}

QString valueBeyondLimitsMessage(const ShapeItem& shape, const QString& key) {
    const QString name = shape.name.trimmed();
    return (name.isEmpty() ? shape.id() : name) + QStringLiteral(" : Valeur hors limites (") + key +
           QStringLiteral(").");
}

}  // namespace quarv
