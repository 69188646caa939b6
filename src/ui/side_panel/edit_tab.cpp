/*
 * Fills the panel tab that edits the current selection: one text, one other shape, several shapes,
 * or a hint when there is no shape to edit. setInputs declares the controls from top to bottom
 * between the builder's begin and finish, one build function per block. Shape edits run through
 * callbacks made near the top, which change the shared shape in place and then report it through
 * the shapesEdited command. Numbers, text content and text styles are first tried on a copy, and
 * refused when the outline would pass the coordinate bound. A command without a handler yields an
 * empty callback, which the control receives as such.
 */
#include "ui/side_panel/edit_tab.h"

#include <algorithm>
#include <cmath>

#include "document/shape_json.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/shape_limits.h"
#include "shapes/text_item.h"
#include "shapes/watermark_item.h"
#include "utils/import_limits.h"
#include "utils/math.h"

namespace quarv {

namespace {

using Items = std::vector<InspectorComboField::Item>;

// Edits a shape in place and reports it; disabled when the page does not
// take in-place edits.
template <typename Shape, typename Value>
std::function<void(Value)> shapeEdit(const InspectorInputs& in, const std::shared_ptr<Shape>& shape,
                                     std::function<void(Shape&, Value)> apply) {
    // The handler is looked up once, while the control is being built, and the callback below
    // keeps its own copy. Without one an empty function is returned, so a caller can pass the
    // result straight to the builder.
    const auto changed =
        in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);
    if (!changed) {
        return nullptr;
    }
    // The captured shared_ptr keeps the shape alive for as long as the control holds this
    // callback, even if the selection has moved on. The value is applied before the report, so
    // whoever receives it reads the edited shape.
    return [shape, changed, apply](Value value) {
        apply(*shape, value);
        changed({shape});
    };
}

// The key of the first place or size that `apply` with `value` would take
// beyond its bound, or none. The typed value alone does not tell: a place at
// the bound moves the far edge past it, a longer text grows about its place.
// It is tried on a copy of the shape; a shape already beyond stays editable,
// so that it can be brought back.
template <typename Shape, typename Value>
std::optional<QString> editBeyondLimits(const Shape& shape,
                                        const std::function<void(Shape&, Value)>& apply,
                                        Value value) {
    // Tested before the copy is made, so a shape that is already outside costs no copy, and the
    // caller reads the empty result as permission to apply the value.
    if (shapeValueBeyondLimits(shape)) {
        return std::nullopt;
    }
    const ShapePtr trial = documentCopyOfShape(shape);
    // The copy comes back as the general shape type, while `apply` needs the concrete one. When
    // the copy is null or of another type there is nothing to try the value on, and the result is
    // the same as for an edit within the bounds.
    auto* typed = dynamic_cast<Shape*>(trial.get());
    if (!typed) {
        return std::nullopt;
    }
    // An accepted edit therefore runs `apply` twice, here on the copy and later on the real shape.
    // `apply` has to work from its two arguments and constants alone: one that reported the edit
    // or changed other state would do so for refused values as well.
    apply(*typed, value);
    return shapeValueBeyondLimits(*typed);
}

// The range of places and sizes.
FieldRange lengthRange() {
    // The same limit in both directions. The remaining members of FieldRange keep their defaults
    // here, unlike the ranges written out further down, which set two flags explicitly.
    constexpr double kBound = import_limits::kMaxCoordinateMm;
    return {-kBound, kBound};
}

// A typed number is brought into `range` (none: every number, an angle),
// then tried: one that `range` refuses, or one that takes the shape's
// outline beyond the bound of places, is refused with that range and
// nothing changes.
template <typename Shape>
std::function<NumberOutcome(double)> numberEdit(const InspectorInputs& in,
                                                const std::shared_ptr<Shape>& shape,
                                                std::function<void(Shape&, double)> apply,
                                                std::optional<FieldRange> range = lengthRange()) {
    const auto changed =
        in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);
    if (!changed) {
        return nullptr;
    }
    // Copied out of the inputs because the callback runs later, when the object behind `in` may
    // have been replaced or be gone.
    const bool english = in.isEnglish;
    return [shape, changed, apply, range, english](double typed) -> NumberOutcome {
        // Two results travel together: the number to use and an optional mark to show beside the
        // field. Without a range the typed number passes unchanged and unmarked.
        const RangedNumber ranged =
            range ? applyFieldRange(*range, typed, english) : RangedNumber{typed, std::nullopt};
        // A missing value means the range refused the number. The mark carries the explanation,
        // and returning here leaves the shape untouched and unreported.
        if (!ranged.value) {
            return ranged.mark;
        }
        // The number tried is the one already brought into range, not the one typed, so the trial
        // judges exactly what would be stored. A number can pass the range and still be refused
        // here.
        if (editBeyondLimits<Shape, double>(*shape, apply, *ranged.value)) {
            // Fifteen significant digits keep a large bound readable: with Qt's default of six,
            // 1234567 would come out as 1.23457e+06. The text is built from the same constant as
            // lengthRange, so the message follows if the bound changes.
            constexpr double kBound = import_limits::kMaxCoordinateMm;
            const QString bounds = QString::number(-kBound, 'g', 15) + QStringLiteral(" .. ") +
                                   QString::number(kBound, 'g', 15) + QStringLiteral(" mm");
            const QString text =
                english ? QStringLiteral("Value refused: the shape would leave the range ") + bounds
                        : QStringLiteral("Valeur refusee: la forme sortirait de l'intervalle ") +
                              bounds;
            // The flag is true for this refusal, whereas the offset distance passes false for a
            // number that was altered but still taken.
            return NumberMark{text, true};
        }
        // The real shape changes only from here on. The mark returned after it can still be set,
        // because a number may be brought into range, applied and marked in the same edit.
        apply(*shape, *ranged.value);
        changed({shape});
        return ranged.mark;
    };
}

