#include "document/project_writer.h"
#include "document/history_snapshot_encoder.h"

#include <QDateTime>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "document/document.h"
#include "document/editor_controller.h"
#include "document/shape_json.h"
#include "document/shape_state_key.h"
#include "document/view_state.h"
#include "shapes/path_item.h"
#include "utils/json_pieces.h"
#include "utils/json_values.h"

namespace quarv {

namespace {

constexpr std::uint32_t kWorkspaceColor = 0xFFFFFFFFu;

using ShapeWriter = std::function<Json(const ShapeItem&)>;
using ShapeListWriter = FoamPlateau::ShapeListWriter;
// Writes the value of "executionOrderShapeIds".
using OrderWriter = std::function<Json(const std::vector<QString>&)>;

// The writer of a list that writes each shape with `shapeWriter`.
ShapeListWriter eachShape(ShapeWriter shapeWriter) {
    return [shapeWriter = std::move(shapeWriter)](const ShapeList& shapes) {
        Json list = Json::array();
        for (const ShapePtr& shape : shapes) {
            list.push_back(shapeWriter(*shape));
        }
        return list;
    };
}

Json orderIds(const std::vector<QString>& ids) {
    Json order = Json::array();
    for (const QString& id : ids) {
        order.push_back(id.toStdString());
    }
    return order;
}

Json serializeProjectWith(const Document& document, const ViewState& view,
                          ProjectWriteOptions options,
                          std::chrono::system_clock::time_point savedAt,
                          const ShapeListWriter& listWriter,
                          const OrderWriter& orderWriter = orderIds);

}  // namespace

QString formatSavedAt(std::chrono::system_clock::time_point time) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    const qint64 millis = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    const int extraMicros = static_cast<int>(micros - millis * 1000);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis).toLocalTime();
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (extraMicros != 0) {
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    }
    return text;
}

Json serializeProject(const Document& document, const ViewState& view, ProjectWriteOptions options,
                      std::chrono::system_clock::time_point savedAt) {
    return serializeProjectWith(
        document, view, options, savedAt,
        eachShape([](const ShapeItem& shape) { return serializeShape(shape); }));
}

namespace {

Json serializeProjectWith(const Document& document, const ViewState& view,
                          ProjectWriteOptions options,
                          std::chrono::system_clock::time_point savedAt,
                          const ShapeListWriter& listWriter, const OrderWriter& orderWriter) {
    const std::optional<ToolPreset> defaultPreset =
        document.toolPresetById(document.defaultToolPresetId);
    const PlateauPtr first =
        document.foamPlateaus.empty() ? nullptr : document.foamPlateaus.front();
    const QSizeF workArea = first ? first->size : document.noPlateauWorkAreaMm;
    const PlateauPtr active = document.plateauById(view.activePlateauId);

    Json canvas = Json::object();
    if (options.includeViewState) {
        const QPointF activeOffset = active ? active->offset : QPointF(0, 0);
        canvas["ppm"] = view.ppm;
        canvas["pan"] = jsonPoint(view.pan - activeOffset * view.ppm);
    }
    canvas["workArea"] = jsonSize(workArea);
    canvas["plateThicknessMm"] = first ? first->thickness : document.noPlateauThicknessMm;
    canvas["gridStepMm"] = view.gridStepMm;
    canvas["selectionTolerancePx"] = view.selectionTolerancePx;
    canvas["showSelectionZone"] = view.showSelectionZone;
    canvas["showGrid"] = view.showGrid;
    canvas["snapToGrid"] = view.snapToGrid;
    canvas["showShapeNames"] = view.showShapeNames;
    canvas["showShapeDepths"] = view.showShapeDepths;
    canvas["workspaceColor"] = kWorkspaceColor;
    canvas["contourFillColor"] = document.contourFillColor;
    canvas["gcodeOriginMm"] =
        jsonPoint(first ? first->gcodeOriginMm : QPointF(0, workArea.height()));
    canvas["machineProfile"] = toString(document.machineProfile).toStdString();
    canvas["maxTravelSpeedMmMin"] = document.maxTravelSpeedMmMin;

    Json root = Json::object();
    root["format"] = "qrv";
    root["version"] = 5;
    if (options.includeSavedAt) {
        root["savedAt"] = formatSavedAt(savedAt).toStdString();
    }
    root["canvas"] = std::move(canvas);
    Json plateaus = Json::array();
    for (const PlateauPtr& plateau : document.foamPlateaus) {
        plateaus.push_back(plateau->toJson(listWriter));
    }
    root["foamPlateaus"] = std::move(plateaus);
    if (options.includeViewState) {
        root["activePlateauId"] = active ? Json(active->id.toStdString()) : Json(nullptr);
    }
    Json library = Json::array();
    for (const ToolPreset& preset : document.toolLibrary) {
        library.push_back(preset.toJson());
    }
    root["toolLibrary"] = std::move(library);
    root["executionOrderShapeIds"] = orderWriter(document.executionOrderShapeIds);
    static const ShapeList noShapes;
    root["shapes"] = listWriter(first ? first->shapes : noShapes);
    if (defaultPreset) {
        root["defaultToolPresetId"] = defaultPreset->id.toStdString();
    }
    return root;
}

}  // namespace

