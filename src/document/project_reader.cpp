/*
 * Turns a project's JSON into a ProjectData, then moves that data into the open document.
 * ProjectDecoding sees the controller as const and throws when it refuses a file, so a refusal
 * comes before ProjectApplying has touched anything. ProjectApplying then places plateaus,
 * settings, execution order and shapes in that order, because later steps look up what earlier
 * ones put in place, and notifies last. Values brought to their bounds are gathered by owner while
 * decoding and put into words by clampedValuesNotice. Reading, decoding and writing each have a
 * size bound of their own.
 */
#include "document/project_reader.h"

#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <set>
#include <unordered_set>

#include "document/editor_controller.h"
#include "document/execution_order.h"
#include "document/order_change.h"
#include "document/project_stream.h"
#include "document/project_writer.h"
#include "document/shape_json.h"
#include "document/tool_library.h"
#include "shapes/shape_limits.h"
#include "shapes/watermark_item.h"
#include "utils/bounded_read.h"
#include "utils/format_error.h"
#include "utils/value_excerpt.h"
#include "utils/json_values.h"
#include "utils/math.h"
#include "utils/value_labels.h"

namespace quarv {

namespace {

QString notEnoughMemoryReason() {
    return QStringLiteral("Not enough memory to open this project.");
}

// Raises the shape id counter past the numeric suffixes of loaded ids.
// Suffixes of more than 15 digits are left out: no editing session reaches
// them, and a counter raised that far by a hostile file would overflow on the
// next id.
void raiseIdCounterPast(const ShapeList& shapes) {
    // An id ending in "_12" is passed on, one ending in "_" and 16 digits is not. The \z matches
    // at the very end alone, where $ would also match before a final line break.
    static const QRegularExpression hugeSuffix(QStringLiteral("_[0-9]{16,}\\z"));
    std::vector<QString> ids;
    for (const ShapePtr& shape : shapes) {
        if (!hugeSuffix.match(shape->id()).hasMatch()) {
            ids.push_back(shape->id());
        }
    }
    IdGenerator::ensureFromIds(ids);
}

// Every shape id of the list unique: a repeated id gets a fresh one. Older
// files were written without that guarantee.
ShapeList withUniqueIds(ShapeList shapes, const std::vector<const Json*>& objects,
                        ShapeLabelDefaults labels) {
    // The counter is raised before any id is drawn, so that a fresh id does not land on one that
    // comes later in the list. The first shape with an id keeps it; the repeats after it are
    // renamed.
    raiseIdCounterPast(shapes);
    std::set<QString> seen;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (seen.insert(shapes[i]->id()).second) {
            continue;
        }
        // The shape is rebuilt from its file object under the new id. Shapes without one, such as
        // the watermarks of older files, are serialized first to get an object to edit.
        Json copy = objects[i] != nullptr ? *objects[i] : serializeShape(*shapes[i]);
        copy["id"] = IdGenerator::next(toString(shapes[i]->type())).toStdString();
        if (ShapePtr fresh = deserializeShape(copy, labels)) {
            seen.insert(fresh->id());
            shapes[i] = std::move(fresh);
        }
    }
    return shapes;
}

// Brings a shape's place, size and machining values that no machine can use
// to their bounds, noting the shape and the values changed in `clamped`,
// with those its object (when given) held beyond their ranges.
void holdWithinLimits(ShapeItem& shape, const Json* object,
                      std::vector<ClampedShapeValues>& clamped) {
    std::vector<QString> keys;
    if (object != nullptr) {
        keys = shapeValuesHeldOnRead(*object);
    }
    // This call changes the shape and gives the keys it changed. A value held both on reading and
    // here is listed once, with the keys from reading first.
    for (QString& key : clampShapeToLimits(shape)) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(std::move(key));
        }
    }
    if (!keys.empty()) {
        // A name of spaces alone would leave the notice without an owner, so the id stands in for
        // it.
        const QString name = shape.name.trimmed();
        clamped.push_back({name.isEmpty() ? shape.id() : name, std::move(keys)});
    }
}

}  // namespace