// A text grows about its place with a longer content, a wider font or
// italics: an edit that would take it beyond the bound is refused, naming
// the shape (`refused`: the French and English start of the sentence), and
// nothing changes.
template <typename Value>
std::function<NumberRefusal(Value)> boundedTextEdit(const InspectorInputs& in,
                                                    const std::shared_ptr<TextItem>& text,
                                                    std::function<void(TextItem&, Value)> apply,
                                                    std::pair<const char*, const char*> refused) {
    // The same contract as numberEdit, but with a plain refusal text instead of a mark: a value is
    // taken as given or not at all, since a string or a flag has no nearest allowed value to fall
    // back on.
    const auto changed =
        in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);
    if (!changed) {
        return nullptr;
    }
    const bool english = in.isEnglish;
    // The language is settled when the control is built. `start` owns its characters, so the
    // callback does not depend on the pair it came from.
    const QString start = QString::fromUtf8(english ? refused.second : refused.first);
    return [text, changed, apply, start, english](Value value) -> NumberRefusal {
        // The template arguments are spelled out because Value may be a reference such as const
        // QString&. Deduction would find that type in `apply` but plain QString in `value`, and
        // the call would not compile.
        if (const auto key = editBeyondLimits<TextItem, Value>(*text, apply, value)) {
            return start + shapeBeyondLimitsName(*text, *key,
                                                 [english](const QString& fr, const QString& en) {
                                                     // shapeBeyondLimitsName receives both wordings
                                                     // through this function and gets back the one in the
                                                     // panel's language.
                                                     return english ? en : fr;
                                                 });
        }
        // Reached only after the trial on the copy found no place or size beyond the bound. The
        // empty result that follows tells the field that the value was accepted.
        apply(*text, value);
        changed({text});
        return std::nullopt;
    };
}

// The new content goes through updateText rather than an assignment to the member, on the trial
// copy as well as on the real text, so both are changed in the same way. The two sentence starts
// are ordered French, then English, as boundedTextEdit picks them.
std::function<NumberRefusal(const QString&)> textContentEdit(
    const InspectorInputs& in, const std::shared_ptr<TextItem>& text) {
    return boundedTextEdit<const QString&>(
        in, text, [](TextItem& t, const QString& typed) { t.updateText(typed); },
        {"Texte refuse, hors limites : ", "Text refused, beyond the bounds: "});
}

// A font or italics that would take the text beyond the bound.
constexpr std::pair<const char*, const char*> kStyleRefused{"Changement refuse, hors limites : ",
                                                            "Change refused, beyond the bounds: "};

// Fixes the value type to bool, so the call sites can pass a bare lambda. A flag goes straight to
// the shape and the report, without the trial on a copy that numbers go through.
template <typename Shape>
std::function<void(bool)> flagEdit(const InspectorInputs& in, const std::shared_ptr<Shape>& shape,
                                   std::function<void(Shape&, bool)> apply) {
    return shapeEdit<Shape, bool>(in, shape, std::move(apply));
}

// Label texts are held to sizes that stay readable on the canvas.
constexpr FieldRange kLabelTextSizeRange{2, 40, true, true};

// Indexes count from zero but are shown from one: index 0 gives ": #1". The colon and space are
// part of the result, so callers append it directly to a label.
QString pointNumber(int index) {
    return QStringLiteral(": #%1").arg(index + 1);
}

// Only the text shown in the list; the value behind an entry is toString(font). With no default
// case, compilers can warn when a new enumerator is left out. Such a font would reach the final
// return and appear with an empty label.
QString fontLabel(TextVectorFont font) {
    switch (font) {
        case TextVectorFont::monoLine:
            return QStringLiteral("Mono-line");
        case TextVectorFont::robotoRegular:
            return QStringLiteral("Roboto Regular");
        case TextVectorFont::robotoBold:
            return QStringLiteral("Roboto Bold");
        case TextVectorFont::robotoCondensed:
            return QStringLiteral("Roboto Condensed");
        case TextVectorFont::arial:
            return QStringLiteral("Arial");
        case TextVectorFont::calibri:
            return QStringLiteral("Calibri");
        case TextVectorFont::georgia:
            return QStringLiteral("Georgia");
        case TextVectorFont::verdana:
            return QStringLiteral("Verdana");
        case TextVectorFont::timesNewRoman:
            return QStringLiteral("Times New Roman");
        case TextVectorFont::trebuchetMs:
            return QStringLiteral("Trebuchet MS");
        case TextVectorFont::tahoma:
            return QStringLiteral("Tahoma");
        case TextVectorFont::consolas:
            return QStringLiteral("Consolas");
    }
    return QString();
}

// Shows the active group and the two group commands. The functions nest: the block is entered
// first, then the button row inside it, so the two calls to leave at the end are both needed. With
// one missing, whatever the caller adds next would land inside this block.
void buildGroupControls(InspectorBuilder& b) {
    const InspectorInputs& in = b.inputs();
    InspectorBox* block = b.box("group.block", false, GuidedTutorialTarget::inspectorEditGroups);
    b.enter(block->boxLayout());
    b.sectionTitle("group.title", b.tr("Groupes de contours", "Contour groups"));
    // A missing id and an empty one are folded into the same case, which shows that no group is
    // selected.
    const QString groupId = in.selectedContourGroupId.value_or(QString());
    if (!groupId.isEmpty()) {
        b.smallText("group.active", b.tr("Groupe actif", "Active group") +
                                        QStringLiteral(": %1 (%2 contours)")
                                            .arg(groupId)
                                            .arg(in.selectedContourGroupMemberCount));
    } else {
        b.smallText("group.active", b.tr("Aucun groupe selectionne.", "No selected group."));
    }
    InspectorBox* row = b.box("group.buttons", true);
    b.enter(row->boxLayout());
    b.button(
        "group.create", b.tr("Creer groupe", "Create group"), true,
        in.handler(InspectorCommand::createContourGroup, &InspectorCommands::createContourGroup));
    b.button(
        "group.ungroup", b.tr("Defaire groupe", "Ungroup"), false,
        in.handler(InspectorCommand::ungroupContourGroup, &InspectorCommands::ungroupContourGroup));
    // Closes the button row; the next call closes the block and returns to the layout the caller
    // was filling.
    b.leave();
    b.leave();
}

