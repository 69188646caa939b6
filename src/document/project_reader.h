#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cam/tool_preset.h"
#include "config/machine_profile.h"
#include "document/shape_json.h"
#include "foam/foam_plateau.h"
#include "utils/atomic_file.h"
#include "utils/format_error.h"
#include "utils/json_text.h"

namespace quarv {

class EditorController;
struct StreamedProject;
class ToolLibrary;
class WatermarkItem;

// The largest project file. A document at its bounds (see document_limits.h)
// saves to under 1 GB, its pictures aside; the opening refuses a larger
// file before reading a byte of it, and the save writes no more than this,
// so that every project saved opens again.
inline constexpr qint64 kMaxProjectFileBytes = qint64(1) << 30;

// What the opening says of a file larger than `kMaxProjectFileBytes`.
QString projectFileTooLargeReason(qint64 fileBytes);

// The most memory the values of a project may take once decoded, beyond
// the text of their strings (see parseJsonText): a text of short values
// decodes to many times its size. The largest drawings saved (350 MB, 18 000
// paths of 73 points) take about a third of it.
inline constexpr std::int64_t kMaxProjectTreeBytes = std::int64_t(1) << 30;

// The bytes of the project file at `path`, for `decodeProjectText`, read by
// the file's size. Raises a FormatError when it cannot be read, is no
// regular file (a pipe, a device), is larger than `kMaxProjectFileBytes`
// (before any byte is read) or does not fit in memory.
QByteArray readProjectFile(const QString& path);

// Bytes of a project file to its root object: strict UTF-8, JSON, at most
// `kMaxJsonDepth` levels of nesting, values taking at most `maxTreeBytes`
// less the size of the text, which is held beside them (and at least a
// third of it), an object at the root. Raises a FormatError otherwise, also
// when memory runs out; nothing of the text is kept then.
Json decodeProjectText(const QByteArray& bytes, std::int64_t maxTreeBytes = kMaxProjectTreeBytes);

// Raised by a `boundedProjectWriter` whose text would pass its bound.
class ProjectTooLargeError : public FormatError {
  public:
    using FormatError::FormatError;
};

// Hands the parts of a project text on to `write` until one would take the
// total past `maxBytes`: that part is not written, a ProjectTooLargeError is
// raised instead, and the save that raised it leaves the old file as it was.
FileWriter boundedProjectWriter(FileWriter write, qint64 maxBytes = kMaxProjectFileBytes);

// Decodes a watermark's image and attaches it when the watermark is still in
// the document, then notifies; a failed decode leaves it without image.
void attachWatermarkImage(EditorController& controller,
                          const std::shared_ptr<WatermarkItem>& watermark);

// What holds values the reader brought to their bounds: a shape, a plateau or
// a tool preset by its name (its id when the name is blank), or the canvas
// (the machine and the view, named "Canevas" / "Canvas"), with the keys of
// the values changed ("position", "size", "feedRateMmMin", "workArea").
struct ClampedShapeValues {
    enum class Owner { shape, plateau, toolPreset, canvas };
    QString shape;
    std::vector<QString> keys;
    Owner owner = Owner::shape;
    bool operator==(const ClampedShapeValues&) const = default;
};

// What an opening says of the values it brought to their bounds: nothing
// when there are none, else "Valeurs hors limites ramenees a leur limite : "
// / "Out-of-range values brought to their limit: " and each owner with its
// keys, "Canevas (workArea), Loin (position), Vite (feedRateMmMin,
// toolDiameterMm).".
QString clampedValuesNotice(
    const std::vector<ClampedShapeValues>& clamped,
    const std::function<QString(const QString& french, const QString& english)>& tr);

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
    // What held values beyond their bounds: the canvas, then the plateaus,
    // the tool presets and the shapes, each in file order.
    std::vector<ClampedShapeValues> clampedValues;
    // The label sizes of the canvas, which a shape read without its own
    // takes (see readPlateauShape).
    ShapeLabelDefaults labels;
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

    // Raises a FormatError with the fixed message of the first fault. A
    // value beyond its bound is no fault: it is brought to the bound, and the
    // shapes so changed are returned for the caller to tell.
    std::vector<ClampedShapeValues> loadProjectFromMap(const Json& object);

    // Values the file leaves out take those of the open document; values
    // beyond their bounds are brought to them (`ProjectData::clampedValues`).
    // Raises a FormatError with the fixed message of the first fault.
    ProjectData decode(const Json& root) const;
    // The same for a project file read as it streamed in, its shapes read
    // on the way.
    ProjectData decodeStreamed(const StreamedProject& project) const;
    void apply(ProjectData data);

    EditorController& controller() const { return controller_; }

    // Hooks of the page: ending the transient canvas state before the
    // document is replaced, and starting the decoding of a watermark image.
    std::function<void()> resetTransientUiState;
    std::function<void(const std::shared_ptr<WatermarkItem>&)> decodeWatermarkImage;

  private:
    friend class ProjectApplying;

    EditorController& controller_;
    ToolLibrary& tools_;
};

// A shape of a plateau's list read from its object and held within its
// bounds, the values changed noted in `clamped`: how every reading makes a
// shape of its text. None for an object that makes no shape.
ShapePtr readPlateauShape(const Json& object, const ShapeLabelDefaults& labels,
                          std::vector<ClampedShapeValues>& clamped);

// `ProjectReader::apply`, step by step; none of the steps can fail. A reading
// that brings shapes of the open document over fills the plateaus' lists
// itself, and runs its own steps for the order and the notification between
// these.
class ProjectApplying {
  public:
    ProjectApplying(const ProjectReader& reader, ProjectData& data);

    // Every step, each shape of the data taken as read.
    void run();

    // Ends the transient canvas state and gives each plateau without stock
    // the workspace's: from here on the document is replaced.
    void begin();
    // A plateau read takes the place of the open one of its id in that very
    // object, so that what holds the plateau sees it as read.
    void takePlateausOver();
    // The active plateau, the tool library, and the machine's and the
    // view's values of the canvas.
    void applySettings();
    // The order read, synced with the shapes.
    void applyExecutionOrder();
    // The shapes read from their objects: the id counter is raised past
    // their ids and their watermark images are decoded.
    void takeShapesRead(const ShapeList& read);
    // The linked shapes take their tool presets' values, the library is
    // stored, and the listeners hear of the change: of `named` alone (with
    // those the presets changed), or of the whole document without it. A
    // shape of the document left out of `named` is the open one's, and not
    // linked.
    void notify(std::optional<ShapeList> named);

  private:
    void applyActivePlateau();
    void applyToolLibrary();
    void applyCanvas();

    const ProjectReader& reader_;
    EditorController& controller_;
    ToolLibrary& tools_;
    ProjectData& data_;
    QPointF layoutOriginOnScreen_;
    std::optional<QString> previousActiveId_;
};

}  // namespace quarv