// An object that does not read as a shape gives null and adds nothing to clamped; callers have to
// expect both.
ShapePtr readPlateauShape(const Json& object, const ShapeLabelDefaults& labels,
                          std::vector<ClampedShapeValues>& clamped) {
    ShapePtr shape = deserializeShape(object, labels);
    if (shape) {
        holdWithinLimits(*shape, &object, clamped);
    }
    return shape;
}

QString projectFileTooLargeReason(qint64 fileBytes) {
    return QStringLiteral("File of %1 bytes: a project opens up to %2 bytes.")
        .arg(fileBytes)
        .arg(kMaxProjectFileBytes);
}

QByteArray readProjectFile(const QString& path) {
    // Said before anything is read, with the file's own size.
    const QFileInfo info(path);
    // A path that is not a regular file is left to readRegularFile. The bound is passed there
    // again because the file can grow between this check and the read.
    if (info.isFile() && info.size() > kMaxProjectFileBytes) {
        throw FormatError(projectFileTooLargeReason(info.size()));
    }
    try {
        return readRegularFile(path, kMaxProjectFileBytes);
    } catch (const std::bad_alloc&) {
        throw FormatError(notEnoughMemoryReason());
    }
}

// With a bound of 300 MiB, a text of 60 MiB leaves 240 MiB for the values, the larger of 100 and
// 240. A text of 250 MiB would leave 50, so the values get the third, 100 MiB.
Json decodeProjectText(const QByteArray& bytes, std::int64_t maxTreeBytes) {
    // The text is held while its values are built: the two share the bound,
    // so that a refusal stays within it. The values keep at least a third of
    // it whatever the text (the largest drawings saved take that and less; a
    // text beyond two thirds of the bound is mostly pictures, whose strings
    // come with the text).
    const std::int64_t treeBytes =
        std::max(maxTreeBytes / 3, maxTreeBytes - std::int64_t(bytes.size()));
    Json root;
    try {
        root = parseJsonDocument(bytes, treeBytes);
    } catch (const std::bad_alloc&) {
        throw FormatError(notEnoughMemoryReason());
    } catch (const JsonTextError& error) {
        // Errors in the text itself go on unchanged. Only the size refusal is reworded, giving the
        // whole bound in MiB (a shift by 20 bits) and not the share left to the values.
        if (!error.tooLarge()) {
            throw;
        }
        throw FormatError(QStringLiteral("Project too large to open: its text and values take "
                                         "more than %1 MiB of memory.")
                              .arg(maxTreeBytes >> 20));
    }
    if (!root.is_object()) {
        // The caller never receives a refused root, so it is released here; a returned one is the
        // caller's to release.
        releaseJsonTree(root);
        throw FormatError(QStringLiteral("Invalid project root."));
    }
    return root;
}

// The running total lives in the returned function and lasts from one part to the next, so a
// writer serves one project. The check comes before the write: with a bound of 100, parts of 60
// and 40 bytes pass, and a further byte throws without being written. The parts already passed on
// stay written.
FileWriter boundedProjectWriter(FileWriter write, qint64 maxBytes) {
    return [write = std::move(write), maxBytes, total = qint64(0)](std::string_view part) mutable {
        total += static_cast<qint64>(part.size());
        if (total > maxBytes) {
            throw ProjectTooLargeError(
                QStringLiteral("Project larger than %1 bytes.").arg(maxBytes));
        }
        write(part);
    };
}

void attachWatermarkImage(EditorController& controller,
                          const std::shared_ptr<WatermarkItem>& watermark) {
    const ShapeList all = controller.allShapes();
    // Compared by pointer and not by id: a watermark that has left the document, or was replaced
    // by another object with the same id, is ignored.
    if (std::find(all.begin(), all.end(), watermark) == all.end()) {
        return;
    }
    const QImage image = QImage::fromData(watermark->imageBytes);
    // Bytes that do not decode leave the current image in place, and no listener is called.
    if (image.isNull()) {
        return;
    }
    watermark->image = image;
    controller.notifyListeners();
}