// Name, position and rotation, which apply to a shape of any kind. The prefix `p` keeps the
// control keys apart: the same function serves a lone shape under "one." and the advanced section
// of a text under "text.".
void buildShapeBlock(InspectorBuilder& b, const ShapePtr& shape, const QString& p) {
    const InspectorInputs& in = b.inputs();
    b.sectionTitle(p + "shape.title", b.tr("Forme", "Shape"));
    b.smallText(p + "shape.id", QStringLiteral("ID: ") + shape->id());
    b.text(p + "shape.name", b.tr("Nom", "Name"), shape->name,
           shapeEdit<ShapeItem, const QString&>(in, shape,
                                                [](ShapeItem& s, const QString& text) {
                                                    const QString trimmed = text.trimmed();
                                                    // A shape is never left without a name by this
                                                    // field: typing only spaces stores the id, and "
                                                    // Door " is stored as "Door".
                                                    s.name = trimmed.isEmpty() ? s.id() : trimmed;
                                                }),
           GuidedTutorialTarget::inspectorEditName);
    InspectorBox* geometry =
        b.box(p + "shape.geometry", true, GuidedTutorialTarget::inspectorEditGeometry);
    b.enter(geometry->boxLayout());
    // The field shows an absolute place, but the edit is made as a move. With the shape at x = 12,
    // typing 20 translates it by (8, 0), so the shape's own move code runs and y stays as it is.
    b.number(p + "shape.x", QStringLiteral("X (mm)"), shape->position.x(),
             numberEdit<ShapeItem>(in, shape, [](ShapeItem& s, double x) {
                 // The difference is taken from the shape handed in at the time of the edit, not
                 // from the value shown when the field was built. That makes it right for the
                 // trial copy too, and for a shape moved in the meantime.
                 s.translate(QPointF(x - s.position.x(), 0));
             }));
    b.number(p + "shape.y", QStringLiteral("Y (mm)"), shape->position.y(),
             numberEdit<ShapeItem>(in, shape, [](ShapeItem& s, double y) {
                 s.translate(QPointF(0, y - s.position.y()));
             }));
    b.leave();
    // No range is passed, so the range step accepts any angle. The trial on the copy still
    // applies, since turning a long shape near the bound can carry its far end outside.
    b.number(p + "shape.rotation", QStringLiteral("Rotation (deg)"), shape->rotationDeg,
             numberEdit<ShapeItem>(
                 in, shape,
                 [](ShapeItem& s, double typed) {
                     // Turns the shape the short way round. At 350 degrees with a normalized 10,
                     // the difference is -340, which becomes 20: the shape turns 20 degrees
                     // forward instead of 340 back. A difference of exactly 180 either way is left
                     // alone. One correction is enough as long as the two angles are at most 540
                     // degrees apart.
                     double delta = normalizeDegrees(typed) - s.rotationDeg;
                     if (delta > 180) {
                         delta -= 360;
                     } else if (delta < -180) {
                         delta += 360;
                     }
                     s.rotate(delta);
                 },
                 std::nullopt));
}

// Nothing is added unless at least one direction is offered. With just one, both buttons are still
// built, and the handler lookup decides what each of them receives.
void buildOffsetBlock(InspectorBuilder& b, const QString& p) {
    const InspectorInputs& in = b.inputs();
    if (!in.offers(InspectorCommand::offsetOutward) && !in.offers(InspectorCommand::offsetInward)) {
        return;
    }
    b.sectionTitle(p + "offset.title", b.tr("Offset de contour", "Contour offset"));
    b.smallText(p + "offset.note",
                b.tr("Cree un nouveau contour parallele sans modifier l'original.",
                     "Creates a new parallel contour without changing the original."));
    // Stays empty when the command has no handler; the field is then still shown, with the current
    // distance and no callback.
    std::function<NumberOutcome(double)> onDistance;
    if (const auto set = in.handler(InspectorCommand::setContourOffsetDistance,
                                    &InspectorCommands::setContourOffsetDistance)) {
        const bool english = in.isEnglish;
        // A distance, whichever way the buttons offset: its size is taken
        // within 0.01 .. 10000, and a sign dropped is marked as a clamp is.
        onDistance = [set, english](double typed) -> NumberOutcome {
            const FieldRange range{0.01, 10000, true, true};
            RangedNumber ranged = applyFieldRange(range, std::abs(typed), english);
            // Covers the case where dropping the sign is the only change: typing -5 gives 5, which
            // is within range and would otherwise carry no mark. If the size was also brought into
            // range, the mark from that step is kept instead of being replaced.
            if (typed < 0 && !ranged.mark) {
                ranged.mark = NumberMark{broughtIntoRangeText(english, range.min, range.max), false,
                                         ranged.value};
            }
            set(*ranged.value);
            return ranged.mark;
        };
    }
    // The distance comes from the inputs and goes back through its own command. It is a setting
    // for the next offset, not a property of the shape, so shapesEdited is not reported.
    b.number(p + "offset.distance", b.tr("Distance offset (mm)", "Offset distance (mm)"),
             in.contourOffsetDistanceMm, onDistance);
    InspectorBox* row = b.box(p + "offset.buttons", true);
    b.enter(row->boxLayout());
    b.button(p + "offset.inward", QStringLiteral("« Offset -"), false,
             in.handler(InspectorCommand::offsetInward, &InspectorCommands::offsetInward));
    b.button(p + "offset.outward", QStringLiteral("Offset + »"), true,
             in.handler(InspectorCommand::offsetOutward, &InspectorCommands::offsetOutward));
    b.leave();
}