std::string encodeProjectFile(const Json& document) {
    return encodeJson(document, true);
}

void writeProjectFile(const Document& document, const ViewState& view,
                      const std::function<void(std::string_view part)>& write,
                      std::chrono::system_clock::time_point savedAt) {
    constexpr std::size_t kPartBytes = 1 << 20;
    // The document with a numbered placeholder for every shape; a shape
    // listed twice has a placeholder in each list.
    std::vector<const ShapeItem*> shapes;
    const Json value = serializeProjectWith(document, view, {}, savedAt,
                                            eachShape([&shapes](const ShapeItem& shape) {
                                                shapes.push_back(&shape);
                                                return Json::binary({}, shapes.size() - 1);
                                            }));
    std::string text;
    text.reserve(kPartBytes + kPartBytes / 4);
    encodeJsonWithPieces(
        value, true,
        [&](std::uint64_t piece, int depth, std::string& out) {
            appendIndentedShapeText(*shapes[piece], depth, out);
            if (out.size() >= kPartBytes) {
                write(out);
                out.clear();
            }
        },
        text);
    write(text);
}

}  // namespace quarv

namespace quarv {

std::string encodeHistorySnapshot(const Document& document, const ViewState& view) {
    return encodeJson(serializeProject(document, view, {false, false}), false);
}

HistorySnapshot HistorySnapshotEncoder::encode(const Document& document, const ViewState& view,
                                               const ShapeList* edited, const ShapeList* added) {
    if (edited && !last_.empty()) {
        return encodeEdited(*edited);
    }
    // With a record of additions, the shapes of the last pass are as they
    // were; the added ones are written without a key.
    std::unordered_set<const ShapeItem*> addedShapes;
    const bool onlyAdded = added && !last_.empty();
    if (onlyAdded) {
        for (const ShapePtr& shape : *added) {
            addedShapes.insert(shape.get());
        }
    }
    const std::uint64_t lastPass = pass_;
    ++pass_;
    // The entry of a shape, keyed once per pass, and its text encoded again
    // only when its state key changed. A shape listed twice (its plateau and
    // the top-level list) is keyed once.
    const auto passEntry = [&](const ShapeItem& shape, Entry* known) -> Entry& {
        Entry& entry = known != nullptr ? *known : entries_[&shape];
        if (entry.pass == pass_) {
            return entry;
        }
        if (onlyAdded && addedShapes.contains(&shape)) {
            entry.key.clear();
            appendShapeEditKey(shape, entry.key);
            entry.keyed = true;
            entry.text = shapeText(shape);
        } else if (!onlyAdded || entry.pass != lastPass) {
            scratchKey_.clear();
            appendShapeEditKey(shape, scratchKey_);
            if (!entry.keyed || scratchKey_ != entry.key) {
                entry.key.swap(scratchKey_);
                entry.keyed = true;
                // A shape without a key (or a new one) has its text made;
                // the kept piece stays when it reads the same.
                HistorySnapshot::Piece text = shapeText(shape);
                if (!entry.text || *entry.text != *text) {
                    entry.text = std::move(text);
                }
            }
        }
        entry.pass = pass_;
        entry.places.clear();
        return entry;
    };
    // Each list of shapes is one placeholder, numbered in order; the one of
    // the execution order comes after them all.
    std::vector<const ShapeList*> lists;
    const auto listWriter = [&lists](const ShapeList& shapes) {
        lists.push_back(&shapes);
        return Json::binary({}, lists.size() - 1);
    };
    constexpr std::uint64_t kOrderPiece = std::numeric_limits<std::uint64_t>::max();
    const auto orderWriter = [](const std::vector<QString>&) {
        return Json::binary({}, kOrderPiece);
    };
    const Json value = serializeProjectWith(
        document, view, {false, false}, std::chrono::system_clock::now(), listWriter, orderWriter);
    // The text between shapes: mostly a comma, shared by all; a longer one
    // is the one of the last pass at the same place when it reads the same.
    std::vector<HistorySnapshot::Piece> pieces;
    pieces.reserve(last_.empty() ? 64 : 2 * entries_.size() + 16);
    std::vector<HistorySnapshot::Piece> literals;
    const auto takeLiteral = [&](std::string& text) {
        if (text.empty()) {
            return;
        }
        if (text == ",") {
            pieces.push_back(comma_);
        } else {
            const std::size_t index = literals.size();
            literals.push_back(index < literals_.size() && *literals_[index] == text
                                   ? literals_[index]
                                   : std::make_shared<const std::string>(text));
            pieces.push_back(literals.back());
        }
        text.clear();
    };
    std::vector<std::vector<ListedShape>> listed(lists.size());
    std::size_t seen = 0;
    std::string text;
    encodeJsonWithPieces(
        value, false,
        [&](std::uint64_t piece, int, std::string& out) {
            if (piece == kOrderPiece) {
                takeLiteral(out);
                pieces.push_back(orderText(document.executionOrderShapeIds));
                return;
            }
            // A list holding the same shapes at the same places as in the
            // last pass finds their entries there.
            const ShapeList& shapes = *lists[piece];
            const std::vector<ListedShape>* before =
                piece < listed_.size() ? &listed_[piece] : nullptr;
            std::vector<ListedShape>& now = listed[piece];
            now.reserve(shapes.size());
            out += '[';
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                const ShapeItem* shape = shapes[i].get();
                Entry* known = before && i < before->size() && (*before)[i].shape == shape
                                   ? (*before)[i].entry
                                   : nullptr;
                Entry& entry = passEntry(*shape, known);
                if (entry.places.empty()) {
                    ++seen;
                }
                if (i > 0) {
                    pieces.push_back(comma_);
                } else {
                    takeLiteral(out);
                }
                entry.places.push_back(pieces.size());
                pieces.push_back(entry.text);
                now.push_back({shape, &entry});
            }
            out += ']';
        },
        text);
    takeLiteral(text);
    // Entries are found by address: one whose shape is gone goes now, and a
    // new shape at a reused address is told apart by its key. Every entry
    // was seen when there are as many as shapes.
    if (seen != entries_.size()) {
        std::erase_if(entries_, [this](const auto& item) { return item.second.pass != pass_; });
    }
    literals_ = std::move(literals);
    listed_ = std::move(listed);
    last_ = HistorySnapshot(pieces, last_);
    return last_;
}