QString clampedValuesNotice(
    const std::vector<ClampedShapeValues>& clamped,
    const std::function<QString(const QString& french, const QString& english)>& tr) {
    if (clamped.empty()) {
        return QString();
    }
    // Without a translator the French text is used, which is what a caller passing an empty
    // function gets.
    const auto translate = [&tr](const QString& french, const QString& english) {
        return tr ? tr(french, english) : french;
    };
    QStringList owners;
    for (const ClampedShapeValues& entry : clamped) {
        QStringList keys;
        for (const QString& key : entry.keys) {
            const ReasonTexts label = valueLabel(key);
            keys << translate(label.french, label.english);
        }
        const QString owner = entry.owner == ClampedShapeValues::Owner::canvas
                                  ? translate(QStringLiteral("Canevas"), QStringLiteral("Canvas"))
                                  : entry.shape;
        // An entry with two keys reads like "Canvas (first, second)". The entries are then joined
        // by commas behind the heading.
        owners << owner + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return translate(QStringLiteral("Valeurs hors limites ramenees a leur limite : "),
                     QStringLiteral("Out-of-range values brought to their limit: ")) +
           owners.join(QStringLiteral(", ")) + QLatin1Char('.');
}

std::vector<ClampedShapeValues> ProjectReader::loadProjectFromMap(const Json& object) {
    ProjectData data = decode(object);
    // Copied before data is moved into apply, which would leave nothing to return.
    std::vector<ClampedShapeValues> clamped = data.clampedValues;
    apply(std::move(data));
    return clamped;
}

namespace {

// One decode of a project document, step by step in the order of the file's
// parts. What the reading brings to its bounds is noted by owner, and told in
// the order the notice gives: the canvas, the plateaus, the tool presets and
// the shapes.
class ProjectDecoding {
  public:
    // Only references and pointers to the root are kept, and the shape lists point into it as
    // well, so the root and the streamed project must outlive this object.
    ProjectDecoding(const EditorController& controller, const Json& root,
                    const StreamedProject* streamed = nullptr)
        : controller_(controller), root_(root), streamed_(streamed) {}

    // The order matters. Labels come from the canvas and are needed by the shapes; the older
    // stock, older watermarks and machine values all go into the plateau made when the file has
    // none. An instance runs once, since finish moves its data out.
    ProjectData run() {
        readFrame();
        readToolLibrary();
        readDefaultToolPresetId();
        readExecutionOrder();
        readLabels();
        readTopLevelShapes();
        readPlateaus();
        readOlderStock();
        readOlderWatermarks();
        readMachine();
        if (!plateaus_) {
            makePlateauOfTopLevelShapes();
        }
        return finish();
    }

  private:
    const Json* canvasMember(const char* key) const { return jsonMember(data_.canvas, key); }
    void noteCanvas(const char* key) { canvasClamped_.keys.push_back(QString::fromLatin1(key)); }
    // A view value is read when the data is applied, falling back on the
    // open document's: here it is only looked at.
    void noteCanvasBeyond(const char* key, double low, double high) {
        // NaN stands for a value that is absent or not a number, which is not reported. A
        // selectionTolerancePx of 50 is clamped to 30 and noted; one of 12 stays as it is and is
        // not.
        const double stored = readDouble(canvasMember(key), std::nan(""));
        if (!std::isnan(stored) && clampDouble(stored, low, high) != stored) {
            noteCanvas(key);
        }
    }
    // The format, the canvas and the top-level "shapes" every file has.
    void readFrame() {
        // A missing format is accepted; only a text other than "qrv" is refused.
        const auto format = jsonText(jsonMember(root_, "format"));
        if (format && *format != QLatin1String("qrv")) {
            throw FormatError(QStringLiteral("Unsupported format: ") + valueExcerpt(*format));
        }
        const Json* canvasValue = jsonObjectMember(root_, "canvas");
        // Copied, because applyCanvas reads it again after decoding is over. A file without a
        // canvas gets an empty object, so each member falls back on its default.
        data_.canvas = canvasValue != nullptr ? *canvasValue : Json::object();
        shapesValue_ = jsonMember(root_, "shapes");
        if (shapesValue_ == nullptr || !shapesValue_->is_array()) {
            throw FormatError(QStringLiteral("Missing \"shapes\" list."));
        }
    }

    void readToolLibrary() {
        const Json* list = jsonMember(root_, "toolLibrary");
        if (list != nullptr && list->is_array()) {
            for (const Json& element : *list) {
                if (element.is_object()) {
                    data_.toolLibrary.push_back(readToolPreset(element));
                }
            }
        }
        // Also reached when the list is there but holds no object.
        if (data_.toolLibrary.empty()) {
            data_.toolLibrary = buildDefaultToolPresets();
        }
    }

    ToolPreset readToolPreset(const Json& element) {
        std::vector<ToolPreset::ClampedValue> values;
        ToolPreset preset = ToolPreset::fromJson(element, newToolPresetId(), &values);
        std::vector<QString> keys;
        for (const ToolPreset::ClampedValue& value : values) {
            keys.push_back(value.key);
        }
        // Runs on the preset as already read, so it checks the values left by the first pass. The
        // keys of both passes go into one note.
        for (const ToolPreset::ClampedValue& value : holdVBitWithinFieldRanges(preset)) {
            keys.push_back(value.key);
        }
        if (!keys.empty()) {
            const QString name = preset.name.trimmed();
            presetsClamped_.push_back({name.isEmpty() ? preset.id : name, std::move(keys),
                                       ClampedShapeValues::Owner::toolPreset});
        }
        return preset;
    }

    // Whether the id names a preset of the library is not checked here: applyToolLibrary drops it
    // when it does not.
    void readDefaultToolPresetId() {
        data_.defaultToolPresetId = readTrimmedText(jsonMember(root_, "defaultToolPresetId"));
        if (data_.defaultToolPresetId.isEmpty()) {
            data_.defaultToolPresetId =
                controller_.document.defaultToolPresetId.value_or(QString()).trimmed();
        }
    }

    // Without a list the order stays empty; it is matched with the shapes once the plateaus are in
    // the document.
    void readExecutionOrder() {
        const Json* orderValue = jsonMember(root_, "executionOrderShapeIds");
        if (orderValue != nullptr && orderValue->is_array()) {
            data_.executionOrder = readOrderIds(*orderValue);
        }
    }

    void readLabels() {
        labels_ = labelDefaultsOfCanvas(data_.canvas);
        noteCanvasBeyond("nameInfoTextSizeMm", 2, 40);
        noteCanvasBeyond("depthInfoTextSizeMm", 2, 40);
        data_.labels = labels_;
    }

    // Read whether or not the file has plateaus: a file without makes them
    // its first plateau's.
    void readTopLevelShapes() {
        for (const Json& element : *shapesValue_) {
            if (!element.is_object()) {
                continue;
            }
            // Both lists grow together, so the same index gives a shape and the object it came
            // from. An element that does not read as a shape enters neither.
            if (ShapePtr read = deserializeShape(element, labels_)) {
                topLevelShapes_.push_back(std::move(read));
                topLevelObjects_.push_back(&element);
            }
        }
    }

    void readPlateaus() {
        const auto shapeReader = [this](const Json& object) {
            // A shape read as the file streamed in stands by its placeholder.
            if (const StreamedProject::Shape* read =
                    streamed_ != nullptr ? streamed_->placeheld(object) : nullptr) {
                // Such a shape was held to its limits while streaming, so its notes are copied
                // here and take the place they would have had in a plain read.
                clamped_.insert(clamped_.end(), read->clamped.begin(), read->clamped.end());
                return read->shape;
            }
            return readPlateauShape(object, labels_, clamped_);
        };
        // The first key present ends the search, so "oltPlateaus" is looked at only without
        // "foamPlateaus". With neither, plateaus_ stays unset and run makes a plateau from the
        // top-level shapes.
        for (const char* key : {"foamPlateaus", "oltPlateaus"}) {
            if (root_.contains(key)) {
                plateaus_ = FoamPlateau::decodeList(*jsonMember(root_, key), shapeReader,
                                                    &plateausClamped_);
                return;
            }
        }
    }

    // Absent and null both mean no older outline. Any other value must read as one, or the whole
    // file is refused.
    void readOlderStock() {
        const Json* stockValue = jsonMember(root_, "oltFoamStock");
        if (stockValue != nullptr && !stockValue->is_null()) {
            olderStock_ = FoamStock::fromJson(*stockValue);
            if (!olderStock_) {
                throw FormatError(QStringLiteral("Invalid foam outline."));
            }
        }
    }

    // Watermarks of older files, listed apart: they go before the shapes.
    void readOlderWatermarks() {
        ShapeList watermarks;
        const Json* list = jsonMember(root_, "watermarks");
        if (list != nullptr && list->is_array()) {
            for (const Json& element : *list) {
                if (element.is_object()) {
                    if (auto watermark = deserializeLegacyWatermark(element)) {
                        watermarks.push_back(std::move(watermark));
                    }
                }
            }
        }
        // The null entries keep the two lists aligned: with two watermarks and three shapes,
        // indexes 0 and 1 have no object and indexes 2 to 4 have theirs.
        if (!watermarks.empty()) {
            topLevelShapes_.insert(topLevelShapes_.begin(), watermarks.begin(), watermarks.end());
            topLevelObjects_.insert(topLevelObjects_.begin(), watermarks.size(), nullptr);
        }
    }

    // The machine's values among the canvas's, and the view values looked
    // at for the notice.
    void readMachine() {
        // Held to the plateau size range as the work-area setter holds it, so
        // that an older file whose canvas size lies outside it saves a
        // project that opens again.
        using namespace plateau_limits;
        const QSizeF readWorkArea = readSize(canvasMember("workArea"), controller_.workAreaMm());
        const QSizeF workArea(clampDouble(readWorkArea.width(), kMinSideMm, kMaxSideMm),
                              clampDouble(readWorkArea.height(), kMinSideMm, kMaxSideMm));
        if (workArea != readWorkArea) {
            noteCanvas("workArea");
        }
        const double readSpeed = readDouble(canvasMember("maxTravelSpeedMmMin"),
                                            controller_.document.maxTravelSpeedMmMin);
        const double maxSpeed = clampDouble(readSpeed, kMinTravelSpeedMmMin, kMaxTravelSpeedMmMin);
        if (maxSpeed != readSpeed) {
            noteCanvas("maxTravelSpeedMmMin");
        }
        // A missing or unknown profile is detected from the area and speed after clamping, so it
        // fits the values that are kept.
        data_.machineProfile =
            machineProfileFromString(readTrimmedText(canvasMember("machineProfile")))
                .value_or(detectMachineProfile(workArea, maxSpeed));
        // The fallback uses the height after clamping, so the work area has to be settled first.
        const QPointF readOrigin =
            readOffset(canvasMember("gcodeOriginMm"), QPointF(0, workArea.height()));
        // Where a plateau's origin may lie: a plateau built from it saves a
        // project that opens again.
        const QPointF origin = pointWithinLimits(readOrigin);
        if (origin != readOrigin) {
            noteCanvas("gcodeOriginMm");
        }
        // These calls only note the value; applyCanvas does the clamping later with bounds of its
        // own. A range changed in one place must be changed in the other, or the notice and the
        // document disagree.
        noteCanvasBeyond("plateThicknessMm", kMinThicknessMm, kMaxThicknessMm);
        noteCanvasBeyond("ppm", 0.005, 20);
        noteCanvasBeyond("gridStepMm", EditorController::kMinGridStepMm,
                         EditorController::kMaxGridStepMm);
        noteCanvasBeyond("selectionTolerancePx", 2, 30);
        data_.workAreaMm = workArea;
        data_.maxTravelSpeedMmMin = maxSpeed;
        data_.gcodeOriginMm = origin;
        data_.workspaceColor = readColor(canvasMember("workspaceColor"), EditorController::kWhite);
    }

    // "Plateau 1" of a file without plateaus, of its top-level shapes.
    void makePlateauOfTopLevelShapes() {
        using namespace plateau_limits;
        // A repeated id is read again under a new one: held after that.
        ShapeList shapes = withUniqueIds(std::move(topLevelShapes_), topLevelObjects_, labels_);
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            // Older watermarks have a null object and are checked on the shape alone.
            holdWithinLimits(*shapes[i],
                             i < topLevelObjects_.size() ? topLevelObjects_[i] : nullptr, clamped_);
        }
        const double thickness = clampDouble(readDouble(canvasMember("plateThicknessMm"), 18),
                                             kMinThicknessMm, kMaxThicknessMm);
        // The stock is the older outline when the file has one, otherwise the default in the
        // workspace color read by readMachine.
        plateaus_ = PlateauList{std::make_shared<FoamPlateau>(
            QStringLiteral("plateau_1"), QStringLiteral("Plateau 1"), data_.workAreaMm, thickness,
            olderStock_.value_or(EditorController::defaultStock(data_.workspaceColor)),
            data_.gcodeOriginMm, std::move(shapes))};
    }

    ProjectData finish() {
        // Set by this point: either readPlateaus filled it or run made a plateau.
        data_.plateaus = std::move(*plateaus_);
        data_.activePlateauId = jsonText(jsonMember(root_, "activePlateauId"));
        // The older key is read only when the first gives no text. With neither, the plateau
        // active before loading is tried when the data is applied.
        if (!data_.activePlateauId) {
            data_.activePlateauId = jsonText(jsonMember(root_, "oltActivePlateauId"));
        }
        std::vector<ClampedShapeValues>& notes = data_.clampedValues;
        if (!canvasClamped_.keys.empty()) {
            notes.push_back(std::move(canvasClamped_));
        }
        for (ClampedPlateauValues& plateau : plateausClamped_) {
            notes.push_back({std::move(plateau.plateau), std::move(plateau.keys),
                             ClampedShapeValues::Owner::plateau});
        }
        notes.insert(notes.end(), std::make_move_iterator(presetsClamped_.begin()),
                     std::make_move_iterator(presetsClamped_.end()));
        notes.insert(notes.end(), std::make_move_iterator(clamped_.begin()),
                     std::make_move_iterator(clamped_.end()));
        return std::move(data_);
    }

    const EditorController& controller_;
    const Json& root_;
    const StreamedProject* streamed_;
    ProjectData data_;
    const Json* shapesValue_ = nullptr;
    ShapeLabelDefaults labels_;
    ClampedShapeValues canvasClamped_{QString(), {}, ClampedShapeValues::Owner::canvas};
    std::vector<ClampedPlateauValues> plateausClamped_;
    std::vector<ClampedShapeValues> presetsClamped_;
    std::vector<ClampedShapeValues> clamped_;
    ShapeList topLevelShapes_;
    std::vector<const Json*> topLevelObjects_;
    std::optional<PlateauList> plateaus_;
    std::optional<FoamStock> olderStock_;
};

}  // namespace