// Both sizes are stored on the shape itself, so the two fields change this shape's labels and not
// a setting shared by the panel.
void buildLabelBlock(InspectorBuilder& b, const ShapePtr& shape, const QString& p) {
    const InspectorInputs& in = b.inputs();
    b.sectionTitle(p + "labels.title", b.tr("Etiquettes info", "Info Labels"));
    // Passing a range replaces the default one for places and sizes. The trial on the copy runs
    // all the same.
    b.number(p + "labels.name", b.tr("Taille texte nom (mm)", "Name text size (mm)"),
             shape->nameLabelTextSizeMm,
             numberEdit<ShapeItem>(
                 in, shape, [](ShapeItem& s, double v) { s.nameLabelTextSizeMm = v; },
                 kLabelTextSizeRange),
             GuidedTutorialTarget::inspectorEditLabelSettings);
    b.number(p + "labels.depth", b.tr("Taille texte profondeur (mm)", "Depth text size (mm)"),
             shape->depthLabelTextSizeMm,
             numberEdit<ShapeItem>(
                 in, shape, [](ShapeItem& s, double v) { s.depthLabelTextSizeMm = v; },
                 kLabelTextSizeRange));
}

// Width, height and corner radius are plain members, so each edit is a single assignment. That is
// enough for the trial, because the copy is measured after the assignment and shows the outline
// the new value would give.
void buildRectBlock(InspectorBuilder& b, const std::shared_ptr<RectItem>& rect, const QString& p) {
    const InspectorInputs& in = b.inputs();
    b.sectionTitle(p + "rect.title", QStringLiteral("Rectangle"));
    b.number(p + "rect.width", b.tr("Largeur (mm)", "Width (mm)"), rect->widthMm,
             numberEdit<RectItem>(in, rect, [](RectItem& r, double v) { r.widthMm = v; }),
             GuidedTutorialTarget::inspectorEditShapeDimensions);
    b.number(p + "rect.height", b.tr("Hauteur (mm)", "Height (mm)"), rect->heightMm,
             numberEdit<RectItem>(in, rect, [](RectItem& r, double v) { r.heightMm = v; }));
    b.number(p + "rect.radius", b.tr("Rayon coin (mm)", "Corner radius (mm)"), rect->cornerRadiusMm,
             numberEdit<RectItem>(in, rect, [](RectItem& r, double v) { r.cornerRadiusMm = v; }));
}

// Length, lock and point editing of a line. The length is read and written through methods rather
// than a member, while the lock is a plain flag on the shape.
void buildLineBlock(InspectorBuilder& b, const std::shared_ptr<LineItem>& line, const QString& p) {
    const InspectorInputs& in = b.inputs();
    b.sectionTitle(p + "line.title", b.tr("Trait", "Line"));
    b.number(p + "line.length", b.tr("Longueur (mm)", "Length (mm)"), line->lengthMm(),
             numberEdit<LineItem>(in, line, [](LineItem& l, double v) { l.setLengthMm(v); }),
             GuidedTutorialTarget::inspectorEditShapeDimensions);
    InspectorBox* row = b.box(p + "line.lockRow", true);
    b.enter(row->boxLayout());
    // Written out here instead of using flagEdit, because a button passes no value to its
    // callback. It stays empty when shape edits have no handler.
    std::function<void()> toggle;
    if (const auto changed =
            in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited)) {
        toggle = [line, changed] {
            // Inverts the flag as it is at the moment of the click, not as it was when the button
            // was built, so two clicks before the tab is filled again cancel out.
            line->lengthLocked = !line->lengthLocked;
            changed({line});
        };
    }
    // The label is a single character from the Unicode private use area, which has a meaning only
    // in the icon font set just below; in an ordinary font it would show as a missing glyph. It is
    // picked from the lock state at build time, as is the text beside the button.
    InspectorButton* lock = b.button(
        p + "line.lock", QString(QChar(line->lengthLocked ? 0xE897 : 0xE898)), false, toggle);
    lock->setProperty("role", "icon");
    QFont iconFont(QStringLiteral("Material Icons"));
    iconFont.setPixelSize(18);
    lock->setFont(iconFont);
    lock->setFixedWidth(36);
    lock->setToolTip(b.tr("Verrouiller/deverrouiller la longueur", "Lock/unlock length"));
    b.smallText(p + "line.lockText", line->lengthLocked
                                         ? b.tr("Longueur verrouillee", "Length locked")
                                         : b.tr("Longueur libre", "Length unlocked"));
    b.leave();
    // A mode of the editor rather than a property of the line: the state comes from the inputs and
    // the change goes to its own command, without a shapesEdited report.
    b.check(
        p + "line.editPoints", b.tr("Editer les points du trait", "Edit line points"),
        in.editPathPointsMode,
        in.handler(InspectorCommand::setPathPointEditing, &InspectorCommands::setPathPointEditing));
    if (in.editPathPointsMode) {
        b.smallText(p + "line.editHint",
                    b.tr("Clique le milieu du trait pour ajouter un point (conversion en path).",
                         "Click the line midpoint to add a point (converts to path)."));
    }
}