HistorySnapshot::Piece HistorySnapshotEncoder::orderText(const std::vector<QString>& ids) {
    if (!orderText_ || ids != orderIds_) {
        std::string text = "[";
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i > 0) {
                text += ',';
            }
            appendJsonString(ids[i].toStdString(), text);
        }
        text += ']';
        orderIds_ = ids;
        orderText_ = std::make_shared<const std::string>(std::move(text));
    }
    return orderText_;
}

HistorySnapshot HistorySnapshotEncoder::encodeEdited(const ShapeList& edited) {
    // No shape came or went since the last call: every shape of the
    // document has its entry, and the text between shapes stays.
    std::vector<std::pair<std::size_t, HistorySnapshot::Piece>> replaced;
    for (const ShapePtr& shape : edited) {
        const auto found = shape ? entries_.find(shape.get()) : entries_.end();
        if (found == entries_.end()) {
            continue;  // not in the document
        }
        Entry& entry = found->second;
        scratchKey_.clear();
        appendShapeEditKey(*shape, scratchKey_);
        if (entry.keyed && scratchKey_ == entry.key) {
            continue;
        }
        entry.key.swap(scratchKey_);
        entry.keyed = true;
        entry.text = shapeText(*shape);
        for (const std::size_t place : entry.places) {
            replaced.emplace_back(place, entry.text);
        }
    }
    if (!replaced.empty()) {
        last_ = last_.withPieces(std::move(replaced));
    }
    return last_;
}

