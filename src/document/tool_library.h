#pragma once

#include <QSettings>
#include <QString>
#include <optional>
#include <vector>

#include "cam/tool_preset.h"
#include "document/stored_tool_library.h"
#include "shapes/shape_item.h"

namespace quarv {

class EditorController;

// The four presets a new library starts with, each with a fresh id.
std::vector<ToolPreset> buildDefaultToolPresets();

// The tool library and the default tool in the preference store. Reads never
// fail (a damaged value reads as empty); write failures are dropped.
class ToolLibraryStore {
  public:
    static constexpr const char* kLibraryKey = kToolLibraryKey;
    static constexpr const char* kDefaultPresetKey = "quarv_default_tool_preset_v1";

    explicit ToolLibraryStore(QSettings& settings) : settings_(settings) {}

    // The stored presets; the values their read brought into range are
    // added to `clamped` when given.
    std::vector<ToolPreset> loadToolLibraryFromPrefs(
        std::vector<ClampedToolValue>* clamped = nullptr) const;
    std::optional<QString> loadDefaultToolPresetIdFromPrefs() const;
    // A stored text that does not read and cannot be kept beside it (see
    // keepUnreadableToolLibrary) is not written over: nothing is stored then.
    void saveToolLibraryToPrefs(const std::vector<ToolPreset>& library,
                                const std::optional<QString>& defaultId);
    void saveDefaultToolPresetIdToPrefs(const std::optional<QString>& defaultId);

  private:
    QSettings& settings_;
};

// The editor's tool library operations: seeding, the stored copy, the
// default tool and keeping linked shapes in step with their presets. None of
// them notifies unless said so; the caller refreshes the controller.
class ToolLibrary {
  public:
    ToolLibrary(EditorController& controller, ToolLibraryStore& store)
        : controller_(controller), store_(store) {}

    // Appends the built-in presets to an empty library.
    void ensureDefaultToolPresets();
    // Start-up load: replaces the seeded library by the stored one (or stores
    // the built-ins on a first run) and notifies. The caller then resets the
    // undo history. Gives the stored values that were out of range: they are
    // used clamped and the library is stored again, so that what the table
    // shows is what is kept; the caller tells the user.
    std::vector<ClampedToolValue> initPersistentToolLibrary();
    void saveToolLibraryToPrefs();
    // A default that is blank or names no entry becomes none (and a stale
    // stored key is removed).
    void sanitizeDefaultToolPresetId();
    void setDefaultToolPresetId(const std::optional<QString>& id);
    void removeToolPresetFromLibrary(const QString& id);

    void syncAllLinkedShapesWithToolPresets();
    // The same for `shapes` alone: the others are left as they are.
    void syncLinkedShapesWithToolPresets(const ShapeList& shapes);
    void syncShapesLinkedToPreset(const QString& id);
    // Applies the named preset (which links the shape), or only unlinks it.
    void applyPresetToShape(ShapeItem& shape, const std::optional<QString>& id);
    // The inspector's choice for one or many shapes; notifies once.
    void applyPresetToShapes(const ShapeList& shapes, const std::optional<QString>& id);

    void applyDefaultToolPreset(ShapeItem& shape);
    void applyDefaultMachiningProfile(ShapeItem& shape);
    ShapePtr withDefaultMachiningProfile(ShapePtr shape);
    void applyDefaultMachiningProfileToAll(const ShapeList& shapes);

    bool useFoamMachiningDefaults = false;

  private:
    EditorController& controller_;
    ToolLibraryStore& store_;
};

}  // namespace quarv