// The largest block: the selected point, closing and spline options, simplification, and the point
// tools. Sub-options appear only while the option they belong to is on, as read when the tab is
// filled, so a toggle shows its effect here at the next setInputs.
void buildPathBlock(InspectorBuilder& b, const std::shared_ptr<PathItem>& path, const QString& p) {
    const InspectorInputs& in = b.inputs();
    // Needed in this function for just two callbacks that do not fit the helpers: the algorithm
    // list and the button that clears the simplification. The other shape edits get their handler
    // inside numberEdit or flagEdit.
    const auto changed =
        in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);
    b.sectionTitle(p + "path.title", QStringLiteral("Path"));
    b.smallText(p + "path.hint", b.tr("Proportions conservées. Ctrl : redimensionnement libre.",
                                      "Proportions locked. Ctrl: free resize."));
    b.smallText(p + "path.count", QStringLiteral("Points: %1").arg(path->pointCount()));

    // The index comes from the inputs and is checked against the path as it is now. With 4 points,
    // an index of 5 or -1 hides the point controls instead of reading past the end.
    if (in.selectedPointIndex && *in.selectedPointIndex >= 0 &&
        *in.selectedPointIndex < path->pointCount()) {
        const int index = *in.selectedPointIndex;
        // The radius list may be shorter than the list of points. With 2 radii, point index 3 is
        // shown with a radius of 0.
        const std::vector<double> radii = path->cornerRadiiMm();
        const double radius =
            index < static_cast<int>(radii.size()) ? radii[static_cast<std::size_t>(index)] : 0.0;
        b.smallText(p + "path.point",
                    b.tr("Point selectionne", "Selected point") + pointNumber(index));
        // The callback captures the index, so the radius goes to the point this field was built
        // for, even if another point has been selected since.
        b.number(p + "path.cornerRadius", b.tr("Rayon angle (mm)", "Corner radius (mm)"), radius,
                 numberEdit<PathItem>(
                     in, path,
                     [index](PathItem& s, double v) {
                         // An index past the radius list stores nothing.
                         s.setCornerRadiusMm(index, v);
                     },
                     FieldRange{0, import_limits::kMaxCoordinateMm, true, false}),
                 GuidedTutorialTarget::inspectorEditPathCorner);
    }
    b.check(p + "path.closed", b.tr("Ferme", "Closed"), path->closed(),
            flagEdit<PathItem>(in, path, [](PathItem& s, bool on) { s.setClosed(on); }), true,
            GuidedTutorialTarget::inspectorEditPathClosed, true);
    b.check(
        p + "path.bezier", b.tr("Interpolation spline Bezier", "Bezier spline interpolation"),
        path->useBezierInterpolation,
        flagEdit<PathItem>(in, path, [](PathItem& s, bool on) { s.useBezierInterpolation = on; }),
        true, GuidedTutorialTarget::inspectorEditPathBezier);
    // Limiting the tangents matters only with the spline on, and the stabilization slider only
    // with the limit on. Hiding a control does not reset its value: the flags stay on the path and
    // show again when the parent option returns.
    if (path->useBezierInterpolation) {
        b.check(p + "path.limitTangents", b.tr("Limiter tangentes Bezier", "Limit Bezier tangents"),
                path->limitBezierTangents, flagEdit<PathItem>(in, path, [](PathItem& s, bool on) {
                    s.limitBezierTangents = on;
                }));
        if (path->limitBezierTangents) {
            // In the label only %1 is a place marker; the last percent sign has no digit after it
            // and stays as text, so a value of 35 reads ": 35%".
            b.slider(
                p + "path.stabilization",
                b.tr("Stabilisation tangentes", "Tangent stabilization") +
                    QStringLiteral(": %1%").arg(fixedText(path->bezierTangentStabilization(), 0)),
                0, 100, 1, path->bezierTangentStabilization(),
                numberEdit<PathItem>(
                    in, path, [](PathItem& s, double v) { s.setBezierTangentStabilization(v); }));
        }
    }

    InspectorCollapsible* simplification =
        b.collapsible(p + "path.simplification", QStringLiteral("Simplification"), false,
                      GuidedTutorialTarget::inspectorEditPathSimplification);
    // The controls from here to the matching leave go into the collapsible body. The point tools
    // that follow are added after that call, so they stay visible while the section is closed.
    b.enter(simplification->bodyLayout());
    std::function<void(const QString&)> onAlgorithm;
    if (changed) {
        onAlgorithm = [path, changed](const QString& name) {
            // The list hands back the name stored with the entry. A name that matches no algorithm
            // changes nothing and reports nothing.
            if (const auto algorithm = pathSimplificationAlgorithmFromString(name)) {
                path->setSimplificationAlgorithm(*algorithm);
                changed({path});
            }
        };
    }
    // The stored values are made with toString and read back by
    // pathSimplificationAlgorithmFromString, so the two must agree for a new algorithm to be
    // selectable. The visible labels can change freely.
    b.combo(p + "simp.algorithm", b.tr("Algorithme simplification", "Simplification algorithm"),
            Items{{b.tr("Adaptatif (local)", "Adaptive (local)"),
                   toString(PathSimplificationAlgorithm::adaptiveCurvature)},
                  {b.tr("Intelligent (angles/lignes)", "Smart (corners/lines)"),
                   toString(PathSimplificationAlgorithm::intelligentContour)},
                  {QStringLiteral("RDP (global)"),
                   toString(PathSimplificationAlgorithm::ramerDouglasPeucker)},
                  {QStringLiteral("Visvalingam-Whyatt"),
                   toString(PathSimplificationAlgorithm::visvalingamWhyatt)}},
            toString(path->simplificationAlgorithm()), onAlgorithm);
    b.slider(p + "simp.strength",
             QStringLiteral("Simplification: %1%").arg(fixedText(path->simplificationPercent(), 0)),
             0, 100, 1, path->simplificationPercent(),
             numberEdit<PathItem>(in, path, [](PathItem& s, double v) {
                 // The slider supplies the strength alone; the interpolation order is read from
                 // the path at that moment, so moving one slider does not undo the other.
                 s.applySimplification(v, s.simplificationInterpolationOrder());
             }));
    b.slider(p + "simp.order",
             b.tr("Ordre interpolation (Bezier/simplif)", "Interpolation order (Bezier/simplif)") +
                 QStringLiteral(": ") + fixedText(path->simplificationInterpolationOrder(), 1),
             1, 12, 0.5, path->simplificationInterpolationOrder(),
             numberEdit<PathItem>(in, path, [](PathItem& s, double v) {
                 s.setSimplificationInterpolationOrder(v);
             }));
    b.slider(p + "simp.minDistance",
             b.tr("Suppression points proches", "Close point removal") + QStringLiteral(": ") +
                 fixedText(path->simplificationMinDistanceMm(), 1) + QStringLiteral(" mm"),
             0, 10, 0.1, path->simplificationMinDistanceMm(),
             numberEdit<PathItem>(in, path, [](PathItem& s, double v) {
                 // The order matters: applySimplification takes just the strength and the order as
                 // arguments, so the new distance can reach it only through the path. Storing it
                 // first and then running the simplification again with the current settings lets
                 // it take effect in the same edit.
                 s.setSimplificationMinDistanceMm(v);
                 s.applySimplification(s.simplificationPercent(),
                                       s.simplificationInterpolationOrder());
             }));
    b.number(p + "simp.maxError", b.tr("Erreur max (mm, 0 = auto)", "Max error (mm, 0 = auto)"),
             path->simplificationMaxErrorMm(),
             numberEdit<PathItem>(in, path,
                                  [](PathItem& s, double v) { s.setSimplificationMaxErrorMm(v); }));
    // A factor from 0 to 3 in steps of 0.1, not a percentage like the strength above, so its label
    // carries no unit.
    b.slider(p + "simp.corners",
             b.tr("Preservation des angles", "Corner preservation") + QStringLiteral(": ") +
                 fixed2(path->simplificationCornerPreservation()),
             0, 3, 0.1, path->simplificationCornerPreservation(),
             numberEdit<PathItem>(in, path, [](PathItem& s, double v) {
                 s.setSimplificationCornerPreservation(v);
             }));
    std::function<void()> onClear;
    // The button gets a callback only if shape edits have a handler and the path has a
    // simplification source when the tab is filled. In the other cases it is still shown, with an
    // empty callback.
    if (changed && path->hasSimplificationSource()) {
        onClear = [path, changed] {
            path->clearSimplification();
            changed({path});
        };
    }
    b.button(p + "simp.clear", b.tr("Supprimer la simplification", "Clear simplification"), false,
             onClear);
    b.leave();

    b.check(
        p + "path.editPoints", b.tr("Editer points sur canevas", "Edit points on canvas"),
        in.editPathPointsMode,
        in.handler(InspectorCommand::setPathPointEditing, &InspectorCommands::setPathPointEditing),
        true, GuidedTutorialTarget::inspectorEditPathPointTools);
    // The last argument is the point editing mode, where the box above passes true: linking and
    // merging both work by picking points, so the two boxes follow that mode.
    b.check(
        p + "path.segmentLink", b.tr("Ajouter un trait (2 points)", "Add a segment (2 points)"),
        in.segmentLinkMode,
        in.handler(InspectorCommand::setSegmentLinkMode, &InspectorCommands::setSegmentLinkMode),
        in.editPathPointsMode);
    b.check(p + "path.pointMerge", b.tr("Fusionner 2 points", "Merge 2 points"), in.pointMergeMode,
            in.handler(InspectorCommand::setPointMergeMode, &InspectorCommands::setPointMergeMode),
            in.editPathPointsMode);
    // The test is whether a first index is present, not whether it is non-zero, so picking point 0
    // counts and shows "Start point: #1". Before the first pick the text explains the two clicks.
    if (in.segmentLinkMode) {
        b.smallText(p + "path.segmentHint", in.segmentLinkFirstIndex
                                                ? b.tr("Point depart", "Start point") +
                                                      pointNumber(*in.segmentLinkFirstIndex)
                                                : b.tr("Clique un 1er point puis un 2e point.",
                                                       "Click first point, then second point."));
        b.button(p + "path.segmentCancel", b.tr("Annuler point depart", "Cancel start point"),
                 false,
                 in.handler(InspectorCommand::clearSegmentLinkPick,
                            &InspectorCommands::clearSegmentLinkPick));
    }
    // Works like the segment hint but with its own first index, so a pick made for one tool is not
    // shown as a pick for the other.
    if (in.pointMergeMode) {
        b.smallText(
            p + "path.mergeHint",
            in.pointMergeFirstIndex
                ? b.tr("Point fusion", "Merge point") + pointNumber(*in.pointMergeFirstIndex)
                : b.tr("Clique un 1er point puis un 2e point. Le point fusionne est place "
                       "au milieu.",
                       "Click a first point, then a second point. The merged point is "
                       "placed at the midpoint."));
        b.button(p + "path.mergeCancel", b.tr("Annuler fusion", "Cancel merge"), false,
                 in.handler(InspectorCommand::clearPointMergePick,
                            &InspectorCommands::clearPointMergePick));
    }
}

