// The join, offset and trim commands; the point auto-merge lives in
// path_auto_merge.cpp.
#include "page/contour_commands.h"

#include <algorithm>
#include <cmath>

#include "document/document_limits.h"
#include "document/editor_controller.h"
#include "document/undo_history.h"
#include "shapes/contour_joiner.h"
#include "shapes/contour_offsetter.h"
#include "shapes/contour_trimmer.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/shape_common_state.h"
#include "shapes/shape_limits.h"
#include "utils/number_format.h"

namespace quarv {
namespace {

// Ceiling of the join tolerance, applied by the setter and again when the join runs.
constexpr double kMaxJoinToleranceMm = 0.5;
// The stored offset distance is a magnitude within these two bounds, so it can't be zero.
constexpr double kMinOffsetDistanceMm = 0.01;
constexpr double kMaxOffsetDistanceMm = 10000;

// Finds the shape by pointer, not by id or content. The result is -1 when the shape is not in the
// list, so callers must test it before adding it to `begin()`.
std::ptrdiff_t indexIn(const ShapeList& shapes, const ShapePtr& shape) {
    const auto it = std::find(shapes.begin(), shapes.end(), shape);
    return it == shapes.end() ? -1 : it - shapes.begin();
}

// The shape's name when it is not blank, else its id.
QString baseName(const ShapeItem& shape) {
    // Trimming only decides whether the name is blank; a name that is kept is returned with its
    // own spaces.
    return shape.name.trimmed().isEmpty() ? shape.id() : shape.name;
}

}  // namespace

// `leavePointEditing` may be empty: each command tests it before calling it.
ContourCommands::ContourCommands(const PageContext& context,
                                 std::function<void()> leavePointEditing)
    : context_(context), leavePointEditing_(std::move(leavePointEditing)) {}

// Without a translator in the context the French text is used, so messages still appear.
QString ContourCommands::tr(const char* french, const char* english) const {
    const QString fr = QString::fromUtf8(french);
    return context_.tr ? context_.tr(fr, QString::fromUtf8(english)) : fr;
}

void ContourCommands::show(const QString& text) const {
    if (context_.showSnack) {
        context_.showSnack(text);
    }
}

// Everything but texts and watermarks counts. The same rule serves the count of the selection and
// the join's own check for two entities.
bool ContourCommands::isContourJoinableEntity(const ShapeItem& shape) {
    return shape.type() != ShapeType::text && shape.type() != ShapeType::watermark;
}

int ContourCommands::selectedContourJoinableEntityCount() const {
    const ShapeList& selection = context_.controller.view.selection;
    return static_cast<int>(
        std::count_if(selection.begin(), selection.end(),
                      [](const ShapePtr& s) { return isContourJoinableEntity(*s); }));
}

int ContourCommands::selectedPathShapeCount() const {
    const ShapeList& selection = context_.controller.view.selection;
    return static_cast<int>(
        std::count_if(selection.begin(), selection.end(),
                      [](const ShapePtr& s) { return s->type() == ShapeType::path; }));
}

// Exactly one shape must be selected. Texts are accepted, since only a watermark is refused, and
// `createContourOffset` refuses a watermark again by itself.
bool ContourCommands::canOffsetActiveSelection() const {
    const ShapeList& selection = context_.controller.view.selection;
    return selection.size() == 1 && selection.front()->type() != ShapeType::watermark;
}

// The active shape is the one to be cut and the rest of the selection cuts it, hence the minimum
// of two. A line always qualifies, a path only while it is open; the types of the cutters are not
// looked at here.
bool ContourCommands::canTrimActiveSelectionAtIntersections() const {
    const EditorController& controller = context_.controller;
    if (controller.view.selection.size() < 2) {
        return false;
    }
    const ShapePtr primary = controller.selected();
    if (primary->type() == ShapeType::line) {
        return true;
    }
    const auto path = std::dynamic_pointer_cast<PathItem>(primary);
    return path && !path->closed();
}

// NaN and infinities leave the previous value in place, as `std::clamp` would let a NaN through.
// Finite values are brought into range: -1 becomes 0 and 2 becomes 0.5.
void ContourCommands::setContourJoinToleranceMm(double value) {
    if (std::isfinite(value)) {
        contourJoinToleranceMm_ = std::clamp(value, 0.0, kMaxJoinToleranceMm);
    }
}

// Only the magnitude is kept: -3 is stored as 3, and 0 is raised to 0.01. The direction comes with
// the signed argument of `createContourOffset`. Non-finite values change nothing.
void ContourCommands::setContourOffsetDistanceMm(double value) {
    if (std::isfinite(value)) {
        contourOffsetDistanceMm_ =
            std::clamp(std::abs(value), kMinOffsetDistanceMm, kMaxOffsetDistanceMm);
    }
}

void ContourCommands::setAutoMergeDistanceMm(double value) {
    autoMergeDistanceMm_ = value;
}

// Replaces the selected entities by one path. Every check that can refuse the join comes before
// the transaction, so a refusal leaves the document and the selection as they were.
void ContourCommands::joinSelectedEntitiesIntoContour() {
    EditorController& controller = context_.controller;
    // A copy, because the selection is replaced at the end of the command.
    const ShapeList selection = controller.view.selection;
    ShapeList joinable;
    for (const ShapePtr& shape : selection) {
        if (isContourJoinableEntity(*shape)) {
            joinable.push_back(shape);
        }
    }
    if (joinable.size() < 2) {
        show(tr("Selectionnez au moins 2 entites non texte.",
                "Select at least 2 non-text entities."));
        return;
    }
    // The joiner receives the whole selection, not just `joinable`, and reports the texts it
    // passed over for the final message.
    const ContourJoinResult result = ContourJoiner::joinSelectedEntities(
        selection, std::clamp(contourJoinToleranceMm_, 0.0, kMaxJoinToleranceMm));
    if (!result.success()) {
        // A closed chain is tested first: it gives the more precise reason even when several
        // chains remain.
        if (result.closedChainCount >= 1) {
            show(tr("Les contours deja fermes ne peuvent pas etre reunis avec d'autres entites.",
                    "Closed contours cannot be joined with other entities."));
        } else if (result.chainCount > 0) {
            const QString count = QString::number(result.chainCount);
            show(tr("Impossible de tout reunir avec ce seuil: ",
                    "Cannot join everything with this threshold: ") +
                 count + tr(" contours restent separes.", " contours remain separate."));
        } else {
            show(tr("Aucune entite compatible a reunir.", "No compatible entity to join."));
        }
        return;
    }

    // The first joinable shape in selection order lends its id, common state and name to the
    // result. At least two are present here, so `front()` is valid.
    const ShapePtr& first = joinable.front();
    const auto joined = PathItem::fromWorldPoints(first->id(), result.points, result.closed);
    copyShapeCommonState(*first, *joined);
    // The two lists may differ in length, so only indices present in both are used: with 5 points
    // and 3 radii, corners 0 to 2 are set. A negative radius becomes 0.
    const std::size_t radii = std::min(result.points.size(), result.cornerRadiiMm.size());
    for (std::size_t i = 0; i < radii; ++i) {
        joined->setCornerRadiusMm(static_cast<int>(i), std::max(result.cornerRadiiMm[i], 0.0));
    }
    // Assigned after the common state is copied, so this name is the one that stays.
    joined->name =
        first->name.trimmed().isEmpty() ? tr("Contour reuni", "Joined contour") : first->name;

    // The consumed shapes are passed along with the new one, since it takes their place.
    if (const std::optional<QString> refusal = documentRoomRefusal(
            controller.document, {joined}, result.consumedShapes, context_.tr)) {
        show(*refusal);
        return;
    }
    {
        HistoryTransaction transaction(context_.history);
        ShapeList& shapes = controller.shapes();
        // Finds the lowest index held by a consumed shape: for shapes at 5, 2 and 7 it is 2. This
        // must come before the erase, which shifts the indices. Nothing consumed lies before that
        // index, so it still marks the same place afterwards.
        std::ptrdiff_t insertAt = -1;
        for (const ShapePtr& consumed : result.consumedShapes) {
            const std::ptrdiff_t at = indexIn(shapes, consumed);
            if (at >= 0 && (insertAt < 0 || at < insertAt)) {
                insertAt = at;
            }
        }
        std::erase_if(shapes, [&](const ShapePtr& s) {
            return std::find(result.consumedShapes.begin(), result.consumedShapes.end(), s) !=
                   result.consumedShapes.end();
        });
        // With no consumed shape found in the list, the contour goes to the end.
        shapes.insert(insertAt < 0 ? shapes.end() : shapes.begin() + insertAt, joined);
        if (leavePointEditing_) {
            leavePointEditing_();
        }
        controller.setSelection({joined});
    }

    QString message = tr("Contour reuni: ", "Joined contour: ") +
                      QString::number(result.joinCount) + tr(" liaisons.", " links.");
    if (result.ignoredTextCount >= 1) {
        message += tr(" Textes ignores: ", " Texts ignored: ") +
                   QString::number(result.ignoredTextCount) + QStringLiteral(".");
    }
    show(message);
}

// Adds a copy of the active shape's outline at the given distance and keeps the source. The
// distance is the caller's, sign included; the stored setting is not read here.
void ContourCommands::createContourOffset(double signedDistanceMm) {
    EditorController& controller = context_.controller;
    const ShapePtr source = controller.selected();
    if (!source || source->type() == ShapeType::watermark) {
        return;
    }
    // The exact outline: straight runs as single edges between their
    // corners, so that every corner of the source gives one mitred corner
    // of the copy, and curves as chords close to them.
    const std::vector<PolylineContour> offsets =
        ContourOffsetter::offsetContours(source->vCarveOutlinePolylines(), signedDistanceMm);
    if (offsets.empty()) {
        show(tr("Impossible de creer un offset pour ce contour.",
                "Unable to create an offset for this contour."));
        return;
    }

    // The first contour returned becomes the new shape; the test above ensures there is one.
    const auto offset = PathItem::fromWorldPoints(IdGenerator::next(QStringLiteral("offset")),
                                                  offsets.front().points, offsets.front().closed);
    copyShapeCommonState(*source, *offset);
    // The sign is written apart from the magnitude so that it appears once: -2.5 on a shape named
    // A gives "A offset -2.50 mm".
    offset->name = baseName(*source) + QStringLiteral(" offset ") +
                   (signedDistanceMm >= 0 ? QStringLiteral("+") : QStringLiteral("-")) +
                   QString::fromStdString(formatFixed(std::abs(signedDistanceMm), 2)) +
                   QStringLiteral(" mm");
    // Cleared after the common state is copied, so that the offset does not join the source's
    // group or take over its tabs.
    offset->contourGroupId.reset();
    offset->machining.contourTabsMm.clear();
    // An offset that would reach beyond the coordinate bound is not made:
    // the project could not be read again with it.
    if (const std::optional<QString> key = shapeValueBeyondLimits(*offset)) {
        show(tr("Offset non cree, hors limites : ", "Offset not created, beyond the bounds: ") +
             shapeBeyondLimitsName(*offset, *key, context_.tr));
        return;
    }

    if (const std::optional<QString> refusal =
            documentRoomRefusal(controller.document, {offset}, {}, context_.tr)) {
        show(*refusal);
        return;
    }
    {
        HistoryTransaction transaction(context_.history);
        ShapeList& shapes = controller.shapes();
        const std::ptrdiff_t at = indexIn(shapes, source);
        // Placed right after its source: a source at index 3 puts the offset at 4. A source
        // missing from the list sends it to the end.
        shapes.insert(at < 0 ? shapes.end() : shapes.begin() + at + 1, offset);
        if (leavePointEditing_) {
            leavePointEditing_();
        }
        controller.setSelection({offset});
    }
    show(tr("Offset cree.", "Offset created."));
}

// Builds one piece of a cut shape: two points give a line, any other number an open path. Piece 0
// keeps the target's id, so the target must leave the list when the pieces enter it; later pieces
// get fresh ids.
ShapePtr ContourCommands::shapeFromTrimPiece(const ShapePtr& target,
                                             const std::vector<QPointF>& points, int pieceIndex) {
    const bool twoPoints = points.size() == 2;
    const QString id = pieceIndex == 0 ? target->id()
                                       : IdGenerator::next(twoPoints ? QStringLiteral("line")
                                                                     : QStringLiteral("path"));
    ShapePtr piece;
    if (twoPoints) {
        // The cast gives null when the target is a path, and the piece's length is then not
        // locked.
        const auto line = std::dynamic_pointer_cast<LineItem>(target);
        piece = LineItem::fromWorldPoints(id, points.front(), points.back(),
                                          line && line->lengthLocked);
    } else {
        const auto path = PathItem::fromWorldPoints(id, points, false);
        // Curve and simplification settings exist only on a path, so they are carried over only
        // when the target is one.
        if (const auto source = std::dynamic_pointer_cast<PathItem>(target)) {
            path->useBezierInterpolation = source->useBezierInterpolation;
            path->limitBezierTangents = source->limitBezierTangents;
            path->setBezierTangentStabilization(source->bezierTangentStabilization());
            path->setSimplificationAlgorithm(source->simplificationAlgorithm());
            path->setSimplificationMinDistanceMm(source->simplificationMinDistanceMm());
            path->setSimplificationMaxErrorMm(source->simplificationMaxErrorMm());
            path->setSimplificationCornerPreservation(source->simplificationCornerPreservation());
            path->setSimplificationInterpolationOrder(source->simplificationInterpolationOrder());
        }
        piece = path;
    }
    copyShapeCommonState(*target, *piece);
    // Numbering starts at 2, as piece 0 gets no suffix: a target named A gives "A 2" for piece 1
    // and "A 3" for piece 2.
    if (pieceIndex > 0) {
        piece->name = baseName(*target) + QStringLiteral(" ") + QString::number(pieceIndex + 1);
    }
    return piece;
}

// Cuts the active shape where the other selected shapes cross it and replaces it by the pieces.
// The cutters themselves stay in the document unchanged.
void ContourCommands::trimActiveSelectionAtIntersections() {
    EditorController& controller = context_.controller;
    const ShapePtr target = controller.selected();
    if (!target || controller.view.selection.size() < 2) {
        return;
    }
    ShapeList cutters;
    for (const ShapePtr& shape : controller.view.selection) {
        if (shape != target) {
            cutters.push_back(shape);
        }
    }
    const ContourTrimResult result = ContourTrimmer::splitTargetAtIntersections(cutters, target);
    // The causes are tested from the most specific to the most general, so that "no crossing" is
    // said only of a target that could have been cut.
    if (!result.targetSupported) {
        show(tr("La forme active doit etre une ligne ou un path ouvert.",
                "The active shape must be a line or an open path."));
        return;
    }
    if (result.targetClosed) {
        show(tr("Un contour ferme ne peut pas encore etre ajuste avec cet outil.",
                "A closed contour cannot be trimmed with this tool yet."));
        return;
    }
    if (!result.success()) {
        show(tr("Aucun croisement trouve avec la forme active.",
                "No crossing found with the active shape."));
        return;
    }

    // The pieces stay local until the room check has passed; a refusal simply drops them.
    ShapeList pieces;
    for (std::size_t k = 0; k < result.pieces.size(); ++k) {
        pieces.push_back(shapeFromTrimPiece(target, result.pieces[k], static_cast<int>(k)));
    }
    if (const std::optional<QString> refusal =
            documentRoomRefusal(controller.document, pieces, {target}, context_.tr)) {
        show(*refusal);
        return;
    }
    {
        HistoryTransaction transaction(context_.history);
        ShapeList& shapes = controller.shapes();
        // The pieces take the target's place in the list, in their own order: a target at index 3
        // cut in three leaves them at 3, 4 and 5. When the target is not in the list, `at` is its
        // size, so the insertion below appends.
        std::ptrdiff_t at = indexIn(shapes, target);
        if (at < 0) {
            at = static_cast<std::ptrdiff_t>(shapes.size());
        } else {
            shapes.erase(shapes.begin() + at);
        }
        shapes.insert(shapes.begin() + at, pieces.begin(), pieces.end());
        if (leavePointEditing_) {
            leavePointEditing_();
        }
        // All the pieces become the selection, in place of the target and its cutters.
        controller.setSelection(pieces);
    }
    show(tr("Forme ajustee: ", "Shape trimmed: ") + QString::number(result.intersectionCount) +
         tr(" croisement(s), ", " crossing(s), ") + QString::number(pieces.size()) +
         tr(" morceaux.", " pieces."));
}

}  // namespace quarv