ProjectData ProjectReader::decode(const Json& root) const {
    // Everything that can refuse the document, with no change to it.
    return ProjectDecoding(controller_, root).run();
}

// The root holds placeholders for shapes already read, so it is decoded together with the project
// that can resolve them.
ProjectData ProjectReader::decodeStreamed(const StreamedProject& project) const {
    return ProjectDecoding(controller_, project.root, &project).run();
}

// The data is held by reference and its parts are moved out step by step, so it must outlive this
// object and cannot be applied twice.
ProjectApplying::ProjectApplying(const ProjectReader& reader, ProjectData& data)
    : reader_(reader), controller_(reader.controller_), tools_(reader.tools_), data_(data) {}

// Shapes are listed after the plateaus have been taken over, so the list holds those now in the
// document. The empty argument to notify means all of them.
void ProjectApplying::run() {
    begin();
    takePlateausOver();
    applySettings();
    applyExecutionOrder();
    takeShapesRead(controller_.allShapes());
    notify(std::nullopt);
}

// The layout origin's place on screen is worked out while the old plateaus still give the active
// offset. With a pan of (100, 50), an offset of (20, 0) and a ppm of 2, it is (60, 50). The active
// id is also saved before the reset callback runs.
void ProjectApplying::begin() {
    layoutOriginOnScreen_ =
        controller_.view.pan - controller_.activeOffset() * controller_.view.ppm;
    previousActiveId_ = controller_.view.activePlateauId;
    if (reader_.resetTransientUiState) {
        reader_.resetTransientUiState();
    }
    for (const PlateauPtr& plateau : data_.plateaus) {
        if (!plateau->stock) {
            plateau->stock = EditorController::defaultStock(data_.workspaceColor);
        }
    }
}

