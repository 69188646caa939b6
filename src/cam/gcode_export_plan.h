#pragma once

#include <QPointF>
#include <QString>
#include <exception>
#include <optional>
#include <vector>

#include "shapes/shape_item.h"
#include "utils/value_labels.h"

namespace quarv {

class ToolpathPlanner;

// The decisions of a G-code export that do not need a window: which shapes
// of a plateau are machined, in which order, how they fall into tool groups
// and what the programs are called. The page's export flow and the
// command-line export tool share them, so both write the same programs.

// The non-watermark shapes of `shapes`: first those named by `orderIds` in
// that order, then the rest in list order. Ids of absent shapes are skipped.
ShapeList orderShapesForExecution(const ShapeList& shapes, const std::vector<QString>& orderIds);

// Moves the shape at `oldIndex` of `ordered` (one plateau's shapes in
// execution order) to just before the one at `newIndex` (`ordered.size()`:
// to the end), writing the new order into the places its ids hold in
// `orderIds` so that the ids of other plateaus stay where they are. False,
// and nothing changed, when an index is out of range.
bool moveInExecutionOrder(std::vector<QString>& orderIds, const ShapeList& ordered, int oldIndex,
                          int newIndex);

// A shape that writes G-code: machining enabled, not a watermark, a positive
// feed and, for a laser, a positive power; for milling and V-bits a positive
// depth, tool diameter, plunge rate and spindle speed.
bool isShapeEligibleForGcode(const ShapeItem& shape);
ShapeList eligibleShapesForGcode(const ShapeList& shapes);

// "preset:" and the preset id for a linked shape; otherwise "custom" and the
// tool values, e.g. custom:milling:3000:18000:1200:300:400:1500.
QString toolGroupKey(const ShapeItem& shape);

struct ToolGroup {
    QString key;
    ShapeList shapes;
};
// The shapes grouped by tool key, each group in the order of `shapes`. Groups
// are sorted by the tool type of their first shape (milling, laser, V-bit),
// then its tool diameter, then the key text.
std::vector<ToolGroup> groupShapesByTool(const ShapeList& shapes);

// Plans every V-carve shape of `ordered` whose machining is enabled (cut area
// V-carve or V-bit tool, eligible or not) with `ordered` as context. The
// first refusal gives the shape's name, " : " and the planner's message;
// a plan over its budget is no refusal here: the export skips that shape.
std::optional<QString> firstVCarvePlanError(const ToolpathPlanner& planner,
                                            const ShapeList& ordered);

// The first shape of `ordered` with its machining enabled that holds a
// place, size or machining value beyond what a machine can use: its name,
// " : " and the value's key (see shape_limits.h).
std::optional<QString> firstShapeBeyondLimits(const ShapeList& ordered);

// The milled shapes of `shapes` that the writer skips because their depth
// needs too many passes (V-carve shapes are refused by their plan instead).
ShapeList shapesWithTooManyPasses(const ShapeList& shapes);
// What the export adds to its "exported" message for the shapes its programs
// hold only as a "; Skip" comment: for each of the two lists that is not
// empty, " (trop de passes, formes ignorees : " or " (aucune trajectoire,
// formes ignorees : " (or their English, as `tr` chooses), their names
// (their ids when unnamed) joined by ", ", then ")". Empty when both lists
// are.
QString skippedShapesNotice(const ShapeList& tooManyPasses, const ShapeList& withoutToolpath,
                            const Translate& tr = {});

// What an export of one plateau writes, decided before any program is: the
// steps the G-code button and the command-line export tool both take, with
// their messages, so that both refuse alike and write the same programs.
struct ExportPlan {
    // The plateau's shapes in execution order: every one is context of the
    // others' toolpaths, machined or not.
    ShapeList ordered;
    // The shapes that write G-code, in that order, and their tool groups.
    ShapeList eligible;
    std::vector<ToolGroup> groups;
    // Eligible milled shapes the programs skip for their depth.
    ShapeList tooManyPasses;
    // Why nothing is written: the first machined shape beyond the limits,
    // else the first V-carve plan error, else "Aucune forme usinable a
    // exporter." when no shape is eligible.
    std::optional<QString> refusal;
};
ExportPlan planExport(const ToolpathPlanner& planner, ShapeList ordered);

// The message of an export that threw: "GCode export failed: " and the error.
QString exportFailedMessage(const std::exception& error);

// The file name of a plateau's program in a folder of programs: the
// plateau's id with every character that could lead out of the folder (a
// slash, a backslash, a colon, a control character) made "_", then ".gcode".
QString plateauProgramFileName(const QString& plateauId);

// Paths of one program per tool group for the chosen path: its folder and
// separator, its name without ".gcode", then "_T1.gcode", "_T2.gcode" ...
std::vector<QString> perToolProgramPaths(const QString& chosenPath, std::size_t groupCount);

}  // namespace quarv
