#include "document/project_reader.h"

#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <set>
#include <unordered_set>

#include "document/editor_controller.h"
#include "document/project_writer.h"
#include "document/shape_json.h"
#include "document/tool_library.h"
#include "shapes/shape_limits.h"
#include "shapes/watermark_item.h"
#include "utils/bounded_read.h"
#include "utils/format_error.h"
#include "utils/json_values.h"
#include "utils/math.h"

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
    raiseIdCounterPast(shapes);
    std::set<QString> seen;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (seen.insert(shapes[i]->id()).second) {
            continue;
        }
        Json copy = objects[i] != nullptr ? *objects[i] : serializeShape(*shapes[i]);
        copy["id"] = IdGenerator::next(toString(shapes[i]->type())).toStdString();
        if (ShapePtr fresh = deserializeShape(copy, labels)) {
            seen.insert(fresh->id());
            shapes[i] = std::move(fresh);
        }
    }
    return shapes;
}

// Holds the V-bit values a preset passes on to its shapes as a shape's own
// are held, so that a linked shape takes no value beyond them; gives the
// keys of the values changed.
std::vector<QString> holdVBitWithinLimits(ToolPreset& preset) {
    std::vector<QString> changed;
    const ToolPreset defaults;
    const auto hold = [&changed](double& value, double max, double fallback, const char* key) {
        const double held = std::isfinite(value) ? std::clamp(value, -max, max) : fallback;
        if (!(held == value)) {
            value = held;
            changed.push_back(QString::fromLatin1(key));
        }
    };
    hold(preset.vBitAngleDeg, shape_limits::kMaxVBitAngleDeg, defaults.vBitAngleDeg,
         "vBitAngleDeg");
    hold(preset.vBitTipDiameterMm, shape_limits::kMaxToolDiameterMm, defaults.vBitTipDiameterMm,
         "vBitTipDiameterMm");
    return changed;
}

// Brings a shape's place, size and machining values that no machine can use
// to their bounds, noting the shape and the values changed in `clamped`.
void holdWithinLimits(ShapeItem& shape, std::vector<ClampedShapeValues>& clamped) {
    std::vector<QString> keys = clampShapeToLimits(shape);
    if (!keys.empty()) {
        const QString name = shape.name.trimmed();
        clamped.push_back({name.isEmpty() ? shape.id() : name, std::move(keys)});
    }
}

}  // namespace

QString projectFileTooLargeReason(qint64 fileBytes) {
    return QStringLiteral("File of %1 bytes: a project opens up to %2 bytes.")
        .arg(fileBytes)
        .arg(kMaxProjectFileBytes);
}

QByteArray readProjectFile(const QString& path) {
    // Said before anything is read, with the file's own size.
    const QFileInfo info(path);
    if (info.isFile() && info.size() > kMaxProjectFileBytes) {
        throw FormatError(projectFileTooLargeReason(info.size()));
    }
    try {
        return readRegularFile(path, kMaxProjectFileBytes);
    } catch (const std::bad_alloc&) {
        throw FormatError(notEnoughMemoryReason());
    }
}

Json decodeProjectText(const QByteArray& bytes, std::int64_t maxTreeBytes) {
    Json root;
    try {
        root = parseJsonDocument(bytes, maxTreeBytes);
    } catch (const std::bad_alloc&) {
        throw FormatError(notEnoughMemoryReason());
    } catch (const JsonTextError& error) {
        if (!error.tooLarge()) {
            throw;
        }
        throw FormatError(
            QStringLiteral("Project too large to open: its values take more than %1 MiB of memory.")
                .arg(maxTreeBytes >> 20));
    }
    if (!root.is_object()) {
        releaseJsonTree(root);
        throw FormatError(QStringLiteral("Invalid project root."));
    }
    return root;
}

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
    if (std::find(all.begin(), all.end(), watermark) == all.end()) {
        return;
    }
    const QImage image = QImage::fromData(watermark->imageBytes);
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
    const auto translate = [&tr](const QString& french, const QString& english) {
        return tr ? tr(french, english) : french;
    };
    QStringList owners;
    for (const ClampedShapeValues& entry : clamped) {
        QStringList keys;
        for (const QString& key : entry.keys) {
            keys << key;
        }
        const QString owner = entry.owner == ClampedShapeValues::Owner::canvas
                                  ? translate(QStringLiteral("Canevas"), QStringLiteral("Canvas"))
                                  : entry.shape;
        owners << owner + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return translate(QStringLiteral("Valeurs hors limites ramenees a leur limite : "),
                     QStringLiteral("Out-of-range values brought to their limit: ")) +
           owners.join(QStringLiteral(", ")) + QLatin1Char('.');
}

