#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cam/tool_preset.h"
#include "config/machine_profile.h"
#include "foam/foam_plateau.h"
#include "utils/json_text.h"

namespace quarv {

class EditorController;
class ToolLibrary;
class WatermarkItem;

// A project holds its pictures as Base64 JPEG: large, but far from this.
inline constexpr qint64 kMaxProjectFileBytes = qint64(256) << 20;

// The bytes of the project file at `path`, for `decodeProjectText`. Raises a
// FormatError when it cannot be read, is no regular file (a pipe, a device)
// or is larger than `kMaxProjectFileBytes`.
QByteArray readProjectFile(const QString& path);

// Bytes of a project file to its root object: strict UTF-8, JSON, at most
// `kMaxJsonDepth` levels of nesting, an object at the root. Raises a
// FormatError otherwise.
Json decodeProjectText(const QByteArray& bytes);

// Decodes a watermark's image and attaches it when the watermark is still in
// the document, then notifies; a failed decode leaves it without image.
void attachWatermarkImage(EditorController& controller,
                          const std::shared_ptr<WatermarkItem>& watermark);

// A project document decoded and checked: what replaces the open document.
struct ProjectData {
    // Never empty for a file without plateaus of its own: its shapes then
    // make "Plateau 1".
    PlateauList plateaus;
    // The file's active plateau, when it names one.
    std::optional<QString> activePlateauId;
    std::vector<ToolPreset> toolLibrary;
    QString defaultToolPresetId;
    // As read: vanished ids are dropped and missing ones appended when the
    // data is applied.
    std::vector<QString> executionOrder;
    QSizeF workAreaMm;
    double maxTravelSpeedMmMin = 0;
    MachineProfile machineProfile = MachineProfile::custom;
    QPointF gcodeOriginMm;
    // The stock colour of plateaus stored without a stock.
    std::uint32_t workspaceColor = 0;
    // The canvas object as read: its view values (zoom, pan, grid, display
    // flags, plate thickness) fall back on what the window shows, so they
    // are read when the data is applied.
    Json canvas;
};

// Turns a project document object back into the controller's document and
// view (the view state and display flags the file leaves out stay), in
// two steps: `decode` runs every check that can refuse the document and
// changes nothing, `apply` replaces the document and cannot fail. A refused
// document leaves the open one exactly as it was.
class ProjectReader {
  public:
    ProjectReader(EditorController& controller, ToolLibrary& tools)
        : controller_(controller), tools_(tools) {}

    // Raises a FormatError with the fixed message of the first fault.
    void loadProjectFromMap(const Json& object) { apply(decode(object)); }

    // Values the file leaves out take those of the open document. Raises a
    // FormatError with the fixed message of the first fault.
    ProjectData decode(const Json& root) const;
    void apply(ProjectData data);

    // Hooks of the page: ending the transient canvas state before the
    // document is replaced, and starting the decoding of a watermark image.
    std::function<void()> resetTransientUiState;
    std::function<void(const std::shared_ptr<WatermarkItem>&)> decodeWatermarkImage;
    // The undo history's: the shape an object of a shape list stands for,
    // taken as it is instead of being read; none for a shape's own object.
    std::function<ShapePtr(const Json&)> keptShape;

  private:
    EditorController& controller_;
    ToolLibrary& tools_;
};

}  // namespace quarv
