// Inserting a bank entry onto the canvas: at the view centre, or centred on
// a drop point in the plateau under it, with fresh shape and group ids.
#include <map>
#include <set>

#include "document/document_limits.h"
#include "document/editor_controller.h"
#include "document/shape_json.h"
#include "document/tool_library.h"
#include "page/canvas_selection.h"
#include "page/contour_bank_flow.h"
#include "shapes/shape_limits.h"
#include "utils/math.h"

namespace quarv {
namespace {

QString groupIdOf(const Json& map) {
    const auto it = map.find("contourGroupId");
    if (it == map.end() || !it->is_string()) {
        return QString();
    }
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

}  // namespace

ShapeList ContourBankFlow::deserializeContourBankEntry(const ContourBankEntry& entry) const {
    // New group ids never meet a group already in the document, nor each
    // other.
    std::set<QString> used;
    for (const ShapePtr& shape : context_.controller.allShapes()) {
        if (shape->contourGroupId) {
            used.insert(*shape->contourGroupId);
        }
    }
    const auto freshGroupId = [&] {
        QString id;
        do {
            id = hooks_.newContourGroupId ? hooks_.newContourGroupId()
                                          : QStringLiteral("grp_%1").arg(uniqueEpochMicroseconds());
        } while (!used.insert(id).second);
        return id;
    };

    std::map<QString, QString> renamed;
    const std::optional<QString> shared =
        entry.shapes.size() >= 2 ? std::optional<QString>(freshGroupId()) : std::nullopt;
    ShapeList shapes;
    for (const Json& stored : entry.shapes) {
        Json map = cloneJsonMap(stored);
        map.erase("id");
        const QString group = groupIdOf(map);
        if (!group.isEmpty()) {
            auto it = renamed.find(group);
            if (it == renamed.end()) {
                it = renamed.emplace(group, freshGroupId()).first;
            }
            map["contourGroupId"] = it->second.toStdString();
        } else if (shared) {
            map["contourGroupId"] = shared->toStdString();
        }
        if (ShapePtr shape = deserializeShape(
                map, ShapeLabelDefaults{.depthLabelTextSizeMm = 5.5, .nameLabelTextSizeMm = 6})) {
            shapes.push_back(std::move(shape));
        }
    }
    return shapes;
}

void ContourBankFlow::insertContourBankEntryAtCenter(const ContourBankEntry& entry) {
    insertContourBankEntry(
        entry, hooks_.viewportCenterWorld ? hooks_.viewportCenterWorld() : QPointF(0, 0));
}

void ContourBankFlow::insertContourBankEntryFromDrop(const ContourBankEntry& entry,
                                                     QPointF canvasPx) {
    EditorController& c = context_.controller;
    const QPointF dropped = screenToWorld(canvasPx, c.view.pan, c.view.ppm);
    if (const PlateauPtr plateau = c.plateauAt(dropped + c.activeOffset());
        plateau && hooks_.activatePlateau) {
        hooks_.activatePlateau(plateau);
    }
    // The activation moves the pan so that the view stays still: read the
    // point again in the frame of the plateau now active.
    QPointF target = screenToWorld(canvasPx, c.view.pan, c.view.ppm);
    if (c.view.snapToGrid && hooks_.snapWorldToGrid) {
        target = hooks_.snapWorldToGrid(target);
    }
    insertContourBankEntry(entry, target);
}

void ContourBankFlow::insertContourBankEntry(const ContourBankEntry& entry, QPointF target) {
    EditorController& c = context_.controller;
    if (!c.activePlateau()) {
        return;
    }
    ShapeList shapes = deserializeContourBankEntry(entry);
    if (shapes.empty()) {
        show(QStringLiteral("Ce trace ne contient aucun contour valide."));
        return;
    }
    // A stored shape beyond the coordinate bound is no shape the program
    // made: it is left out before it can drag the others' centre away. What
    // is placed must lie within the bound too, or the project could not be
    // read again.
    QStringList refused = takeShapesBeyondLimits(shapes, context_.tr);
    tools_.applyDefaultMachiningProfileToAll(shapes);
    const QRectF bounds = CanvasSelection::boundsForShapes(shapes);
    if (bounds.width() > 0 && bounds.height() > 0) {
        const QPointF delta = target - bounds.center();
        for (const ShapePtr& shape : shapes) {
            shape->translate(delta);
        }
    }
    refused += takeShapesBeyondLimits(shapes, context_.tr);
    if (!refused.isEmpty()) {
        const QString why = refused.join(QStringLiteral(", "));
        if (shapes.empty()) {
            show(context_.tr(QStringLiteral("Trace non insere, hors limites : "),
                             QStringLiteral("Entry not inserted, beyond the bounds: ")) +
                 why);
            return;
        }
    }
    if (const std::optional<QString> refusal =
            documentRoomRefusal(c.document, shapes, {}, context_.tr)) {
        show(*refusal);
        return;
    }
    ShapeList& list = c.shapes();
    list.insert(list.end(), shapes.begin(), shapes.end());
    if (hooks_.decodeWatermarkImage) {
        for (const ShapePtr& shape : shapes) {
            if (shape->type() == ShapeType::watermark) {
                hooks_.decodeWatermarkImage(shape);
            }
        }
    }
    // The one notification: the page records the insertion as one undo step.
    c.setSelection(shapes);
    if (refused.isEmpty()) {
        show(QStringLiteral("Trace insere: ") + entry.name);
    } else {
        show(context_
                 .tr(QStringLiteral("Trace insere en partie: %1. Non insere, hors limites : "),
                     QStringLiteral("Entry partly inserted: %1. Not inserted, beyond the "
                                    "bounds: "))
                 .arg(entry.name) +
             refused.join(QStringLiteral(", ")));
    }
}

}  // namespace quarv