std::vector<ClampedShapeValues> ProjectReader::loadProjectFromMap(const Json& object) {
    ProjectData data = decode(object);
    std::vector<ClampedShapeValues> clamped = data.clampedValues;
    apply(std::move(data));
    return clamped;
}

ProjectData ProjectReader::decode(const Json& root) const {
    // Everything that can refuse the document, with no change to it.
    const auto format = jsonText(jsonMember(root, "format"));
    if (format && *format != QLatin1String("qrv")) {
        throw FormatError(QStringLiteral("Unsupported format: ") + *format);
    }
    const Json* canvasValue = jsonObjectMember(root, "canvas");
    const Json canvas = canvasValue != nullptr ? *canvasValue : Json::object();
    const auto canvasMember = [&canvas](const char* key) { return jsonMember(canvas, key); };
    const Json* shapesValue = jsonMember(root, "shapes");
    if (shapesValue == nullptr || !shapesValue->is_array()) {
        throw FormatError(QStringLiteral("Missing \"shapes\" list."));
    }

    // The canvas's values beyond their bounds, then the plateaus', the tool
    // presets' and the shapes'.
    ClampedShapeValues canvasClamped{QString(), {}, ClampedShapeValues::Owner::canvas};
    const auto noteCanvas = [&canvasClamped](const char* key) {
        canvasClamped.keys.push_back(QString::fromLatin1(key));
    };
    // A view value is read when the data is applied, falling back on the
    // open document's: here it is only looked at.
    const auto noteCanvasBeyond = [&](const char* key, double low, double high) {
        const double stored = readDouble(canvasMember(key), std::nan(""));
        if (!std::isnan(stored) && clampDouble(stored, low, high) != stored) {
            noteCanvas(key);
        }
    };
    std::vector<ClampedPlateauValues> plateausClamped;
    std::vector<ClampedShapeValues> presetsClamped;

    std::vector<ToolPreset> library;
    if (const Json* list = jsonMember(root, "toolLibrary"); list != nullptr && list->is_array()) {
        for (const Json& element : *list) {
            if (element.is_object()) {
                std::vector<ToolPreset::ClampedValue> values;
                ToolPreset preset = ToolPreset::fromJson(element, newToolPresetId(), &values);
                std::vector<QString> keys;
                for (const ToolPreset::ClampedValue& value : values) {
                    keys.push_back(value.key);
                }
                for (QString& key : holdVBitWithinLimits(preset)) {
                    keys.push_back(std::move(key));
                }
                if (!keys.empty()) {
                    const QString name = preset.name.trimmed();
                    presetsClamped.push_back({name.isEmpty() ? preset.id : name, std::move(keys),
                                              ClampedShapeValues::Owner::toolPreset});
                }
                library.push_back(std::move(preset));
            }
        }
    }
    if (library.empty()) {
        library = buildDefaultToolPresets();
    }

    QString defaultToolPresetId = readTrimmedText(jsonMember(root, "defaultToolPresetId"));
    if (defaultToolPresetId.isEmpty()) {
        defaultToolPresetId =
            controller_.document.defaultToolPresetId.value_or(QString()).trimmed();
    }

    std::vector<QString> executionOrder;
    const Json* orderValue = jsonMember(root, "executionOrderShapeIds");
    // The open document's own order takes the change kept in place.
    const OrderChange* orderChange =
        orderValue != nullptr && keptOrder ? keptOrder(*orderValue) : nullptr;
    if (orderChange != nullptr) {
        if (orderChange->from > orderChange->to ||
            orderChange->to > controller_.document.executionOrderShapeIds.size()) {
            throw FormatError(QStringLiteral("Invalid history snapshot."));
        }
    } else if (orderValue != nullptr && orderValue->is_array()) {
        executionOrder = readOrderIds(*orderValue);
    }

    ShapeLabelDefaults labels;
    labels.nameLabelTextSizeMm =
        clampDouble(readDouble(canvasMember("nameInfoTextSizeMm"), 6), 2, 40);
    labels.depthLabelTextSizeMm =
        clampDouble(readDouble(canvasMember("depthInfoTextSizeMm"), 5.5), 2, 40);
    noteCanvasBeyond("nameInfoTextSizeMm", 2, 40);
    noteCanvasBeyond("depthInfoTextSizeMm", 2, 40);

    const auto kept = [this](const Json& object) {
        return keptShape ? keptShape(object) : ShapePtr();
    };
    ShapeList topLevelShapes;
    std::vector<const Json*> topLevelObjects;
    for (const Json& element : *shapesValue) {
        if (!element.is_object()) {
            continue;
        }
        if (ShapePtr shape = kept(element)) {
            topLevelShapes.push_back(std::move(shape));
            topLevelObjects.push_back(nullptr);
        } else if (ShapePtr read = deserializeShape(element, labels)) {
            topLevelShapes.push_back(std::move(read));
            topLevelObjects.push_back(&element);
        }
    }

    std::vector<ClampedShapeValues> clamped;
    std::optional<PlateauList> plateaus;
    bool keptAny = false;
    bool keptAlone = false;
    ShapeList readAnew;
    const auto shapeReader = [labels, &kept, &clamped, &keptAny, &keptAlone,
                              &readAnew](const Json& object) {
        ShapePtr shape = kept(object);
        const bool taken = shape != nullptr;
        if (!shape) {
            shape = deserializeShape(object, labels);
        }
        if (shape) {
            const std::size_t before = clamped.size();
            holdWithinLimits(*shape, clamped);
            keptAny = keptAny || taken;
            keptAlone = keptAlone || taken;
            if (!taken || clamped.size() != before) {
                readAnew.push_back(shape);
            }
        }
        return shape;
    };
    // A stand-in for a list of shapes: the kept ones are the open
    // document's, within their bounds, and keep an empty slot until the
    // data is applied; the others are read as any shape.
    const PlateauList& openPlateaus = controller_.document.foamPlateaus;
    std::vector<const KeptListItem*> keptItems;
    const auto shapesReader = [this, &shapeReader, &keptAny, &keptItems, &openPlateaus](
                                  const Json& object, ShapeList& shapes, ShapeList& read) {
        const KeptList* list = keptList ? keptList(object) : nullptr;
        if (list == nullptr) {
            return false;
        }
        keptAny = true;
        // Room for every slot at once: the runs hold most of the shapes.
        std::size_t slotCount = 0;
        for (const KeptListItem& item : *list) {
            if (item.place) {
                const auto [plateau, place] = *item.place;
                if (item.count == 0 || plateau >= openPlateaus.size() ||
                    place + item.count > openPlateaus[plateau]->shapes.size()) {
                    throw FormatError(QStringLiteral("Invalid history snapshot."));
                }
            }
            slotCount += item.place ? item.count : 1;
        }
        if (spareShapes != nullptr && shapes.empty() && spareShapes->capacity() >= slotCount) {
            shapes.swap(*spareShapes);
        }
        shapes.reserve(shapes.size() + slotCount);
        for (const KeptListItem& item : *list) {
            if (item.place) {
                shapes.resize(shapes.size() + item.count);
                keptItems.push_back(&item);
                continue;
            }
            const Json shapeObject = parseJsonText(*item.text);
            ShapePtr shape = shapeObject.is_object() ? shapeReader(shapeObject) : nullptr;
            shapes.push_back(shape);
            read.push_back(std::move(shape));
        }
        return true;
    };
    std::vector<ProjectData::KeptSlot> keptSlots;
    std::optional<std::size_t> executionShapes;
    if (root.contains("foamPlateaus")) {
        plateaus = FoamPlateau::decodeList(*jsonMember(root, "foamPlateaus"), shapeReader,
                                           shapesReader, &plateausClamped);
        if (!keptItems.empty()) {
            // The runs of empty slots, in the order their items came; each
            // other shape was read.
            std::size_t count = 0;
            auto item = keptItems.begin();
            keptSlots.reserve(keptItems.size());
            for (const PlateauPtr& plateau : *plateaus) {
                ShapeList& shapes = plateau->shapes;
                for (std::size_t i = 0; i < shapes.size(); ++i) {
                    if (shapes[i]) {
                        count += shapes[i]->type() != ShapeType::watermark ? 1 : 0;
                        continue;
                    }
                    if (item == keptItems.end() || i + (*item)->count > shapes.size()) {
                        throw FormatError(QStringLiteral("Invalid history snapshot."));
                    }
                    const KeptListItem& run = **item;
                    keptSlots.push_back({&shapes[i], *run.place, run.count, run.linked});
                    count += run.execution;
                    i += run.count - 1;
                    ++item;
                }
            }
            if (!keptAlone) {
                executionShapes = count;
            }
        }
    } else if (root.contains("oltPlateaus")) {
        plateaus = FoamPlateau::decodeList(*jsonMember(root, "oltPlateaus"), shapeReader, {},
                                           &plateausClamped);
    }

    std::optional<FoamStock> olderStock;
    if (const Json* stockValue = jsonMember(root, "oltFoamStock");
        stockValue != nullptr && !stockValue->is_null()) {
        olderStock = FoamStock::fromJson(*stockValue);
        if (!olderStock) {
            throw FormatError(QStringLiteral("Invalid foam outline."));
        }
    }

    ShapeList olderWatermarks;
    if (const Json* list = jsonMember(root, "watermarks"); list != nullptr && list->is_array()) {
        for (const Json& element : *list) {
            if (element.is_object()) {
                if (auto watermark = deserializeLegacyWatermark(element)) {
                    olderWatermarks.push_back(std::move(watermark));
                }
            }
        }
    }
    if (!olderWatermarks.empty()) {
        topLevelShapes.insert(topLevelShapes.begin(), olderWatermarks.begin(),
                              olderWatermarks.end());
        topLevelObjects.insert(topLevelObjects.begin(), olderWatermarks.size(), nullptr);
    }

    // Held to the plateau size range as the work-area setter holds it, so that
    // an older file whose canvas size lies outside it saves a project that
    // opens again.
    using namespace plateau_limits;
    const QSizeF readWorkArea = readSize(canvasMember("workArea"), controller_.workAreaMm());
    const QSizeF workArea(clampDouble(readWorkArea.width(), kMinSideMm, kMaxSideMm),
                          clampDouble(readWorkArea.height(), kMinSideMm, kMaxSideMm));
    if (workArea != readWorkArea) {
        noteCanvas("workArea");
    }
    const double readSpeed =
        readDouble(canvasMember("maxTravelSpeedMmMin"), controller_.document.maxTravelSpeedMmMin);
    const double maxSpeed = clampDouble(readSpeed, kMinTravelSpeedMmMin, kMaxTravelSpeedMmMin);
    if (maxSpeed != readSpeed) {
        noteCanvas("maxTravelSpeedMmMin");
    }
    const MachineProfile profile =
        machineProfileFromString(readTrimmedText(canvasMember("machineProfile")))
            .value_or(detectMachineProfile(workArea, maxSpeed));
    const QPointF readOrigin =
        readOffset(canvasMember("gcodeOriginMm"), QPointF(0, workArea.height()));
    // Where a plateau's origin may lie: a plateau built from it saves a
    // project that opens again.
    const QPointF origin = pointWithinLimits(readOrigin);
    if (origin != readOrigin) {
        noteCanvas("gcodeOriginMm");
    }
    noteCanvasBeyond("plateThicknessMm", kMinThicknessMm, kMaxThicknessMm);
    noteCanvasBeyond("ppm", 0.005, 20);
    noteCanvasBeyond("gridStepMm", 1, 200);
    noteCanvasBeyond("selectionTolerancePx", 2, 30);
    const std::uint32_t workspaceColor =
        readColor(canvasMember("workspaceColor"), EditorController::kWhite);

    if (!plateaus) {
        // A repeated id is read again under a new one: held after that.
        ShapeList shapes = withUniqueIds(std::move(topLevelShapes), topLevelObjects, labels);
        for (const ShapePtr& shape : shapes) {
            holdWithinLimits(*shape, clamped);
        }
        const double thickness = clampDouble(readDouble(canvasMember("plateThicknessMm"), 18),
                                             kMinThicknessMm, kMaxThicknessMm);
        plateaus = PlateauList{std::make_shared<FoamPlateau>(
            QStringLiteral("plateau_1"), QStringLiteral("Plateau 1"), workArea, thickness,
            olderStock.value_or(EditorController::defaultStock(workspaceColor)), origin,
            std::move(shapes))};
    }

    ProjectData data;
    data.plateaus = std::move(*plateaus);
    data.activePlateauId = jsonText(jsonMember(root, "activePlateauId"));
    if (!data.activePlateauId) {
        data.activePlateauId = jsonText(jsonMember(root, "oltActivePlateauId"));
    }
    data.toolLibrary = std::move(library);
    data.defaultToolPresetId = std::move(defaultToolPresetId);
    data.executionOrder = std::move(executionOrder);
    data.orderKept = orderChange != nullptr;
    if (orderChange != nullptr) {
        data.orderChange = *orderChange;
    }
    data.workAreaMm = workArea;
    data.maxTravelSpeedMmMin = maxSpeed;
    data.machineProfile = profile;
    data.gcodeOriginMm = origin;
    data.workspaceColor = workspaceColor;
    data.canvas = canvas;
    if (!canvasClamped.keys.empty()) {
        data.clampedValues.push_back(std::move(canvasClamped));
    }
    for (ClampedPlateauValues& plateau : plateausClamped) {
        data.clampedValues.push_back({std::move(plateau.plateau), std::move(plateau.keys),
                                      ClampedShapeValues::Owner::plateau});
    }
    data.clampedValues.insert(data.clampedValues.end(),
                              std::make_move_iterator(presetsClamped.begin()),
                              std::make_move_iterator(presetsClamped.end()));
    data.clampedValues.insert(data.clampedValues.end(), std::make_move_iterator(clamped.begin()),
                              std::make_move_iterator(clamped.end()));
    if (keptAny && root.contains("foamPlateaus")) {
        data.readAnew = std::move(readAnew);
    }
    data.keptSlots = std::move(keptSlots);
    data.executionShapes = executionShapes;
    return data;
}