// The size is shown as text only; the one value edited here is the opacity.
void buildWatermarkBlock(InspectorBuilder& b, const std::shared_ptr<WatermarkItem>& mark,
                         const QString& p) {
    const InspectorInputs& in = b.inputs();
    b.sectionTitle(p + "watermark.title", b.tr("Filigrane", "Watermark"));
    b.smallText(p + "watermark.size",
                b.tr("Taille", "Size") +
                    QStringLiteral(": %1 x %2 mm")
                        .arg(fixedText(mark->widthMm, 1), fixedText(mark->heightMm, 1)));
    // The opacity is stored from 0 to 1 and only the label turns it into a percentage: 0.35 reads
    // 35%. The slider moves in the stored unit, in steps of one hundredth, so the callback needs
    // no conversion.
    b.slider(
        p + "watermark.opacity",
        b.tr("Opacite", "Opacity") + QStringLiteral(": %1%").arg(fixedText(mark->opacity * 100, 0)),
        0, 1, 0.01, mark->opacity,
        numberEdit<WatermarkItem>(in, mark, [](WatermarkItem& s, double v) { s.opacity = v; }));
}

// Shared by the single shape and the multiple selection. `guided` is false for the latter, so the
// tutorial targets are attached only to the buttons of the single shape view. GuidedTarget is
// written out because a bare enumerator and nullopt have no common type for the conditional.
void buildClosingButtons(InspectorBuilder& b, const QString& p, bool guided) {
    const InspectorInputs& in = b.inputs();
    b.button(
        p + "export", b.tr("Exporter DXF (selection)", "Export DXF (Selected)"), true,
        in.handler(InspectorCommand::exportSelected, &InspectorCommands::exportSelected),
        guided ? GuidedTarget(GuidedTutorialTarget::inspectorEditExportSelected) : std::nullopt);
    b.button(
        p + "delete", b.tr("Supprimer", "Delete"), false,
        in.handler(InspectorCommand::deleteSelected, &InspectorCommands::deleteSelected),
        guided ? GuidedTarget(GuidedTutorialTarget::inspectorEditDeleteSelected) : std::nullopt);
}

