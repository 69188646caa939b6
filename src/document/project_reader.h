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
#include "document/order_change.h"
#include "foam/foam_plateau.h"
#include "utils/atomic_file.h"
#include "utils/format_error.h"
#include "utils/json_text.h"

namespace quarv {

class EditorController;
class ToolLibrary;
class WatermarkItem;

// The largest project file: a project is read whole and decoded in memory,
// where it takes a few times the size of its text. Drawings of many small
// paths save to hundreds of megabytes; beyond this, a machine would not
// hold the document read. The save writes no more than this, so that every
// project saved opens again.
inline constexpr qint64 kMaxProjectFileBytes = qint64(2) << 30;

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
// `kMaxJsonDepth` levels of nesting, values taking at most `maxTreeBytes`,
// an object at the root. Raises a FormatError otherwise, also when memory
// runs out; nothing of the text is kept then.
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

// A part of what stands for a whole list of shapes (see
// ProjectReader::keptList): shapes of the open document that follow one
// another in a plateau's list, taken as they are, or else the text of one
// shape object to read.
struct KeptListItem {
    // Where the first shape taken lies in the open document: the index of
    // its plateau and its place in that plateau's list. None for a text.
    struct Place {
        std::size_t plateau = 0;
        std::size_t place = 0;
    };
    std::shared_ptr<const std::string> text;
    std::optional<Place> place;
    // Of the shapes taken: how many (from `place` on), how many of them are
    // no watermark, and which (counted from the first) are linked to a
    // tool preset.
    std::size_t count = 0;
    std::size_t execution = 0;
    std::vector<std::size_t> linked;
};
using KeptList = std::vector<KeptListItem>;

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
    // The order the undo history kept (`keptOrder`): it lists the id of
    // every shape once already, so it is taken as it is when it holds as
    // many ids as there are shapes.
    bool orderKept = false;
    // The order kept, told by its difference from the open document's own,
    // which takes the change in place (`executionOrder` is left empty).
    std::optional<OrderChange> orderChange;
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
    // Once a shape of the plateaus was taken as it was (`keptShape`), the
    // shapes read from their text or changed by the reading: the
    // notification of `apply` names these alone, since the others are the
    // open document's own, unchanged.
    std::optional<ShapeList> readAnew;
    // The shapes of the plateaus taken as they are from the open document's
    // lists (`keptList`), in runs: decode leaves their slots empty, and
    // `apply` moves the shapes over from their places.
    struct KeptSlot {
        // The first of `count` slots, and the place of the first shape.
        ShapePtr* slot = nullptr;
        KeptListItem::Place from;
        std::size_t count = 0;
        // The shapes linked to a tool preset, counted from the first.
        std::vector<std::size_t> linked;
    };
    std::vector<KeptSlot> keptSlots;
    // With shapes taken from lists and none taken alone (`keptShape`): the
    // number of the plateaus' shapes that are no watermark. The shapes
    // linked to a tool preset are then those read anew and the linked ones
    // of `keptSlots`.
    std::optional<std::size_t> executionShapes;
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
    void apply(ProjectData data);

    // Hooks of the page: ending the transient canvas state before the
    // document is replaced, and starting the decoding of a watermark image.
    std::function<void()> resetTransientUiState;
    std::function<void(const std::shared_ptr<WatermarkItem>&)> decodeWatermarkImage;
    // The undo history's: the shape an object of a shape list stands for,
    // taken as it is instead of being read; none for a shape's own object.
    std::function<ShapePtr(const Json&)> keptShape;
    // The undo history's as well: the shapes an element of a plateau's shape
    // list stands for, in order; none for a shape's own object. Those taken
    // as they are are the open document's own, within their bounds and of
    // ids unique among them.
    std::function<const KeptList*(const Json&)> keptList;
    // The execution order a value of "executionOrderShapeIds" stands for,
    // by its difference from the open document's; none for the list of ids
    // itself.
    std::function<const OrderChange*(const Json&)> keptOrder;
    // Where the room of the largest plateau list a read let go is kept for
    // the next one's list of kept shapes, when given: a fresh list of tens
    // of thousands of slots costs its pages again.
    ShapeList* spareShapes = nullptr;

  private:
    EditorController& controller_;
    ToolLibrary& tools_;
};

}  // namespace quarv