void ProjectReader::apply(ProjectData data) {
    const Json& canvas = data.canvas;
    const auto canvasMember = [&canvas](const char* key) { return jsonMember(canvas, key); };
    const QSizeF workArea = data.workAreaMm;
    const QPointF origin = data.gcodeOriginMm;
    const QPointF layoutOriginOnScreen =
        controller_.view.pan - controller_.activeOffset() * controller_.view.ppm;
    const std::optional<QString> previousActiveId = controller_.view.activePlateauId;

    // The document is replaced from here on; nothing below can fail.
    if (resetTransientUiState) {
        resetTransientUiState();
    }
    for (const PlateauPtr& plateau : data.plateaus) {
        if (!plateau->stock) {
            plateau->stock = EditorController::defaultStock(data.workspaceColor);
        }
    }
    // A plateau read takes the place of the open one of its id in that very
    // object, so that what holds the plateau sees it as read. The shapes
    // taken as they are move over from the open lists that go so, and are
    // shared with the others; a place taken twice would leave a slot
    // empty, which goes too.
    const PlateauList& open = controller_.document.foamPlateaus;
    std::vector<std::optional<std::size_t>> continues(data.plateaus.size());
    std::vector<bool> continued(open.size(), false);
    for (std::size_t i = 0; i < data.plateaus.size(); ++i) {
        for (std::size_t j = 0; j < open.size(); ++j) {
            if (!continued[j] && open[j]->id == data.plateaus[i]->id) {
                continues[i] = j;
                continued[j] = true;
                break;
            }
        }
    }
    bool emptySlot = false;
    for (const ProjectData::KeptSlot& kept : data.keptSlots) {
        const auto from =
            open[kept.from.plateau]->shapes.begin() + static_cast<std::ptrdiff_t>(kept.from.place);
        const auto count = static_cast<std::ptrdiff_t>(kept.count);
        if (continued[kept.from.plateau]) {
            std::move(from, from + count, kept.slot);
        } else {
            std::copy(from, from + count, kept.slot);
        }
        emptySlot =
            emptySlot || std::find(kept.slot, kept.slot + count, nullptr) != kept.slot + count;
    }
    if (emptySlot) {
        // What the reading noted of the slots no longer holds: the shapes
        // are looked at below.
        for (const PlateauPtr& plateau : data.plateaus) {
            std::erase(plateau->shapes, nullptr);
        }
        data.keptSlots.clear();
        data.executionShapes.reset();
    }
    for (std::size_t i = 0; i < data.plateaus.size(); ++i) {
        if (continues[i]) {
            const PlateauPtr& same = open[*continues[i]];
            ShapeList room = std::move(same->shapes);
            *same = std::move(*data.plateaus[i]);
            data.plateaus[i] = same;
            room.clear();
            if (spareShapes != nullptr && room.capacity() > spareShapes->capacity()) {
                *spareShapes = std::move(room);
            }
        }
    }
    controller_.document.foamPlateaus = std::move(data.plateaus);
    FoamPlateau::arrange(controller_.document.foamPlateaus);

    std::optional<QString> activeId = std::move(data.activePlateauId);
    if (!activeId) {
        activeId = previousActiveId;
    }
    controller_.view.activePlateauId.reset();
    for (const PlateauPtr& plateau : controller_.document.foamPlateaus) {
        if (activeId && plateau->id == *activeId) {
            controller_.view.activePlateauId = plateau->id;
        }
    }
    if (!controller_.view.activePlateauId && !controller_.document.foamPlateaus.empty()) {
        controller_.view.activePlateauId = controller_.document.foamPlateaus.front()->id;
    }

    controller_.document.toolLibrary = std::move(data.toolLibrary);
    controller_.document.defaultToolPresetId = controller_.toolPresetById(data.defaultToolPresetId)
                                                   ? std::optional(data.defaultToolPresetId)
                                                   : std::nullopt;

    controller_.view.selection.clear();
    controller_.document.noPlateauWorkAreaMm = workArea;
    controller_.document.machineProfile = data.machineProfile;
    controller_.document.maxTravelSpeedMmMin = data.maxTravelSpeedMmMin;
    const PlateauPtr active = controller_.activePlateau();
    controller_.document.noPlateauThicknessMm = clampDouble(
        readDouble(canvasMember("plateThicknessMm"),
                   active ? active->thickness : controller_.document.noPlateauThicknessMm),
        plateau_limits::kMinThicknessMm, plateau_limits::kMaxThicknessMm);
    controller_.view.ppm =
        clampDouble(readDouble(canvasMember("ppm"), controller_.view.ppm), 0.005, 20);
    controller_.view.pan = readOffset(canvasMember("pan"), layoutOriginOnScreen) +
                           controller_.activeOffset() * controller_.view.ppm;
    controller_.view.gridStepMm =
        clampDouble(readDouble(canvasMember("gridStepMm"), controller_.view.gridStepMm), 1, 200);
    controller_.view.selectionTolerancePx = clampDouble(
        readDouble(canvasMember("selectionTolerancePx"), controller_.view.selectionTolerancePx), 2,
        30);
    controller_.view.showSelectionZone =
        readBool(canvasMember("showSelectionZone"), controller_.view.showSelectionZone);
    controller_.view.showGrid = readBool(canvasMember("showGrid"), controller_.view.showGrid);
    controller_.view.snapToGrid = readBool(canvasMember("snapToGrid"), controller_.view.snapToGrid);
    controller_.view.showShapeNames =
        readBool(canvasMember("showShapeNames"), controller_.view.showShapeNames);
    controller_.view.showShapeDepths =
        readBool(canvasMember("showShapeDepths"), controller_.view.showShapeDepths);
    controller_.document.contourFillColor = readColor(canvasMember("contourFillColor"), 0);
    controller_.document.noPlateauGcodeOriginMm =
        QPointF(clampDouble(origin.x(), 0, workArea.width()),
                clampDouble(origin.y(), 0, workArea.height()));
    controller_.view.settingGcodeOrigin = false;
    controller_.view.cameraInitialized = true;

    // Execution order: ids of vanished shapes dropped, missing ones appended.
    // Every shape is looked at only where the reading did not tell enough.
    std::optional<ShapeList> allRead;
    const auto all = [&]() -> const ShapeList& {
        if (!allRead) {
            allRead = controller_.allShapes();
        }
        return *allRead;
    };
    std::vector<QString>& executionOrder =
        data.orderChange ? controller_.document.executionOrderShapeIds : data.executionOrder;
    if (data.orderChange) {
        // Within the order's places: decode checked them.
        data.orderChange->applyTo(executionOrder);
    }
    const auto executionShapes = [&] {
        if (data.executionShapes) {
            return *data.executionShapes;
        }
        return static_cast<std::size_t>(std::count_if(
            all().begin(), all().end(),
            [](const ShapePtr& shape) { return shape->type() != ShapeType::watermark; }));
    };
    if (!data.orderKept || executionOrder.size() != executionShapes()) {
        std::vector<QString> executionIds;
        for (const ShapePtr& shape : all()) {
            if (shape->type() != ShapeType::watermark) {
                executionIds.push_back(shape->id());
            }
        }
        const QSet<QString> present(executionIds.begin(), executionIds.end());
        std::erase_if(executionOrder,
                      [&present](const QString& id) { return !present.contains(id); });
        QSet<QString> listed(executionOrder.begin(), executionOrder.end());
        for (const QString& id : executionIds) {
            if (!listed.contains(id)) {
                executionOrder.push_back(id);
                listed.insert(id);
            }
        }
    }
    if (!data.orderChange) {
        controller_.document.executionOrderShapeIds = std::move(executionOrder);
    }

    // The shapes kept from the open document raised the counter already,
    // and a kept shape is no watermark: those were all read anew.
    const ShapeList& readAnew = data.readAnew ? *data.readAnew : all();
    raiseIdCounterPast(readAnew);

    if (decodeWatermarkImage) {
        for (const ShapePtr& shape : readAnew) {
            if (shape->type() == ShapeType::watermark) {
                decodeWatermarkImage(std::static_pointer_cast<WatermarkItem>(shape));
            }
        }
    }
    // A kept shape linked to a tool may take the tool's values, or lose its
    // link, in the sync below: it is named with the shapes read anew. The
    // others are not linked, and the sync leaves them.
    std::optional<ShapeList> changed = data.readAnew;
    if (changed && data.executionShapes) {
        for (const ProjectData::KeptSlot& kept : data.keptSlots) {
            for (const std::size_t linked : kept.linked) {
                changed->push_back(kept.slot[linked]);
            }
        }
        tools_.syncLinkedShapesWithToolPresets(*changed);
    } else {
        if (changed) {
            std::unordered_set<const ShapeItem*> anew;
            for (const ShapePtr& shape : *changed) {
                anew.insert(shape.get());
            }
            for (const ShapePtr& shape : all()) {
                const std::optional<QString>& tool = shape->machining.toolPresetId;
                if (tool && !tool->isEmpty() && !anew.contains(shape.get())) {
                    changed->push_back(shape);
                }
            }
        }
        tools_.syncAllLinkedShapesWithToolPresets();
    }
    tools_.saveToolLibraryToPrefs();
    if (changed) {
        controller_.refreshAdded(*changed);
    } else {
        controller_.notifyListeners();
    }
}

}  // namespace quarv