void ProjectApplying::takePlateausOver() {
    const PlateauList& open = controller_.document.foamPlateaus;
    // A plateau whose id is already open is moved into the open object, so pointers held elsewhere
    // still reach the plateau in the document. Each open one is used once: with A and B open and a
    // file listing B, A, B, the last B keeps its own object, where reuse would put one object in
    // the list twice.
    std::vector<bool> continued(open.size(), false);
    for (PlateauPtr& plateau : data_.plateaus) {
        for (std::size_t j = 0; j < open.size(); ++j) {
            if (!continued[j] && open[j]->id == plateau->id) {
                continued[j] = true;
                *open[j] = std::move(*plateau);
                plateau = open[j];
                break;
            }
        }
    }
    // The reference named open refers to this very list, so it is replaced only after the loop.
    // The new list follows the file's order, and open plateaus the file does not have drop out.
    controller_.document.foamPlateaus = std::move(data_.plateaus);
    FoamPlateau::arrange(controller_.document.foamPlateaus);
}

// The active plateau is chosen before the canvas is applied, because the thickness and the pan
// both depend on it.
void ProjectApplying::applySettings() {
    applyActivePlateau();
    applyToolLibrary();
    applyCanvas();
}

void ProjectApplying::applyActivePlateau() {
    std::optional<QString> activeId = std::move(data_.activePlateauId);
    if (!activeId) {
        activeId = previousActiveId_;
    }
    // Cleared first, so an id that matches no loaded plateau does not linger. The first plateau
    // then takes its place, and without plateaus there is no active one.
    controller_.view.activePlateauId.reset();
    for (const PlateauPtr& plateau : controller_.document.foamPlateaus) {
        if (activeId && plateau->id == *activeId) {
            controller_.view.activePlateauId = plateau->id;
        }
    }
    if (!controller_.view.activePlateauId && !controller_.document.foamPlateaus.empty()) {
        controller_.view.activePlateauId = controller_.document.foamPlateaus.front()->id;
    }
}

