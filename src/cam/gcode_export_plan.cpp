/*
 * Settles what a G-code export will contain before any program text exists: which shapes are
 * machined, in which order, with which tools, and what the user is told about refusals and skipped
 * shapes. planExport ties the steps together on a list already in execution order, such as
 * orderShapesForExecution returns: it filters, checks limits and V-carve plans, and groups by tool
 * only if nothing refuses. Grouping keeps the execution order inside each group. No state survives
 * a call; results are returned, except that moveInExecutionOrder rewrites the caller's id list.
 */
#include "cam/gcode_export_plan.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

#include "cam/planning_budget.h"
#include "cam/shape_program_writer.h"
#include "cam/toolpath_planner.h"
#include "shapes/shape_limits.h"
#include "utils/format_error.h"
#include "utils/json_text.h"
#include "utils/path_names.h"

namespace quarv {
namespace {

// Nearest integer, halves away from zero.
QString roundedText(double value) {
    return QString::number(std::llround(value));
}

// Lower ranks sort first in groupShapesByTool. The return after the switch serves a value outside
// the three types, which then sorts last.
int toolTypeRank(ToolType type) {
    switch (type) {
        case ToolType::milling:
            return 0;
        case ToolType::laser:
            return 1;
        case ToolType::vBit:
            return 2;
    }
    return 3;
}

}  // namespace

// Ids may repeat both among the shapes and in the order. With shapes A1 and A2 sharing id A, then
// B, the order [A, B, A] gives A1, B, A2, while [A] alone gives A1, A2, B. The hash avoids
// searching the list again for every id.
ShapeList orderShapesForExecution(const ShapeList& shapes, const std::vector<QString>& orderIds) {
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    ShapeList remaining;
    remaining.reserve(shapes.size());
    // The places of the shapes of every id, in list order, as a chain: an id
    // listed in the order takes the first of its shapes not taken yet.
    QHash<QString, std::pair<std::size_t, std::size_t>> firstAndLast;
    firstAndLast.reserve(static_cast<qsizetype>(shapes.size()));
    std::vector<std::size_t> nextOfSameId;
    nextOfSameId.reserve(shapes.size());
    for (const ShapePtr& shape : shapes) {
        if (shape->type() == ShapeType::watermark) {
            continue;
        }
        const std::size_t place = remaining.size();
        remaining.push_back(shape);
        nextOfSameId.push_back(kNone);
        const auto found = firstAndLast.find(shape->id());
        if (found == firstAndLast.end()) {
            firstAndLast.insert(shape->id(), {place, place});
        } else {
            // Links the former last shape of this id to the new one, then makes the new one the
            // last. Appending at the tail is what keeps shapes of equal id in list order.
            nextOfSameId[found->second] = place;
            found->second = place;
        }
    }
    ShapeList ordered;
    ordered.reserve(remaining.size());
    std::vector<bool> taken(remaining.size(), false);
    for (const QString& id : orderIds) {
        const auto found = firstAndLast.find(id);
        // A first place of kNone means that all shapes of this id are taken, so an id listed more
        // often than it has shapes is ignored from then on.
        if (found == firstAndLast.end() || found->first == kNone) {
            continue;
        }
        const std::size_t place = found->first;
        taken[place] = true;
        ordered.push_back(remaining[place]);
        found->first = nextOfSameId[place];
    }
    for (std::size_t i = 0; i < remaining.size(); ++i) {
        if (!taken[i]) {
            ordered.push_back(remaining[i]);
        }
    }
    return ordered;
}

bool moveInExecutionOrder(std::vector<QString>& orderIds, const ShapeList& ordered, int oldIndex,
                          int newIndex) {
    const int n = static_cast<int>(ordered.size());
    if (oldIndex < 0 || oldIndex >= n || newIndex < 0 || newIndex > n) {
        return false;
    }
    std::vector<QString> list;
    list.reserve(ordered.size());
    for (const ShapePtr& shape : ordered) {
        list.push_back(shape->id());
    }
    const QString moved = list[static_cast<std::size_t>(oldIndex)];
    list.erase(list.begin() + oldIndex);
    // newIndex counts places before the removal, and the erase shifts every later place down by
    // one. Moving 0 to 2 in [A, B, C] erases A and inserts it at 1, giving [B, A, C]; moving 2 to
    // 0 needs no correction.
    list.insert(list.begin() + (oldIndex < newIndex ? newIndex - 1 : newIndex), moved);
    std::size_t next = 0;
    for (QString& id : orderIds) {
        // Slots holding an id of this plateau are refilled in turn from the new order. With the
        // list [B, A, C], orderIds [A, X, B, C] becomes [B, X, A, C]. The bound on `next` matters
        // when orderIds repeats an id more often than the list holds it.
        const bool ofThisPlateau =
            std::find(list.begin(), list.end(), id) != list.end() && next < list.size();
        if (ofThisPlateau) {
            id = list[next++];
        }
    }
    return true;
}

bool isShapeEligibleForGcode(const ShapeItem& shape) {
    const MachiningSettings& m = shape.machining;
    // Written as a negated comparison so that a NaN feed rate is refused along with zero and
    // negative ones.
    if (shape.type() == ShapeType::watermark || !shape.isMachiningEnabled ||
        !(m.feedRateMmMin > 0)) {
        return false;
    }
    // A laser is decided by its power alone from here on; a zero depth, plunge rate or spindle
    // speed does not exclude it.
    if (m.toolType == ToolType::laser) {
        return m.laserPowerPercent > 0;
    }
    return m.depthMm > 0 && m.toolDiameterMm > 0 && m.plungeRateMmMin > 0 && m.spindleRpm > 0;
}

ShapeList eligibleShapesForGcode(const ShapeList& shapes) {
    ShapeList eligible;
    std::copy_if(shapes.begin(), shapes.end(), std::back_inserter(eligible),
                 [](const ShapePtr& shape) { return isShapeEligibleForGcode(*shape); });
    return eligible;
}

QString toolGroupKey(const ShapeItem& shape) {
    const MachiningSettings& m = shape.machining;
    // A linked shape is keyed by its preset alone, so its own tool values neither split nor merge
    // groups.
    if (m.toolPresetId && !m.toolPresetId->isEmpty()) {
        return QStringLiteral("preset:") + *m.toolPresetId;
    }
    const bool laser = m.toolType == ToolType::laser;
    // Scaling before rounding sets how finely custom tools are told apart: a 3 mm diameter becomes
    // 3000, so differences below about 0.001 mm usually vanish. Pass depth is scaled alike, and a
    // 40 % overlap becomes 400.
    QStringList parts{QStringLiteral("custom"), toString(m.toolType),
                      roundedText(m.toolDiameterMm * 1000)};
    if (m.toolType == ToolType::vBit) {
        parts << QString::fromStdString(formatJsonReal(m.vBitAngleDeg))
              << QString::fromStdString(formatJsonReal(m.vBitTipDiameterMm));
    }
    // The fourth kind of value is power for a laser and spindle speed otherwise. A laser's plunge
    // rate is fixed at 0 in the key, so shapes differing only there share a group.
    parts << roundedText(laser ? m.laserPowerPercent : m.spindleRpm) << roundedText(m.feedRateMmMin)
          << (laser ? QStringLiteral("0") : roundedText(m.plungeRateMmMin))
          << roundedText(m.toolOverlapPercent * 10) << roundedText(m.passDepthMm * 1000);
    return parts.join(QLatin1Char(':'));
}

std::vector<ToolGroup> groupShapesByTool(const ShapeList& shapes) {
    std::vector<ToolGroup> groups;
    // Maps a key to its group's index. The indices hold only while groups are appended; the sort
    // below makes them stale, so the map must not be used after it.
    QHash<QString, std::size_t> indexByKey;
    for (const ShapePtr& shape : shapes) {
        const QString key = toolGroupKey(*shape);
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.cend()) {
            indexByKey.insert(key, groups.size());
            groups.push_back(ToolGroup{key, {shape}});
        } else {
            groups[*found].shapes.push_back(shape);
        }
    }
    std::sort(groups.begin(), groups.end(), [](const ToolGroup& a, const ToolGroup& b) {
        const MachiningSettings& ma = a.shapes.front()->machining;
        const MachiningSettings& mb = b.shapes.front()->machining;
        const int ra = toolTypeRank(ma.toolType);
        const int rb = toolTypeRank(mb.toolType);
        if (ra != rb) {
            return ra < rb;
        }
        if (ma.toolDiameterMm != mb.toolDiameterMm) {
            return ma.toolDiameterMm < mb.toolDiameterMm;
        }
        // Keys are unique among groups, so this comparison leaves no ties and the result does not
        // depend on std::sort being unstable.
        return a.key < b.key;
    });
    return groups;
}

