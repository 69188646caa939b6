/*
 * Converts the tool, cut area, cut direction and pocket strategy enumerations to and from text.
 * Both directions for a type read one constant table, so a name edited there changes what is
 * written and what is recognised together. The functions hold no other state and need no order of
 * calls.
 */
#include "shapes/machining_settings.h"

#include "utils/enum_names.h"

namespace quarv {
namespace {

// The second template argument is the number of rows, so a new enumerator needs its own row and a
// raised count. Renaming a string changes the stored form, and values saved under the old name no
// longer match a row.
constexpr EnumNameTable<ToolType, 3> kToolTypes{{
    {ToolType::milling, "milling"},
    {ToolType::laser, "laser"},
    {ToolType::vBit, "vBit"},
}};
constexpr EnumNameTable<CutArea, 4> kCutAreas{{
    {CutArea::contour, "contour"},
    {CutArea::contourOutside, "contourOutside"},
    {CutArea::pocket, "pocket"},
    {CutArea::vCarve, "vCarve"},
}};
constexpr EnumNameTable<CutDirection, 2> kCutDirections{{
    {CutDirection::conventional, "conventional"},
    {CutDirection::climb, "climb"},
}};
constexpr EnumNameTable<PocketStrategy, 3> kPocketStrategies{{
    {PocketStrategy::raster, "raster"},
    {PocketStrategy::spiralOut, "spiralOut"},
    {PocketStrategy::continuous, "continuous"},
}};

}  // namespace

QString toString(ToolType value) {
    return enumName(kToolTypes, value);
}
QString toString(CutArea value) {
    return enumName(kCutAreas, value);
}
QString toString(CutDirection value) {
    return enumName(kCutDirections, value);
}
QString toString(PocketStrategy value) {
    return enumName(kPocketStrategies, value);
}

std::optional<ToolType> toolTypeFromString(const QString& name) {
    return enumFromName(kToolTypes, name);
}
std::optional<CutArea> cutAreaFromString(const QString& name) {
    return enumFromName(kCutAreas, name);
}
std::optional<CutDirection> cutDirectionFromString(const QString& name) {
    return enumFromName(kCutDirections, name);
}
std::optional<PocketStrategy> pocketStrategyFromString(const QString& name) {
    return enumFromName(kPocketStrategies, name);
}

}  // namespace quarv