void ProjectApplying::applyToolLibrary() {
    controller_.document.toolLibrary = std::move(data_.toolLibrary);
    // Looked up once the new library is in place. An id that names no preset becomes none, so the
    // document does not keep a default it cannot find.
    controller_.document.defaultToolPresetId = controller_.toolPresetById(data_.defaultToolPresetId)
                                                   ? std::optional(data_.defaultToolPresetId)
                                                   : std::nullopt;
}

// The view's values fall back on what the window shows.
void ProjectApplying::applyCanvas() {
    const auto canvasMember = [this](const char* key) { return jsonMember(data_.canvas, key); };
    Document& document = controller_.document;
    ViewState& view = controller_.view;
    const QSizeF workArea = data_.workAreaMm;
    const QPointF origin = data_.gcodeOriginMm;
    // The selection was made in the document before loading, so it is dropped.
    view.selection.clear();
    document.noPlateauWorkAreaMm = workArea;
    document.machineProfile = data_.machineProfile;
    document.maxTravelSpeedMmMin = data_.maxTravelSpeedMmMin;
    const PlateauPtr active = controller_.activePlateau();
    document.noPlateauThicknessMm =
        clampDouble(readDouble(canvasMember("plateThicknessMm"),
                               active ? active->thickness : document.noPlateauThicknessMm),
                    plateau_limits::kMinThicknessMm, plateau_limits::kMaxThicknessMm);
    // Set before the pan, which multiplies the offset by the new scale.
    view.ppm = clampDouble(readDouble(canvasMember("ppm"), view.ppm), 0.005, 20);
    // The stored pan leaves out the active plateau's offset, which is added back here. Without a
    // stored pan, the origin saved by begin is used: from (60, 50), a new offset of (30, 0) at a
    // ppm of 2 gives (120, 50), and the layout origin stays where it was on screen.
    view.pan = readOffset(canvasMember("pan"), layoutOriginOnScreen_) +
               controller_.activeOffset() * view.ppm;
    view.gridStepMm =
        clampDouble(readDouble(canvasMember("gridStepMm"), view.gridStepMm),
                    EditorController::kMinGridStepMm, EditorController::kMaxGridStepMm);
    view.selectionTolerancePx = clampDouble(
        readDouble(canvasMember("selectionTolerancePx"), view.selectionTolerancePx), 2, 30);
    view.showSelectionZone = readBool(canvasMember("showSelectionZone"), view.showSelectionZone);
    view.showGrid = readBool(canvasMember("showGrid"), view.showGrid);
    view.snapToGrid = readBool(canvasMember("snapToGrid"), view.snapToGrid);
    view.showShapeNames = readBool(canvasMember("showShapeNames"), view.showShapeNames);
    view.showShapeDepths = readBool(canvasMember("showShapeDepths"), view.showShapeDepths);
    // Unlike the view's values, a missing fill color becomes 0 and does not keep the open
    // document's.
    document.contourFillColor = readColor(canvasMember("contourFillColor"), 0);
    // Held inside the work area here, while the origin given to a plateau may lie outside it. In
    // an area of 600 by 400, (700, -5) becomes (600, 0).
    document.noPlateauGcodeOriginMm = QPointF(clampDouble(origin.x(), 0, workArea.width()),
                                              clampDouble(origin.y(), 0, workArea.height()));
    view.settingGcodeOrigin = false;
    view.cameraInitialized = true;
}

