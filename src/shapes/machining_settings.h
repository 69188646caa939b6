#pragma once

#include <QPointF>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace quarv {

enum class ToolType { milling, laser, vBit };
enum class CutArea { contour, contourOutside, pocket, vCarve };
enum class CutDirection { conventional, climb };
enum class PocketStrategy { raster, spiralOut, continuous };

// One name table per enumeration: the names are the stored form in every
// file and preference.
QString toString(ToolType value);
QString toString(CutArea value);
QString toString(CutDirection value);
QString toString(PocketStrategy value);
std::optional<ToolType> toolTypeFromString(const QString& name);
std::optional<CutArea> cutAreaFromString(const QString& name);
std::optional<CutDirection> cutDirectionFromString(const QString& name);
std::optional<PocketStrategy> pocketStrategyFromString(const QString& name);

// How one shape is cut. Owned by exactly one shape and edited in place;
// copying a record copies every field, the tab list included (a value copy).
struct MachiningSettings {
    std::optional<QString> toolPresetId;
    ToolType toolType = ToolType::milling;
    double toolDiameterMm = 6;
    double vBitAngleDeg = 90;
    double vBitTipDiameterMm = 0;
    double toolOverlapPercent = 30;
    double depthMm = 10;
    double passDepthMm = 1;
    double spindleRpm = 12000;
    double laserPowerPercent = 50;
    double feedRateMmMin = 800;
    double plungeRateMmMin = 250;
    double stockAllowanceMm = 0.2;
    double contourAllowanceMm = 0;
    bool pocketFinishEnabled = false;
    double pocketFinishRadialMm = 0.2;
    std::optional<CutDirection> pocketFinishDirection;
    double contourTabWidthMm = 6;
    double contourTabLiftMm = 1;
    std::vector<QPointF> contourTabsMm;
    bool bidirectionalPocket = true;
    bool keepToolDownInPocket = true;
    PocketStrategy pocketStrategy = PocketStrategy::raster;
    CutDirection direction = CutDirection::conventional;
    CutArea area = CutArea::contour;

    // The direction of the pocket finishing pass: its own, else `direction`.
    CutDirection effectiveFinishDirection() const {
        return pocketFinishDirection.value_or(direction);
    }
    // A continuous pocket keeps the tool down whatever its flag says.
    bool keepsToolDownInPocket() const {
        return keepToolDownInPocket || pocketStrategy == PocketStrategy::continuous;
    }
    // Raster and continuous pockets sweep the area in parallel rows, which
    // may be cut both ways; the spiral follows the outline instead.
    bool sweepsPocketInRows() const {
        return pocketStrategy == PocketStrategy::raster ||
               pocketStrategy == PocketStrategy::continuous;
    }
};

}  // namespace quarv
