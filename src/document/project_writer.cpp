/*
 * Builds the project document as a JSON value and turns it into file text. serializeProjectWith
 * lays out the whole object and leaves shape lists and the execution order to callbacks, so
 * serializeProject can fill in real shape objects while writeProjectFile fills in numbered
 * placeholders. The latter then encodes the tree and writes each shape's text where its
 * placeholder stands, handing the text on in parts. Both routes share one layout, so a key added
 * there reaches both.
 */
#include "document/project_writer.h"

#include <QDateTime>
#include <functional>
#include <string>

#include "document/document.h"
#include "document/shape_json.h"
#include "document/view_state.h"
#include "utils/json_pieces.h"
#include "utils/json_values.h"

namespace quarv {

namespace {

constexpr std::uint32_t kWorkspaceColor = 0xFFFFFFFFu;

using ShapeWriter = std::function<Json(const ShapeItem&)>;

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

// Keeps the order of `ids`, since the position in the list is the execution order; an empty list
// gives `[]`.
Json orderIds(const std::vector<QString>& ids) {
    Json order = Json::array();
    for (const QString& id : ids) {
        order.push_back(id.toStdString());
    }
    return order;
}

}  // namespace

QString formatSavedAt(std::chrono::system_clock::time_point time) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    // Rounds down rather than toward zero, so that times before 1970 keep a non-negative
    // remainder: -1500 microseconds give -2 milliseconds and 500 extra microseconds, not -1 and
    // -500.
    const qint64 millis = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    const int extraMicros = static_cast<int>(micros - millis * 1000);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis).toLocalTime();
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (extraMicros != 0) {
        // Padded to three digits so that they continue the milliseconds: 7 extra microseconds
        // after ".123" give ".123007".
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    }
    return text;
}

Json serializeProject(const Document& document, const ViewState& view, ProjectWriteOptions options,
                      std::chrono::system_clock::time_point savedAt) {
    return serializeProjectWith(
        document, view, options, savedAt,
        eachShape([](const ShapeItem& shape) { return serializeShape(shape); }), orderIds);
}

Json serializeProjectWith(const Document& document, const ViewState& view,
                          ProjectWriteOptions options,
                          std::chrono::system_clock::time_point savedAt,
                          const ShapeListWriter& listWriter, const OrderWriter& orderWriter) {
    const std::optional<ToolPreset> defaultPreset =
        document.toolPresetById(document.defaultToolPresetId);
    // Null for a document without plateaus; the values below then come from the document's own
    // no-plateau settings.
    const PlateauPtr first =
        document.foamPlateaus.empty() ? nullptr : document.foamPlateaus.front();
    const QSizeF workArea = first ? first->size : document.noPlateauWorkAreaMm;
    const PlateauPtr active = document.plateauById(view.activePlateauId);

    Json canvas = Json::object();
    if (options.includeViewState) {
        const QPointF activeOffset = active ? active->offset : QPointF(0, 0);
        canvas["ppm"] = view.ppm;
        // The pan is stored relative to the active plateau: with a pan of (300, 50), an offset of
        // (100, 0) mm and 2 pixels per mm, (100, 50) is written. A reader has to add the offset
        // back.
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
        // The key is written even when no plateau is active, with null as its value.
        root["activePlateauId"] = active ? Json(active->id.toStdString()) : Json(nullptr);
    }
    Json library = Json::array();
    for (const ToolPreset& preset : document.toolLibrary) {
        library.push_back(preset.toJson());
    }
    root["toolLibrary"] = std::move(library);
    root["executionOrderShapeIds"] = orderWriter(document.executionOrderShapeIds);
    // Static and const, so that the list writer can be given an empty list by reference when there
    // is no plateau.
    static const ShapeList noShapes;
    root["shapes"] = listWriter(first ? first->shapes : noShapes);
    // A default preset id that the lookup does not find is left out instead of being written as a
    // dangling reference.
    if (defaultPreset) {
        root["defaultToolPresetId"] = defaultPreset->id.toStdString();
    }
    return root;
}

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
                                                // The shape's index travels as the binary value's
                                                // subtype; the push comes first, so the first shape
                                                // gets 0. The bare pointers hold because the
                                                // document keeps its shapes during the call.
                                                return Json::binary({}, shapes.size() - 1);
                                            }),
                                            orderIds);
    std::string text;
    text.reserve(kPartBytes + kPartBytes / 4);
    encodeJsonWithPieces(
        value, true,
        [&](std::uint64_t piece, int depth, std::string& out) {
            appendIndentedShapeText(*shapes[piece], depth, out);
            // The size is checked only after a whole shape, so one large shape can make a part
            // longer than `kPartBytes`. The receiver must use or copy the part before returning,
            // because the buffer is cleared and filled again.
            if (out.size() >= kPartBytes) {
                write(out);
                out.clear();
            }
        },
        text);
    // Hands over what follows the last full part, at least the closing bracket of the document.
    write(text);
}

}  // namespace quarv