void ProjectApplying::applyExecutionOrder() {
    controller_.document.executionOrderShapeIds = std::move(data_.executionOrder);
    // Needs the loaded plateaus in place, since the order is brought in line with the shapes the
    // controller holds.
    syncExecutionOrderWithShapes(controller_);
}

void ProjectApplying::takeShapesRead(const ShapeList& read) {
    // Done before new shapes can be made, so that their ids do not repeat loaded ones.
    raiseIdCounterPast(read);
    if (reader_.decodeWatermarkImage) {
        for (const ShapePtr& shape : read) {
            if (shape->type() == ShapeType::watermark) {
                // The cast relies on the type check just above. Without a callback, no image is
                // decoded here.
                reader_.decodeWatermarkImage(std::static_pointer_cast<WatermarkItem>(shape));
            }
        }
    }
}

// With a list, only the named shapes are synced and refreshed; without one, the whole document is.
// Syncing comes before the refresh, so listeners see shapes that already match their presets. The
// library is saved to the preferences in both cases, so a caller that must not change the user's
// has to supply a separate store.
void ProjectApplying::notify(std::optional<ShapeList> named) {
    if (named) {
        tools_.syncLinkedShapesWithToolPresets(*named);
    } else {
        tools_.syncAllLinkedShapesWithToolPresets();
    }
    tools_.saveToolLibraryToPrefs();
    if (named) {
        controller_.refreshAdded(*named);
    } else {
        controller_.notifyListeners();
    }
}

// Taken by value, so the steps can move parts out of a copy that lives until run returns.
void ProjectReader::apply(ProjectData data) {
    ProjectApplying(*this, data).run();
}

}  // namespace quarv