std::optional<QString> firstVCarvePlanError(const ToolpathPlanner& planner,
                                            const ShapeList& ordered) {
    for (const ShapePtr& shape : ordered) {
        if (ToolpathPlanner::cutOf(*shape) != ShapeCut::vCarve) {
            continue;
        }
        VCarvePlanPtr plan;
        // Only an exceeded budget is absorbed; any other exception from the planner leaves this
        // function and reaches the caller.
        try {
            plan = planner.buildVCarvePlan(*shape, ordered);
        } catch (const PlanningBudgetExceeded&) {
            continue;  // skipped and named by the export, like any shape over its budget
        }
        if (plan && plan->error) {
            return ToolpathPlanner::shapeLabel(*shape) + QStringLiteral(" : ") + *plan->error;
        }
    }
    return std::nullopt;
}

ShapeList shapesWithTooManyPasses(const ShapeList& shapes) {
    ShapeList skipped;
    for (const ShapePtr& shape : shapes) {
        const MachiningSettings& m = shape->machining;
        if (ToolpathPlanner::cutOf(*shape) == ShapeCut::milled &&
            hasTooManyDepthPasses(m.depthMm, m.passDepthMm)) {
            skipped.push_back(shape);
        }
    }
    return skipped;
}

QString skippedShapesNotice(const ShapeList& tooManyPasses, const ShapeList& withoutToolpath,
                            const Translate& tr) {
    const auto say = [&tr](const char* french, const char* english) {
        // An empty `tr` selects the French text.
        return tr ? tr(QString::fromUtf8(french), QString::fromUtf8(english))
                  : QString::fromUtf8(french);
    };
    auto notice = [&say](const QString& why, const ShapeList& skipped) {
        if (skipped.empty()) {
            return QString();
        }
        QStringList names;
        for (const ShapePtr& shape : skipped) {
            // A name made only of spaces counts as unnamed and gives way to the id.
            const QString name = shape->name.trimmed();
            names << (name.isEmpty() ? shape->id() : name);
        }
        return QStringLiteral(" (") + why + say(", formes ignorees : ", ", shapes skipped: ") +
               names.join(QStringLiteral(", ")) + QLatin1Char(')');
    };
    return notice(say("trop de passes", "too many passes"), tooManyPasses) +
           notice(say("aucune trajectoire", "no toolpath"), withoutToolpath);
}

