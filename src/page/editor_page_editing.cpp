// Commands that change the document directly: adding shapes, the page's own
// clipboard, contour groups, the G-code switch of the selection, the typed
// text applied before a save or an export, and the turning of open two-point
// paths into lines after every change.
#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <map>

#include "document/document_limits.h"
#include "document/project_reader.h"
#include "document/shape_json.h"
#include "page/editor_page.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/shape_common_state.h"
#include "shapes/shape_limits.h"
#include "shapes/text_item.h"
#include "shapes/watermark_item.h"
#include "ui/side_panel/side_panel.h"
#include "utils/math.h"

namespace quarv {
// Takes the middle of the canvas in pixels and converts it with the present pan and scale, so new
// shapes appear where the user is looking. A canvas of 800 by 600 gives the pixel (400, 300). The
// size is the one last stored by onCanvasResized.
QPointF EditorPage::viewportCenterWorld() const {
    const QSizeF size = tools_.canvasSizePx;
    const QPointF centre(size.width() / 2, size.height() / 2);
    return screenToWorld(centre, controller_.view.pan, controller_.view.ppm);
}

// The common way in for the add commands. Without an active plateau nothing happens. The room in
// the document is checked before the shape is added, so a refusal leaves the document as it was
// and only shows its text.
void EditorPage::addNewShape(ShapePtr shape) {
    if (!controller_.activePlateau()) {
        return;
    }
    if (const std::optional<QString> refusal =
            documentRoomRefusal(controller_.document, {shape}, {},
                                [this](const QString& french, const QString& english) {
                                    return tr(french, english);
                                })) {
        showSnack(*refusal);
        return;
    }
    // The shape is moved from here, so this has to stay after the room check, which needs its own
    // reference to it.
    controller_.addShape(toolLibrary_.withDefaultMachiningProfile(std::move(shape)));
}

void EditorPage::addRect() {
    addNewShape(std::make_shared<RectItem>(IdGenerator::next(QStringLiteral("rect")),
                                           viewportCenterWorld(), 120, 80, 4));
}

void EditorPage::addCircle() {
    addNewShape(std::make_shared<CircleItem>(IdGenerator::next(QStringLiteral("circle")),
                                             viewportCenterWorld(), 40));
}

void EditorPage::addLine() {
    addNewShape(std::make_shared<LineItem>(IdGenerator::next(QStringLiteral("line")),
                                           viewportCenterWorld(), QPointF(-60, 0), QPointF(60, 0)));
}

// The corners are world points around the view's centre. Four of them keep the new path clear of
// normalizeDegeneratePathsToLines, which replaces open paths of two points.
void EditorPage::addPath() {
    const QPointF c = viewportCenterWorld();
    addNewShape(PathItem::fromWorldPoints(
        IdGenerator::next(QStringLiteral("path")),
        {c + QPointF(-40, -20), c + QPointF(40, -10), c + QPointF(30, 30), c + QPointF(-30, 20)},
        true));
}

void EditorPage::addText() {
    addNewShape(std::make_shared<TextItem>(IdGenerator::next(QStringLiteral("text")),
                                           viewportCenterWorld(), QStringLiteral("TEXT"), 12,
                                           TextVectorFont::robotoRegular, false));
}

// Keeps serialized copies rather than pointers, so later edits or deletions of the originals do
// not alter what is pasted.
void EditorPage::copySelectedShapes() {
    if (controller_.view.selection.empty()) {
        return;
    }
    std::vector<Json> copied;
    // Walks the document's list and not the selection, so the copies keep the order of the shapes
    // in the document whatever the order of selecting.
    for (const ShapePtr& shape : controller_.shapes()) {
        if (controller_.isSelected(shape)) {
            copied.push_back(serializeShape(*shape));
        }
    }
    // An empty result leaves the earlier clipboard and its paste count in place.
    if (copied.empty()) {
        return;
    }
    copiedShapes_ = std::move(copied);
    // The next paste starts again at the first offset.
    pasteCount_ = 0;
}

void EditorPage::pasteCopiedShapes() {
    if (!controller_.activePlateau() || copiedShapes_.empty()) {
        return;
    }
    ++pasteCount_;
    // Each paste of the same copy lands further away, so that the copies do not cover one another:
    // the first is moved by (10, 10), the second by (20, 20).
    const QPointF offset(10.0 * pasteCount_, 10.0 * pasteCount_);

    // Gives an empty text for a group id that is absent, not a string or blank; such a shape is
    // pasted with no new group.
    auto groupText = [](const Json& map) {
        const auto it = map.find("contourGroupId");
        if (it == map.end() || !it->is_string()) {
            return QString();
        }
        return QString::fromStdString(it->get<std::string>()).trimmed();
    };
    // One new id for each distinct group, made before any shape is built. Three copied shapes of
    // one group thus stay together, but in a group apart from their originals.
    std::map<QString, QString> renamed;
    for (const Json& map : copiedShapes_) {
        const QString group = groupText(map);
        if (!group.isEmpty() && !renamed.count(group)) {
            renamed[group] = newContourGroupId();
        }
    }
    ShapeList pasted;
    for (const Json& map : copiedShapes_) {
        Json copy = map;
        // The copy must not carry the id of its original, which may still be in the document.
        copy.erase("id");
        const QString group = groupText(map);
        if (!group.isEmpty()) {
            copy["contourGroupId"] = renamed[group].toStdString();
        }
        ShapePtr shape;
        try {
            shape = deserializeShape(copy);
        } catch (const std::exception&) {
            // One shape that cannot be read is left out; the others are still pasted.
            continue;
        }
        if (!shape) {
            continue;
        }
        shape->translate(offset);
        pasted.push_back(shape);
    }
    // A copy that would lie beyond the coordinate bound is not made: the
    // project could not be read again with it. The user is told which.
    const QStringList refused = takeShapesBeyondLimits(
        pasted,
        [this](const QString& french, const QString& english) { return tr(french, english); });
    if (!refused.isEmpty()) {
        showSnack(tr(QStringLiteral("Non colle, hors limites : "),
                     QStringLiteral("Not pasted, beyond the bounds: ")) +
                  refused.join(QStringLiteral(", ")));
    }
    if (pasted.empty()) {
        return;
    }
    // The room is checked for the whole batch, after the unreadable and out-of-bounds shapes are
    // gone: either all that remains is pasted or nothing is.
    if (const std::optional<QString> refusal =
            documentRoomRefusal(controller_.document, pasted, {},
                                [this](const QString& french, const QString& english) {
                                    return tr(french, english);
                                })) {
        showSnack(*refusal);
        return;
    }
    ShapeList& shapes = controller_.shapes();
    shapes.insert(shapes.end(), pasted.begin(), pasted.end());
    // Done once the shapes are in the document's list, as the image is attached through the
    // controller.
    for (const ShapePtr& shape : pasted) {
        if (auto watermark = std::dynamic_pointer_cast<WatermarkItem>(shape)) {
            attachWatermarkImage(controller_, watermark);
        }
    }
    controller_.setSelection(pasted);
}

// Joins the time in milliseconds, times 1000, with a random number below 1048576, so that two ids
// made within the same millisecond, as in one paste, are still very unlikely to be equal.
QString EditorPage::newContourGroupId() {
    const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000;
    const quint32 random = QRandomGenerator::securelySeeded().bounded(1048576u);
    return QStringLiteral("grp_%1_%2").arg(micros).arg(random);
}

void EditorPage::createGroupFromSelection() {
    if (controller_.view.selection.size() < 2) {
        return;
    }
    const QString id = newContourGroupId();
    for (const ShapePtr& shape : controller_.view.selection) {
        // Replaces any former group id, so a shape is in one group at most. Members of the former
        // group that are not selected keep the old id.
        shape->contourGroupId = id;
    }
    controller_.refresh();
}

void EditorPage::ungroupSelection() {
    if (controller_.view.selection.empty()) {
        return;
    }
    std::vector<QString> groups;
    for (const ShapePtr& shape : controller_.view.selection) {
        const QString group = trimmedContourGroupId(*shape);
        if (!group.isEmpty()) {
            groups.push_back(group);
        }
    }
    if (groups.empty()) {
        return;
    }
    // Searches all shapes of the list and not just the selection: selecting one member is enough
    // to dissolve its whole group.
    for (const ShapePtr& shape : controller_.shapes()) {
        if (shape->contourGroupId &&
            std::find(groups.begin(), groups.end(), *shape->contourGroupId) != groups.end()) {
            shape->contourGroupId.reset();
        }
    }
    controller_.refresh();
}

void EditorPage::toggleSelectedShapesGcodeInclusion() {
    ShapeList targets;
    for (const ShapePtr& shape : controller_.view.selection) {
        // Watermarks are passed over, so a selection of watermarks alone changes nothing.
        if (shape->type() != ShapeType::watermark) {
            targets.push_back(shape);
        }
    }
    if (targets.empty()) {
        return;
    }
    // A mixed selection is first brought to one state: on, off, on becomes all on, and the next
    // call turns all off.
    const bool anyExcluded = std::any_of(targets.begin(), targets.end(),
                                         [](const ShapePtr& s) { return !s->isMachiningEnabled; });
    // Lives until the end of the function, so it also covers the refresh.
    HistoryTransaction transaction(history_);
    for (const ShapePtr& shape : targets) {
        shape->isMachiningEnabled = anyExcluded;
    }
    controller_.refresh();
}

void EditorPage::applyTypedFieldText() {
    if (!inspector_) {
        return;
    }
    const QStringList notTaken = inspector_->submitTypedText();
    if (!notTaken.isEmpty()) {
        showSnack(tr(QStringLiteral("Champ(s) non applique(s) : "),
                     QStringLiteral("Field(s) not applied: ")) +
                  notTaken.join(QStringLiteral(", ")));
    }
}

void EditorPage::normalizeDegeneratePathsToLines() {
    const auto degenerate = [](const ShapePtr& shape) {
        const auto* path = dynamic_cast<const PathItem*>(shape.get());
        return path && !path->closed() && path->pointCount() == 2;
    };
    ShapeList& shapes = controller_.shapes();
    bool added = false;
    // A null result means that the changes cannot be named, and the whole list is then examined.
    const ShapeList* named = controller_.changedSince(synced_.normalized, added);
    // Shapes put in the list without being named (a plateau activated, a
    // shape brought back from another plateau) make it longer, or another
    // list.
    const bool sameList = normalizedPlateau_ == controller_.view.activePlateauId &&
                          named != nullptr && shapes.size() <= normalizedCount_ + named->size();
    // Stored before the early returns, so the next call always compares with this one. Replacing
    // paths by lines below keeps the count, one for one.
    normalizedPlateau_ = controller_.view.activePlateauId;
    normalizedCount_ = shapes.size();
    if (named != nullptr && (!added || sameList)) {
        // Only an edit or an addition makes a path degenerate.
        if (std::none_of(named->begin(), named->end(), degenerate)) {
            return;
        }
        // The path is replaced by a line: more than the named shapes changes.
        controller_.forgetEditedShapes();
    }
    const auto noted = std::find_if(
        normalizedLists_.begin(), normalizedLists_.end(),
        [this](const NormalizedList& list) { return list.plateauId == normalizedPlateau_; });
    // A second way out: the list noted for this plateau holds the same shapes in the same order
    // and no newer geometry stamp has been given. The held pointers are only compared, never
    // followed, so a shape deleted since does no harm.
    if (noted != normalizedLists_.end() && noted->stamp == PathItem::lastGeometryStampGiven() &&
        std::equal(
            shapes.begin(), shapes.end(), noted->shapes.begin(), noted->shapes.end(),
            [](const ShapePtr& shape, const ShapeItem* held) { return shape.get() == held; })) {
        return;
    }
    bool replaced = false;
    for (ShapePtr& shape : shapes) {
        if (!degenerate(shape)) {
            continue;
        }
        const auto path = std::static_pointer_cast<PathItem>(shape);
        const std::vector<QPointF> points = path->worldPoints();
        // The line takes over the path's id, so whatever refers to the shape by id still finds it.
        auto line = LineItem::fromWorldPoints(path->id(), points.front(), points.back());
        copyShapeCommonState(*path, *line);
        // The selection holds pointers, so it is switched to the line too. This must come before
        // the list entry is overwritten, as the comparison needs the old path.
        for (ShapePtr& selected : controller_.view.selection) {
            if (selected == shape) {
                selected = line;
            }
        }
        shape = line;
        tools_.pointEditing().segmentLinkMode = false;
        tools_.pointEditing().segmentLinkFirstIndex.reset();
        replaced = true;
    }
    if (replaced) {
        // A record of added shapes does not name the lines either.
        controller_.forgetEditedShapes();
        PointEditingState& points = tools_.pointEditing();
        if (points.selectedPointIndex) {
            // A line has two ends, so an index left from the path is brought into 0 to 1: 3
            // becomes 1.
            points.selectedPointIndex = std::clamp(*points.selectedPointIndex, 0, 1);
        }
        if (points.draggedPointIndex) {
            points.draggedPointIndex = std::clamp(*points.draggedPointIndex, 0, 1);
        }
    }
    // The lists of plateaus gone are let go.
    std::erase_if(normalizedLists_, [this](const NormalizedList& list) {
        return list.plateauId == normalizedPlateau_ ||
               (list.plateauId && !controller_.document.plateauById(*list.plateauId));
    });
    NormalizedList& now = normalizedLists_.emplace_back();
    now.plateauId = normalizedPlateau_;
    // Read after the replacements, so that stamps given during this pass do not force another scan
    // next time.
    now.stamp = PathItem::lastGeometryStampGiven();
    now.shapes.reserve(shapes.size());
    for (const ShapePtr& shape : shapes) {
        now.shapes.push_back(shape.get());
    }
}

bool EditorPage::canCreateContourGroup() const {
    return controller_.view.selection.size() > 1;
}

bool EditorPage::canUngroupContourGroup() const {
    return std::any_of(controller_.view.selection.begin(), controller_.view.selection.end(),
                       [](const ShapePtr& s) { return !trimmedContourGroupId(*s).isEmpty(); });
}

// Shapes without a group are ignored, but two different groups give no answer: "a", none, "a"
// yields "a", while "a", "b" yields nothing.
std::optional<QString> EditorPage::selectedContourGroupId() const {
    std::optional<QString> found;
    for (const ShapePtr& shape : controller_.view.selection) {
        const QString group = trimmedContourGroupId(*shape);
        if (group.isEmpty()) {
            continue;
        }
        if (found && *found != group) {
            return std::nullopt;
        }
        found = group;
    }
    return found;
}

// Counts through the whole list, so with two shapes selected out of a group of five the result is
// 5. It is 0 when the selection has no single group.
int EditorPage::selectedContourGroupMemberCount() const {
    const std::optional<QString> group = selectedContourGroupId();
    if (!group) {
        return 0;
    }
    return static_cast<int>(std::count_if(
        controller_.shapes().begin(), controller_.shapes().end(),
        [&](const ShapePtr& s) { return s->contourGroupId && *s->contourGroupId == *group; }));
}

}  // namespace quarv