// The edit half of the shape inspector: shape, offset and label blocks, the
// kind block and the closing buttons.
void buildShapeInspector(InspectorBuilder& b, const ShapePtr& shape, const QString& p) {
    buildShapeBlock(b, shape, p);
    buildOffsetBlock(b, p);
    buildLabelBlock(b, shape, p);
    // The casts in these cases are unchecked and rely on type() alone: each case must name the
    // class whose type() returns that value. There is no default, so a new kind gets the common
    // blocks and no block of its own until a case is added.
    switch (shape->type()) {
        case ShapeType::rect:
            buildRectBlock(b, std::static_pointer_cast<RectItem>(shape), p);
            break;
        case ShapeType::circle: {
            const auto circle = std::static_pointer_cast<CircleItem>(shape);
            b.sectionTitle(p + "circle.title", b.tr("Cercle", "Circle"));
            b.number(p + "circle.radius", b.tr("Rayon (mm)", "Radius (mm)"), circle->radiusMm,
                     numberEdit<CircleItem>(b.inputs(), circle,
                                            [](CircleItem& c, double v) { c.radiusMm = v; }),
                     GuidedTutorialTarget::inspectorEditShapeDimensions);
            break;
        }
        case ShapeType::line:
            buildLineBlock(b, std::static_pointer_cast<LineItem>(shape), p);
            break;
        case ShapeType::path:
            buildPathBlock(b, std::static_pointer_cast<PathItem>(shape), p);
            break;
        case ShapeType::watermark:
            buildWatermarkBlock(b, std::static_pointer_cast<WatermarkItem>(shape), p);
            break;
        // Nothing to add for a text: its own fields are built by buildTextEditTab, which calls
        // this function afterwards for the advanced section.
        case ShapeType::text:
            break;
    }
    buildClosingButtons(b, p, true);
}

// A lone text gets its own layout: content, height, font and italics come first, and the blocks
// shared with other shapes move into a collapsible section below.
void buildTextEditTab(InspectorBuilder& b, const std::shared_ptr<TextItem>& text) {
    const InspectorInputs& in = b.inputs();
    const auto changed =
        in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);
    b.sectionTitle("text.title", b.tr("Texte", "Text"));
    b.text("text.text", b.tr("Texte", "Text"), text->text, textContentEdit(in, text),
           GuidedTutorialTarget::inspectorEditShapeDimensions);
    // The height has its own range from 1 to 10000 instead of the general one, and is set through
    // updateHeight. The trial on the copy follows, since a taller text may outgrow the bound even
    // with an allowed height.
    b.number("text.height", b.tr("Hauteur (mm)", "Height (mm)"), text->heightMm,
             numberEdit<TextItem>(
                 in, text, [](TextItem& t, double v) { t.updateHeight(v); },
                 FieldRange{1, 10000, true, true}));
    Items fonts;
    // The entries follow kAllTextVectorFonts, so the list and its order are decided there. A font
    // added to it also needs a label in fontLabel and a name that textVectorFontFromString can
    // read back.
    for (TextVectorFont font : kAllTextVectorFonts) {
        fonts.push_back({fontLabel(font), toString(font)});
    }
    b.combo("text.font", b.tr("Police vectorielle", "Vector font"), fonts,
            toString(text->fontFamily),
            boundedTextEdit<const QString&>(
                in, text,
                [](TextItem& t, const QString& name) {
                    // A name that matches no font leaves the text as it is, on the copy and on the
                    // real shape alike.
                    if (const auto font = textVectorFontFromString(name)) {
                        t.updateFontFamily(*font);
                    }
                },
                kStyleRefused));
    b.check("text.italic", b.tr("Italique", "Italic"), text->italic,
            boundedTextEdit<bool>(
                in, text, [](TextItem& t, bool on) { t.updateItalic(on); }, kStyleRefused));

    // While the panel's tab index is 1, the section is asked to start open.
    const bool forced = in.inspectorTabIndex == 1;
    // The key contains the text's id and the forced state, so another text, or the same one after
    // the forced state changes, gets a different key. For the id t7 the two keys are
    // text-edit-advanced-t7-true and text-edit-advanced-t7-false.
    const QString key =
        QStringLiteral("text-edit-advanced-%1-%2").arg(text->id(), forced ? "true" : "false");
    InspectorCollapsible* advanced =
        b.collapsible(key, b.tr("Paramètres avancés", "Advanced settings"), forced);
    b.enter(advanced->bodyLayout());
    // For a lone text the group controls sit inside the advanced section; for other selections
    // setInputs puts them at the top of the tab.
    if (showGroupControls(in)) {
        buildGroupControls(b);
    }
    // With this prefix the shared blocks use keys such as "text.shape.title", which stay apart
    // from "text.title" and "text.height" above.
    buildShapeInspector(b, text, "text.");
    b.leave();
}

