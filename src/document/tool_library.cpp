/*
 * Seeds, loads and stores the tool presets and the default tool, and copies preset values into the
 * machining settings of shapes. One class reads and writes the preferences; the other works on the
 * controller's document and saves through the first. A shape holds a preset's id beside its own
 * settings, so a changed preset reaches it only when a sync method runs. At start-up the library
 * must be in the document before the default id is checked and the shapes are synced, as both look
 * presets up there.
 */
#include "document/tool_library.h"

#include "document/editor_controller.h"
#include "document/project_writer.h"
#include "document/shape_json.h"
#include "document/stored_tool_library.h"
#include "shapes/path_item.h"
#include "utils/json_text.h"
#include "utils/json_values.h"

namespace quarv {

namespace {

// The seven numbers are told apart by position alone, so a swapped pair still compiles. "Fraise 2
// mm" reads as 2 mm wide, 18000 rpm, 0 % laser power, feed 900 and plunge 250 mm/min, 35 % overlap
// and 0.6 mm per pass.
ToolPreset builtIn(const char* name, ToolType kind, double diameter, double rpm, double power,
                   double feed, double plunge, double overlap, double passDepth) {
    ToolPreset preset;
    preset.id = newToolPresetId();
    preset.name = QString::fromUtf8(name);
    preset.kind = kind;
    preset.diameterMm = diameter;
    preset.vBitAngleDeg = 90;
    preset.vBitTipDiameterMm = 0;
    preset.spindleRpm = rpm;
    preset.laserPowerPercent = power;
    preset.feedRateMmMin = feed;
    preset.plungeRateMmMin = plunge;
    preset.overlapPercent = overlap;
    preset.passDepthMm = passDepth;
    return preset;
}

// Absent, empty and all-blank ids come out alike as none, so callers have one case to test; " a "
// gives "a".
std::optional<QString> trimmedId(const std::optional<QString>& id) {
    if (!id) {
        return std::nullopt;
    }
    const QString trimmed = id->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// Shapes whose outline encloses an area and so may be pocketed by default.
bool takesFoamPocketDefaults(const ShapeItem& shape) {
    switch (shape.type()) {
        case ShapeType::rect:
        case ShapeType::circle:
        case ShapeType::text:
            return true;
        case ShapeType::path:
            return static_cast<const PathItem&>(shape).closed();
        case ShapeType::line:
        case ShapeType::watermark:
            return false;
    }
    return false;
}

}  // namespace

std::vector<ToolPreset> buildDefaultToolPresets() {
    return {
        builtIn("Fraise 2 mm", ToolType::milling, 2, 18000, 0, 900, 250, 35, 0.6),
        builtIn("Fraise 3 mm", ToolType::milling, 3, 16000, 0, 1100, 300, 35, 1),
        builtIn("Fraise 6 mm", ToolType::milling, 6, 12000, 0, 1400, 350, 30, 2),
        builtIn("Laser diode", ToolType::laser, 0.2, 0, 50, 1800, 0, 70, 1),
    };
}

std::vector<ToolPreset> ToolLibraryStore::loadToolLibraryFromPrefs(
    std::vector<ClampedToolValue>* clamped) const {
    StoredToolLibrary stored = readStoredToolLibrary(settings_);
    // Replaces whatever the caller's list held. The reason for an unreadable library is not passed
    // on: here it looks like an empty one.
    if (clamped != nullptr) {
        *clamped = std::move(stored.clamped);
    }
    return std::move(stored.presets);
}

std::optional<QString> ToolLibraryStore::loadDefaultToolPresetIdFromPrefs() const {
    // A missing key reads as an empty text, which `trimmedId` turns into none.
    return trimmedId(settings_.value(QLatin1String(kDefaultPresetKey)).toString());
}

void ToolLibraryStore::saveToolLibraryToPrefs(const std::vector<ToolPreset>& library,
                                              const std::optional<QString>& defaultId) {
    // Has to come before the `setValue` below, which replaces the very text this call reads and
    // copies.
    const std::optional<UnreadableToolLibrary> unreadable = keepUnreadableToolLibrary(settings_);
    // Returning here leaves the default tool's key unwritten too, so the stored pair stays as it
    // was.
    if (unreadable && unreadable->keptUnder.isEmpty()) {
        // Its text is kept nowhere else: the file keeps it as it is.
        return;
    }
    Json list = Json::array();
    for (const ToolPreset& preset : library) {
        list.push_back(preset.toJson());
    }
    settings_.setValue(QLatin1String(kLibraryKey), QString::fromStdString(encodeJson(list, false)));
    saveDefaultToolPresetIdToPrefs(defaultId);
}

void ToolLibraryStore::saveDefaultToolPresetIdToPrefs(const std::optional<QString>& defaultId) {
    if (const auto id = trimmedId(defaultId)) {
        settings_.setValue(QLatin1String(kDefaultPresetKey), *id);
    } else {
        settings_.remove(QLatin1String(kDefaultPresetKey));
    }
}

void ToolLibrary::ensureDefaultToolPresets() {
    if (controller_.document.toolLibrary.empty()) {
        controller_.document.toolLibrary = buildDefaultToolPresets();
    }
}

std::vector<ClampedToolValue> ToolLibrary::initPersistentToolLibrary() {
    std::vector<ClampedToolValue> clamped;
    std::vector<ToolPreset> stored = store_.loadToolLibraryFromPrefs(&clamped);
    controller_.document.defaultToolPresetId = store_.loadDefaultToolPresetIdFromPrefs();
    // Empty stands for nothing stored, a stored list without presets, and a text that does not
    // read. In the last case the save below first keeps the old text beside the library, or stores
    // nothing if it cannot.
    if (stored.empty()) {
        ensureDefaultToolPresets();
        sanitizeDefaultToolPresetId();
        saveToolLibraryToPrefs();
    } else {
        controller_.document.toolLibrary = std::move(stored);
        // Checks the default against the library just moved in; done earlier, it would be judged
        // by the previous one.
        sanitizeDefaultToolPresetId();
        syncAllLinkedShapesWithToolPresets();
        if (!clamped.empty()) {
            saveToolLibraryToPrefs();
        }
    }
    controller_.notifyListeners();
    return clamped;
}

void ToolLibrary::saveToolLibraryToPrefs() {
    store_.saveToolLibraryToPrefs(controller_.document.toolLibrary,
                                  controller_.document.defaultToolPresetId);
}

void ToolLibrary::sanitizeDefaultToolPresetId() {
    const auto id = trimmedId(controller_.document.defaultToolPresetId);
    if (!id) {
        controller_.document.defaultToolPresetId.reset();
        return;
    }
    if (!controller_.toolPresetById(id)) {
        controller_.document.defaultToolPresetId.reset();
        store_.saveDefaultToolPresetIdToPrefs(std::nullopt);
    }
}

// An id that names no preset clears the default, in the document and in the store, instead of
// keeping the earlier choice.
void ToolLibrary::setDefaultToolPresetId(const std::optional<QString>& id) {
    const auto trimmed = trimmedId(id);
    controller_.document.defaultToolPresetId =
        trimmed && controller_.toolPresetById(trimmed) ? trimmed : std::nullopt;
    store_.saveDefaultToolPresetIdToPrefs(controller_.document.defaultToolPresetId);
}

void ToolLibrary::removeToolPresetFromLibrary(const QString& id) {
    controller_.removeToolPreset(id);
    // The default is cleared before the save, which writes it along with the library and so
    // removes its stored key.
    if (controller_.document.defaultToolPresetId == id) {
        controller_.document.defaultToolPresetId.reset();
    }
    saveToolLibraryToPrefs();
}

void ToolLibrary::syncAllLinkedShapesWithToolPresets() {
    syncLinkedShapesWithToolPresets(controller_.allShapes());
}

void ToolLibrary::syncLinkedShapesWithToolPresets(const ShapeList& shapes) {
    for (const ShapePtr& shape : shapes) {
        MachiningSettings& settings = shape->machining;
        if (!settings.toolPresetId || settings.toolPresetId->isEmpty()) {
            continue;
        }
        if (const auto preset = controller_.toolPresetById(settings.toolPresetId)) {
            preset->applyTo(settings);
        } else {
            // The preset is gone: the shape loses only its link and keeps the values it last had.
            settings.toolPresetId.reset();
        }
        // Runs after the preset is applied, since the preset may have brought in a laser that the
        // chosen operation does not suit.
        enforceAllowedOperationsForToolType(settings);
    }
}

// An unknown id changes nothing here; unlike `syncLinkedShapesWithToolPresets`, it does not cut
// the links of shapes that carry it.
void ToolLibrary::syncShapesLinkedToPreset(const QString& id) {
    const auto preset = controller_.toolPresetById(id);
    if (!preset) {
        return;
    }
    for (const ShapePtr& shape : controller_.allShapes()) {
        if (shape->machining.toolPresetId == id) {
            preset->applyTo(shape->machining);
            enforceAllowedOperationsForToolType(shape->machining);
        }
    }
}

void ToolLibrary::applyPresetToShape(ShapeItem& shape, const std::optional<QString>& id) {
    if (const auto preset = controller_.toolPresetById(id)) {
        preset->applyTo(shape.machining);
    } else {
        shape.machining.toolPresetId.reset();
    }
    enforceAllowedOperationsForToolType(shape.machining);
}

void ToolLibrary::applyPresetToShapes(const ShapeList& shapes, const std::optional<QString>& id) {
    for (const ShapePtr& shape : shapes) {
        if (shape->type() != ShapeType::watermark) {
            applyPresetToShape(*shape, id);
        }
    }
    controller_.notifyListeners();
}

void ToolLibrary::applyDefaultToolPreset(ShapeItem& shape) {
    if (shape.type() == ShapeType::watermark) {
        return;
    }
    // A link the shape already has wins over the default, without checking that its preset still
    // exists.
    if (trimmedId(shape.machining.toolPresetId)) {
        return;
    }
    const auto id = trimmedId(controller_.document.defaultToolPresetId);
    if (!id) {
        return;
    }
    const auto preset = controller_.toolPresetById(id);
    // A stale default is dropped from both document and store, so the next shape stops at the test
    // above.
    if (!preset) {
        controller_.document.defaultToolPresetId.reset();
        store_.saveDefaultToolPresetIdToPrefs(std::nullopt);
        return;
    }
    preset->applyTo(shape.machining);
    enforceAllowedOperationsForToolType(shape.machining);
}

void ToolLibrary::applyDefaultMachiningProfile(ShapeItem& shape) {
    if (!useFoamMachiningDefaults || !takesFoamPocketDefaults(shape)) {
        return;
    }
    MachiningSettings& settings = shape.machining;
    // A laser preset cannot stay linked to settings that become milling: the next sync would apply
    // it again over this profile. A link to a milling preset is kept.
    if (settings.toolType == ToolType::laser) {
        settings.toolPresetId.reset();
    }
    settings.toolType = ToolType::milling;
    settings.area = CutArea::pocket;
    settings.direction = CutDirection::climb;
    settings.pocketFinishEnabled = true;
    settings.pocketFinishDirection = CutDirection::conventional;
    settings.contourTabsMm.clear();
    enforceAllowedOperationsForToolType(settings);
}

// The order matters: the profile must see the tool the default preset brought in, and its pocket
// settings must win over that preset's. `shape` must not be null; it is changed in place and
// handed back.
ShapePtr ToolLibrary::withDefaultMachiningProfile(ShapePtr shape) {
    applyDefaultToolPreset(*shape);
    applyDefaultMachiningProfile(*shape);
    return shape;
}

void ToolLibrary::applyDefaultMachiningProfileToAll(const ShapeList& shapes) {
    for (const ShapePtr& shape : shapes) {
        withDefaultMachiningProfile(shape);
    }
}

}  // namespace quarv
