#include "document/project_writer.h"

#include <QDateTime>

#include "document/editor_controller.h"
#include "document/shape_json.h"
#include "utils/json_values.h"

namespace quarv {

namespace {

constexpr std::uint32_t kWorkspaceColor = 0xFFFFFFFFu;

Json shapeList(const ShapeList& shapes) {
    Json list = Json::array();
    for (const ShapePtr& shape : shapes) {
        list.push_back(serializeShape(*shape));
    }
    return list;
}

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

Json serializeProject(const EditorController& controller, const ProjectPageValues& page,
                      ProjectWriteOptions options, std::chrono::system_clock::time_point savedAt) {
    const std::optional<ToolPreset> defaultPreset =
        controller.toolPresetById(page.defaultToolPresetId);
    const PlateauPtr first =
        controller.foamPlateaus.empty() ? nullptr : controller.foamPlateaus.front();
    const QSizeF workArea = first ? first->size : controller.baseWorkAreaMm;

    Json canvas = Json::object();
    if (options.includeViewState) {
        canvas["ppm"] = controller.ppm;
        canvas["pan"] = jsonPoint(controller.pan - controller.activeOffset() * controller.ppm);
    }
    canvas["workArea"] = jsonSize(workArea);
    canvas["plateThicknessMm"] = first ? first->thickness : controller.basePlateThicknessMm;
    canvas["gridStepMm"] = controller.gridStepMm;
    canvas["selectionTolerancePx"] = controller.selectionTolerancePx;
    canvas["showSelectionZone"] = controller.showSelectionZone;
    canvas["showGrid"] = controller.showGrid;
    canvas["snapToGrid"] = controller.snapToGrid;
    canvas["showShapeNames"] = controller.showShapeNames;
    canvas["showShapeDepths"] = controller.showShapeDepths;
    canvas["workspaceColor"] = kWorkspaceColor;
    canvas["contourFillColor"] = controller.contourFillColor;
    canvas["gcodeOriginMm"] =
        jsonPoint(first ? first->gcodeOriginMm : QPointF(0, workArea.height()));
    canvas["machineProfile"] = toString(controller.machineProfile).toStdString();
    canvas["maxTravelSpeedMmMin"] = controller.maxTravelSpeedMmMin;

    Json root = Json::object();
    root["format"] = "qrv";
    root["version"] = 5;
    if (options.includeSavedAt) {
        root["savedAt"] = formatSavedAt(savedAt).toStdString();
    }
    root["canvas"] = std::move(canvas);
    Json plateaus = Json::array();
    for (const PlateauPtr& plateau : controller.foamPlateaus) {
        plateaus.push_back(plateau->toJson([](const ShapeItem& s) { return serializeShape(s); }));
    }
    root["foamPlateaus"] = std::move(plateaus);
    if (options.includeViewState) {
        root["activePlateauId"] = controller.activePlateau()
                                      ? Json(controller.activePlateau()->id.toStdString())
                                      : Json(nullptr);
    }
    Json library = Json::array();
    for (const ToolPreset& preset : controller.toolLibrary) {
        library.push_back(preset.toJson());
    }
    root["toolLibrary"] = std::move(library);
    Json order = Json::array();
    for (const QString& id : page.executionOrderShapeIds) {
        order.push_back(id.toStdString());
    }
    root["executionOrderShapeIds"] = std::move(order);
    root["shapes"] = first ? shapeList(first->shapes) : Json::array();
    if (defaultPreset) {
        root["defaultToolPresetId"] = defaultPreset->id.toStdString();
    }
    return root;
}

std::string encodeProjectFile(const Json& document) {
    return encodeJson(document, true);
}

}  // namespace quarv

namespace quarv {

std::string encodeHistorySnapshot(const EditorController& controller,
                                  const ProjectPageValues& page) {
    return encodeJson(serializeProject(controller, page, {false, false}), false);
}

}  // namespace quarv
