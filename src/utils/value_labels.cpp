/*
 * Turns a project key into the French and English label of its field through one fixed table,
 * searched from the top. One `valueLabel` returns both texts; the other calls it and lets the
 * caller's translator pick one. A key the table does not hold comes back unchanged instead of
 * failing.
 */
#include "utils/value_labels.h"

#include <array>

namespace quarv {
namespace {

// All three members point to string literals, so the table can be `constexpr` and nothing has to
// be freed. The labels may hold accented letters in UTF-8; the keys are plain ASCII.
struct Label {
    const char* key;
    const char* french;
    const char* english;
};

// The fields' labels as the inspector, the settings and the foam dialogs
// show them. A key of the tool library that a shape's field shows too takes
// that field's label.
constexpr std::array kLabels{
    // Places and sizes of a shape.
    Label{"position", "Position", "Position"},
    Label{"rotationDeg", "Rotation", "Rotation"},
    Label{"size", "Taille", "Size"},
    Label{"nameLabelOffsetMm", "Position du nom", "Name label position"},
    Label{"depthLabelOffsetMm", "Position de la profondeur", "Depth label position"},
    Label{"nameLabelTextSizeMm", "Taille texte nom", "Name text size"},
    Label{"depthLabelTextSizeMm", "Taille texte profondeur", "Depth text size"},
    Label{"contourTabsMm", "Onglets", "Tabs"},
    // Machining values of a shape, and those of a tool.
    Label{"toolDiameterMm", "Diametre outil", "Tool diameter"},
    Label{"diameterMm", "Diametre outil", "Tool diameter"},
    Label{"vBitAngleDeg", "Angle total fraise", "Included tool angle"},
    Label{"vBitTipDiameterMm", "Diamètre de pointe", "Tip diameter"},
    Label{"toolOverlapPercent", "Recouvrement outil", "Tool overlap"},
    Label{"overlapPercent", "Recouvrement outil", "Tool overlap"},
    Label{"depthMm", "Profondeur", "Depth"},
    Label{"passDepthMm", "Profondeur de passe", "Pass depth"},
    Label{"spindleRpm", "Vitesse broche", "Spindle RPM"},
    Label{"laserPowerPercent", "Puissance laser", "Laser power"},
    Label{"feedRateMmMin", "Vitesse avance", "Feed rate"},
    Label{"plungeRateMmMin", "Vitesse plongee Z", "Plunge rate Z"},
    Label{"stockAllowanceMm", "Sur-epaisseur stock", "Stock allowance"},
    Label{"contourAllowanceMm", "Sur-epaisseur contour", "Contour allowance"},
    Label{"pocketFinishRadialMm", "Epaisseur finition radiale", "Radial finishing thickness"},
    Label{"contourTabWidthMm", "Largeur onglet", "Tab width"},
    Label{"contourTabLiftMm", "Remontee Z onglet", "Tab Z lift"},
    // The canvas and the plateaus.
    Label{"workArea", "Zone de travail", "Work area"},
    Label{"maxTravelSpeedMmMin", "Vitesse de deplacement max", "Maximum travel speed"},
    Label{"gcodeOriginMm", "Origine G-code", "G-code origin"},
    Label{"plateThicknessMm", "Epaisseur plateau", "Plate thickness"},
    Label{"thickness", "Epaisseur", "Thickness"},
    Label{"gridStepMm", "Pas de grille", "Grid step"},
    Label{"ppm", "Zoom", "Zoom"},
    Label{"selectionTolerancePx", "Tolerance de selection", "Selection tolerance"},
    Label{"nameInfoTextSizeMm", "Taille texte nom", "Name text size"},
    Label{"depthInfoTextSizeMm", "Taille texte profondeur", "Depth text size"},
};

}  // namespace

// The first entry with the key wins, so a second entry for the same key would never be reached.
// The comparison is exact, case included.
ReasonTexts valueLabel(const QString& key) {
    for (const Label& label : kLabels) {
        if (key == QLatin1String(label.key)) {
            // Decoded as UTF-8, not Latin-1, for labels such as "Diamètre de pointe".
            return {QString::fromUtf8(label.french), QString::fromUtf8(label.english)};
        }
    }
    // The key stands in for both languages, so a message still names something.
    return {key, key};
}

// An empty `tr` is tested before the call, since calling an empty `std::function` throws; French
// is then used.
QString valueLabel(const QString& key, const Translate& tr) {
    const ReasonTexts label = valueLabel(key);
    return tr ? tr(label.french, label.english) : label.french;
}

}  // namespace quarv