// Commands for several shapes at once. Joining, trimming and merging each have their own
// condition, so a selection may show all three, some or none of them; the count and the closing
// buttons are there in any case.
void buildMultiSelectionInspector(InspectorBuilder& b) {
    const InspectorInputs& in = b.inputs();
    b.sectionTitle("multi.title", QStringLiteral("Selection"));
    b.smallText("multi.count", b.tr("Formes selectionnees", "Multiple shapes selected") +
                                   QStringLiteral(": %1").arg(in.selectionCount));
    if (in.joinableEntityCount >= 2) {
        // The slider is held within its own scale while the label keeps the real setting: a
        // tolerance of 0.8 puts the slider at its end, 0.5, and the text still says 0.8. Building
        // the slider does not change the stored value.
        const double tolerance = clampDouble(in.contourJoinToleranceMm, 0, 0.5);
        const QString toleranceText = fixed2(in.contourJoinToleranceMm) + QStringLiteral(" mm");
        b.sectionTitle("join.title", b.tr("Reunir en un contour", "Join into one contour"));
        b.slider("join.tolerance",
                 b.tr("Tolerance liaison", "Join tolerance") + QStringLiteral(": ") + toleranceText,
                 0, 0.5, 0.01, tolerance,
                 in.handler(InspectorCommand::setContourJoinTolerance,
                            &InspectorCommands::setContourJoinTolerance),
                 toleranceText);
        b.button("join.run", b.tr("Reunir les entites", "Join entities"), true,
                 in.handler(InspectorCommand::joinEntities, &InspectorCommands::joinEntities));
    }
    // Whether trimming is possible is decided by whoever fills the inputs; here the flag only
    // shows or hides the block.
    if (in.canTrimAtIntersections) {
        b.sectionTitle("trim.title", b.tr("Ajuster", "Trim"));
        b.smallText("trim.note",
                    b.tr("La forme active est coupee aux croisements avec les autres formes "
                         "selectionnees.",
                         "The active shape is split at crossings with the other selected shapes."));
        b.button("trim.run", b.tr("Couper actif aux croisements", "Split active at crossings"),
                 false,
                 in.handler(InspectorCommand::trimAtIntersections,
                            &InspectorCommands::trimAtIntersections));
    }
    // Merging concerns points of different paths, so at least two of the selected shapes have to
    // be paths.
    if (in.selectedPathCount >= 2) {
        b.sectionTitle("merge.title", b.tr("Fusion auto des points", "Auto merge points"));
        b.smallText("merge.note",
                    b.tr("Les points de paths differents situes a moins de X mm sont deplaces sur "
                         "un meme point moyen.",
                         "Points from different paths closer than X mm are moved to a shared "
                         "averaged point."));
        std::function<NumberOutcome(double)> onDistance;
        if (const auto set = in.handler(InspectorCommand::setAutoMergeDistance,
                                        &InspectorCommands::setAutoMergeDistance)) {
            const bool english = in.isEnglish;
            onDistance = [set, english](double typed) -> NumberOutcome {
                const RangedNumber ranged =
                    applyFieldRange(FieldRange{0.05, 1000, true, true}, typed, english);
                set(*ranged.value);
                return ranged.mark;
            };
        }
        // The field shows the distance held in the inputs, not a value read from the shapes.
        // Typing a new one changes that setting; points move only when the button below is used.
        b.number("merge.distance", b.tr("Distance max fusion (mm)", "Max merge distance (mm)"),
                 in.autoMergeDistanceMm, onDistance);
        b.button(
            "merge.run", b.tr("Fusionner les points proches", "Merge nearby points"), true,
            in.handler(InspectorCommand::autoMergePoints, &InspectorCommands::autoMergePoints));
    }
    buildClosingButtons(b, "multi.", false);
}

// A layout created with a widget as parent installs itself on that widget and belongs to it, so
// nothing here has to delete it.
QVBoxLayout* tabColumn(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 8, 4, 8);
    layout->setSpacing(10);
    return layout;
}

}  // namespace

// Two or more selected shapes are enough, since they could form a group. Otherwise an active group
// is required, and an id made only of spaces does not count as one. The selection may even be
// empty: an active group alone still shows the controls.
bool showGroupControls(const InspectorInputs& in) {
    return in.selectionCount > 1 ||
           (in.selectedContourGroupId && !in.selectedContourGroupId->trimmed().isEmpty());
}

// tabColumn runs after the QWidget base is built, as it must, because it installs a layout on this
// widget. The tab stays without controls until the first call to setInputs.
InspectorEditTab::InspectorEditTab(QWidget* parent)
    : QWidget(parent), builder_(this, tabColumn(this)) {}

// Each call declares the whole tab again from the inputs. begin must come first, since the build
// functions read the inputs back through the builder, and finish must come last, after the final
// control.
void InspectorEditTab::setInputs(const InspectorInputs& in) {
    InspectorBuilder& b = builder_;
    b.begin(in);
    // Set before the first field is declared, so the fields of this tab all fall under the
    // selection scope.
    b.setFieldScope(InspectorBuilder::FieldScope::selection);
    // The type test is what makes the unchecked cast below valid. A text selected together with
    // other shapes does not come this way and gets the multiple selection view.
    if (in.selectionCount == 1 && in.selectedShape && in.selectedShape->type() == ShapeType::text) {
        buildTextEditTab(b, std::static_pointer_cast<TextItem>(in.selectedShape));
    } else {
        if (showGroupControls(in)) {
            buildGroupControls(b);
        }
        // The count and the shape are tested separately because they may disagree. A count of 0,
        // or of 1 without a shape, shows the hint; a count of 3 without an active shape still gets
        // the multiple selection view, which works from the inputs alone.
        if (in.selectionCount <= 0 || !in.selectedShape) {
            if (in.selectionCount >= 2) {
                buildMultiSelectionInspector(b);
            } else {
                b.smallText("hint", b.tr("Selectionnez une forme pour modifier ses proprietes.",
                                         "Select a shape to edit its properties."));
            }
        } else if (in.selectionCount == 1) {
            buildShapeInspector(b, in.selectedShape, "one.");
        } else {
            buildMultiSelectionInspector(b);
        }
    }
    // The stretch takes the spare height below the last block and keeps the controls at the top of
    // the tab, so it has to be added after all of them.
    b.addStretch();
    b.finish();
}

}  // namespace quarv