std::optional<QString> firstShapeBeyondLimits(const ShapeList& ordered) {
    for (const ShapePtr& shape : ordered) {
        // Tests the machining switch rather than eligibility, so a shape with a zero feed rate can
        // still stop the export through another value beyond the limits.
        if (!shape->isMachiningEnabled) {
            continue;
        }
        if (const std::optional<QString> key = shapeValueBeyondLimits(*shape)) {
            return valueBeyondLimitsMessage(*shape, *key);
        }
    }
    return std::nullopt;
}

ExportPlan planExport(const ToolpathPlanner& planner, ShapeList ordered) {
    ExportPlan plan;
    plan.ordered = std::move(ordered);
    plan.eligible = eligibleShapesForGcode(plan.ordered);
    // The order of these checks decides which message wins, and limits come first so that V-carve
    // planning runs only on values that passed them. After a refusal `groups` and `tooManyPasses`
    // stay empty, while `ordered` and `eligible` are filled.
    if (std::optional<QString> error = firstShapeBeyondLimits(plan.ordered)) {
        plan.refusal = std::move(error);
    } else if (std::optional<QString> error = firstVCarvePlanError(planner, plan.ordered)) {
        plan.refusal = std::move(error);
    } else if (plan.eligible.empty()) {
        plan.refusal = QStringLiteral("Aucune forme usinable a exporter.");
    } else {
        plan.groups = groupShapesByTool(plan.eligible);
        plan.tooManyPasses = shapesWithTooManyPasses(plan.eligible);
    }
    return plan;
}

QString exportFailedMessage(const std::exception& error) {
    return QStringLiteral("GCode export failed: ") + errorMessage(error);
}

QString plateauProgramFileName(const QString& plateauId) {
    // Works on a copy, replacing characters one for one: the id "a/b:c" gives "a_b_c.gcode".
    QString name = plateauId;
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control) {
            c = QLatin1Char('_');
        }
    }
    return name + QStringLiteral(".gcode");
}

std::vector<QString> perToolProgramPaths(const QString& chosenPath, std::size_t groupCount) {
    const QString separator = pathSeparator(chosenPath);
    const QString directory = directoryFromPath(chosenPath);
    const QString base = baseNameWithoutExtension(chosenPath, QStringLiteral(".gcode"));
    std::vector<QString> paths;
    for (std::size_t j = 0; j < groupCount; ++j) {
        const QString name =
            base + QStringLiteral("_T") + QString::number(j + 1) + QStringLiteral(".gcode");
        // Without a directory the bare name is used, since a leading separator would make it a
        // path from the root. Numbers start at 1 and follow the group order, so group index 0 goes
        // to "_T1".
        paths.push_back(directory.isEmpty() ? name : directory + separator + name);
    }
    return paths;
}

}  // namespace quarv