HistorySnapshot::Piece HistorySnapshotEncoder::shapeText(const ShapeItem& shape) {
    scratchText_.clear();
    appendCompactShapeText(shape, scratchText_);
    return std::make_shared<const std::string>(scratchText_);
}

const HistorySnapshot::Piece* HistorySnapshotEncoder::textOf(const ShapeItem* shape) const {
    const auto found = entries_.find(shape);
    return found == entries_.end() || !found->second.text ? nullptr : &found->second.text;
}

namespace {

// The key of a stand-in object; no shape's object has it.
const std::string& standInKey() {
    static const std::string key(1, '\0');
    return key;
}

// Whether reading the shape's text back gives the shape as it is: its text
// holds all its state. A path keeps the source of a simplification beside
// its text, a text its outlines and a watermark its image.
bool readsBackAsItIs(const ShapeItem& shape) {
    switch (shape.type()) {
        case ShapeType::rect:
        case ShapeType::circle:
        case ShapeType::line:
            return true;
        case ShapeType::path: {
            const auto& path = static_cast<const PathItem&>(shape);
            return !path.hasSimplificationSource() && path.simplificationPercent() == 0;
        }
        case ShapeType::text:
        case ShapeType::watermark:
            return false;
    }
    return false;
}

}  // namespace

HistorySnapshot ControllerSnapshots::encode() {
    // A read-back is over once the document it was read into is encoded.
    kept_.clear();
    bool added = false;
    const ShapeList* changed = controller_.changedSince(syncedAt_, added);
    return encoder_.encode(controller_.document, controller_.view, added ? nullptr : changed,
                           added ? changed : nullptr);
}

Json ControllerSnapshots::readBack(const HistorySnapshot& snapshot) {
    kept_.clear();
    std::unordered_map<const std::string*, std::size_t> owners;
    for (const PlateauPtr& plateau : controller_.document.foamPlateaus) {
        for (const ShapePtr& shape : plateau->shapes) {
            const HistorySnapshot::Piece* text = encoder_.textOf(shape.get());
            if (text && readsBackAsItIs(*shape) &&
                owners.emplace(text->get(), kept_.size()).second) {
                kept_.push_back(shape);
            }
        }
    }
    std::string text;
    for (const HistorySnapshot::Piece& piece : snapshot.pieces()) {
        const auto owner = owners.find(piece.get());
        if (owner == owners.end()) {
            text += *piece;
        } else {
            text += "{\"\\u0000\":";
            text += std::to_string(owner->second);
            text += '}';
        }
    }
    return parseJsonText(text);
}

ShapePtr ControllerSnapshots::keptShape(const Json& object) const {
    if (!object.is_object() || object.size() != 1) {
        return nullptr;
    }
    const auto found = object.find(standInKey());
    if (found == object.end() || !found->is_number_unsigned()) {
        return nullptr;
    }
    const auto index = found->get<std::size_t>();
    return index < kept_.size() ? kept_[index] : nullptr;
}

std::function<HistorySnapshot()> controllerSnapshots(const EditorController& controller) {
    return [state = std::make_shared<ControllerSnapshots>(controller)] { return state->encode(); };
}

}  // namespace quarv
