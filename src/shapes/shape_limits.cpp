#include "shapes/shape_limits.h"

#include <QRectF>
#include <array>
#include <cmath>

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
        {"toolOverlapPercent", &MachiningSettings::toolOverlapPercent, kMaxPercent},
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

std::optional<double> refusedMachiningBound(const MachiningSettings& before,
                                            const MachiningSettings& after) {
    for (const MachiningLimit& limit : machiningLimits()) {
        const double value = after.*limit.member;
        if (!(value == before.*limit.member) && !within(value, limit.max)) {
            return limit.max;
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

bool isTypedLengthWithinLimits(double value) {
    return import_limits::isSaneNumber(value);
}

QString valueBeyondLimitsMessage(const ShapeItem& shape, const QString& key) {
    const QString name = shape.name.trimmed();
    return (name.isEmpty() ? shape.id() : name) + QStringLiteral(" : Valeur hors limites (") + key +
           QStringLiteral(").");
}

}  // namespace quarv
