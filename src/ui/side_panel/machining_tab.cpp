/*
 * Fills the machining page from one set of inputs and turns what the user types or picks into
 * changes on the selected shapes. setInputs refreshes the two tiles, then builds the single-shape
 * section, or the batch section, which a group's active shape may follow. The sections read the
 * current settings to fill their fields and hand over closures that write the settings in place
 * and then call shapesEdited; preset choices go through applyToolPreset instead. Where a command
 * has no handler, the field gets an empty callback. Key prefixes keep the fields of the different
 * sections apart.
 */
#include "ui/side_panel/machining_tab.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "shapes/shape_limits.h"
#include "shapes/text_item.h"
#include "ui/side_panel/machining_edits.h"
#include "utils/import_limits.h"

namespace quarv {

namespace {

using Items = std::vector<InspectorComboField::Item>;

// Builds a style sheet colour whose alpha is a whole number on the 0 to 255 scale. With an opaque
// 0xFF1976D2 and a factor of 0.14, 255 * 0.14 = 35.7 is rounded to 36. fromRgba is needed because
// constructing a QColor straight from the number would drop its alpha.
QString cssArgb(std::uint32_t argb, double alphaFactor = 1.0) {
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(static_cast<int>(std::lround(c.alpha() * alphaFactor)));
}

// The range of a machining value that is held to its field's bounds only:
// places and lengths, their sign kept.
FieldRange lengthRange() {
    constexpr double kLength = import_limits::kMaxCoordinateMm;
    return {-kLength, kLength};
}

// A depth, or a laser's pass count: its sign is the export's business.
FieldRange depthRange() {
    return {-shape_limits::kMaxDepthMm, shape_limits::kMaxDepthMm};
}

// A value that cannot be negative: below zero it is taken as 0.
FieldRange nonNegativeRange(double max) {
    // The two flags treat the ends differently: the lower end pulls a value up to 0, while a value
    // above max is refused and leaves the setting as it was.
    return {0, max, true, false};
}

// A tool value typed on a shape takes what the tool library takes for a
// tool of the shape's kind.
FieldRange toolRange(const ShapePtr& shape, ToolValue value, bool clamped = false) {
    // The bounds follow the tool type the shape has when the section is built, so a change of tool
    // type needs the section built again before the field takes the new limits.
    const ToolValueRange range = toolValueRange(value, shape->machining.toolType);
    return {range.minimum, range.maximum, clamped, clamped};
}

// Wraps an edit of one shape's machining values: brings the typed value into
// `range`, applies it, then reports the in-place change. A value that the
// range refuses changes nothing; the field shows the range. Disabled when
// the page does not take in-place edits.
std::function<NumberOutcome(double)> machiningEdit(
    const InspectorInputs& in, const ShapePtr& shape, const FieldRange& range,
    std::function<void(MachiningSettings&, double)> apply) {
    // The handler is fetched once here and copied into the closure, which therefore does not
    // depend on the inputs object still existing when the user types.
    const auto changed =
        in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);
    if (!changed) {
        return nullptr;
    }
    const bool english = in.isEnglish;
    // Everything is captured by copy, since the edit arrives long after this function has returned
    // and its reference parameters are gone.
    return [shape, changed, range, apply, english](double typed) -> NumberOutcome {
        const RangedNumber ranged = applyFieldRange(range, typed, english);
        // The setting is written before the change is reported, so that listeners read the new
        // value. The mark is returned on both paths, which lets the field tell the user about a
        // refused or adjusted number.
        if (ranged.value) {
            apply(shape->machining, *ranged.value);
            changed({shape});
        }
        return ranged.mark;
    };
}

// The operation drop-down. `onChoice` receives the area, or none for "do not
// machine"; the "mixed" placeholder is never reported.
void cutAreaDropdown(InspectorBuilder& b, const QString& key, bool enabled, bool laser,
                     std::function<void(std::optional<CutArea>)> onChoice, CutArea area,
                     const QString& label, bool isMixed, GuidedTarget target) {
    // The offered list depends on the tool: a laser gets contour and pocket, other tools also get
    // the outside contour and V-carving. The order here is the order in the drop-down.
    std::vector<CutArea> offered =
        laser ? std::vector<CutArea>{CutArea::contour, CutArea::pocket}
              : std::vector<CutArea>{CutArea::contour, CutArea::contourOutside, CutArea::pocket,
                                     CutArea::vCarve};
    QString shown;
    // Mixed is tested first because in a batch `enabled` describes just the first shape and says
    // nothing about the others.
    if (isMixed) {
        shown = QStringLiteral("mixed");
    } else if (enabled) {
        // The combo needs a value that is in its list, so an area that is not offered is displayed
        // as contour. A laser shape holding contourOutside is one such case; the stored area is
        // not changed by this.
        shown = std::find(offered.begin(), offered.end(), area) != offered.end()
                    ? toString(area)
                    : toString(CutArea::contour);
    } else {
        shown = QStringLiteral("none");
    }
    Items items;
    if (isMixed) {
        items.push_back({b.tr("Opérations différentes", "Mixed operations"), "mixed", false});
    }
    items.push_back({b.tr("Ne pas usiner", "Do not machine"), "none"});
    for (CutArea a : offered) {
        QString text;
        switch (a) {
            case CutArea::contour:
                text = b.tr("Contour interieur", "Inside contour");
                break;
            case CutArea::contourOutside:
                text = b.tr("Contour exterieur", "Outside contour");
                break;
            case CutArea::pocket:
                text = b.tr("Poche (complete)", "Pocket (full)");
                break;
            case CutArea::vCarve:
                text = b.tr("Gravure en V (creux)", "V-carve (variable depth)");
                break;
        }
        items.push_back({text, toString(a)});
    }
    std::function<void(const QString&)> handler;
    if (onChoice) {
        handler = [onChoice](const QString& value) {
            // The placeholder is an entry of the list like the others, so it is filtered out here
            // before its name could be parsed as an area.
            if (value == QLatin1String("mixed")) {
                return;
            }
            // "none" becomes an empty optional, which setMachiningOperation takes as switching
            // machining off.
            onChoice(value == QLatin1String("none") ? std::nullopt : cutAreaFromString(value));
        };
    }
    b.combo(key, label.isEmpty() ? b.tr("Opération d’usinage", "Machining operation") : label,
            items, shown, handler, target);
}

// Lists the tool library with a leading entry for no preset and reports the chosen id, or an empty
// optional for that first entry. The callback carries the id alone; copying the preset's values
// into shapes is left to the receiver.
void toolPresetDropdown(InspectorBuilder& b, const QString& key,
                        std::function<void(std::optional<QString>)> onChoice,
                        const std::optional<QString>& currentId, GuidedTarget target) {
    // A copy is sorted, so the library in the inputs keeps its own order.
    std::vector<ToolPreset> sorted = b.inputs().toolLibrary;
    // Groups the presets by kind in enum order, then sorts by name without regard to case. The
    // sort is stable, so two presets whose names differ just in case, such as "Drill" and "drill",
    // stay in library order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ToolPreset& a, const ToolPreset& c) {
        if (a.kind != c.kind) {
            return static_cast<int>(a.kind) < static_cast<int>(c.kind);
        }
        return a.name.toLower() < c.name.toLower();
    });
    // Stays empty when the shape has no preset or its id is not in the library. The empty text is
    // also the value of the custom entry, so both cases show as custom.
    QString shown;
    Items items{{b.tr("Personnalise (sans preset)", "Custom (no preset)"), QString()}};
    for (const ToolPreset& preset : sorted) {
        const QString kind =
            preset.kind == ToolType::laser ? QStringLiteral("LASER") : b.tr("USINAGE", "MILL");
        items.push_back(
            {QStringLiteral("[%1] %2 - D%3").arg(kind, preset.name, fixed2(preset.diameterMm)),
             preset.id});
        if (currentId && preset.id == *currentId) {
            shown = preset.id;
        }
    }
    std::function<void(const QString&)> handler;
    if (onChoice) {
        handler = [onChoice](const QString& value) {
            // Turns the custom entry's empty value back into "no preset", the reverse of how
            // `shown` is prepared above.
            onChoice(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
        };
    }
    b.combo(key, b.tr("Outil de reference", "Reference tool"), items, shown, handler, target);
}

// Shared by the general cut direction and the radial finish direction. An empty label selects the
// default caption, so callers pass one just where the direction has a narrower meaning.
void cutDirectionDropdown(InspectorBuilder& b, const QString& key, const QString& label,
                          std::function<void(CutDirection)> onChoice, CutDirection value,
                          GuidedTarget target) {
    const Items items{
        {b.tr("Opposition (Conventional)", "Conventional"), toString(CutDirection::conventional)},
        {b.tr("Avalant (Climb)", "Climb"), toString(CutDirection::climb)},
    };
    std::function<void(const QString&)> handler;
    if (onChoice) {
        handler = [onChoice](const QString& name) {
            // A name that does not parse is dropped without calling onChoice, so the stored
            // direction stays as it is.
            if (const auto direction = cutDirectionFromString(name)) {
                onChoice(*direction);
            }
        };
    }
    b.combo(key, label.isEmpty() ? b.tr("Sens de coupe", "Cut direction") : label, items,
            toString(value), handler, target);
}

// Offers the three pocket strategies and passes on the parsed choice. It changes no settings
// itself: what else a strategy implies, such as keeping the tool down, is handled by the callback
// from buildPocketBlock.
void pocketStrategyDropdown(InspectorBuilder& b, const QString& key,
                            std::function<void(PocketStrategy)> onChoice, PocketStrategy value,
                            GuidedTarget target) {
    const Items items{
        {b.tr("Balayage optimisé", "Optimized sweep"), toString(PocketStrategy::raster)},
        {b.tr("Escargot centre -> exterieur", "Spiral center -> outside"),
         toString(PocketStrategy::spiralOut)},
        {b.tr("Continu optimisé", "Optimized continuous"), toString(PocketStrategy::continuous)},
    };
    std::function<void(const QString&)> handler;
    if (onChoice) {
        handler = [onChoice](const QString& name) {
            if (const auto strategy = pocketStrategyFromString(name)) {
                onChoice(*strategy);
            }
        };
    }
    b.combo(key, b.tr("Type de poche", "Pocket type"), items, toString(value), handler, target);
}

// Builds the fields that take the place of the tool overlap when the operation is V-carving: fill,
// notes, angle and tip. The fill is stored in the same pocketStrategy setting that pockets use, so
// a choice made here carries over when the shape is switched to a pocket.
void buildVCarveBlock(InspectorBuilder& b, const ShapePtr& shape, const QString& p) {
    const InspectorInputs& in = b.inputs();
    const auto changed =
        in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);
    MachiningSettings& m = shape->machining;
    // V-carving offers two fills, so any strategy other than spiralOut is shown as raster. A shape
    // that arrives from a pocket with `continuous` thus shows the raster entry, and its stored
    // strategy changes when the user picks a fill.
    const PocketStrategy floor = m.pocketStrategy == PocketStrategy::spiralOut
                                     ? PocketStrategy::spiralOut
                                     : PocketStrategy::raster;
    std::function<void(const QString&)> onFloor;
    if (changed) {
        onFloor = [shape, changed](const QString& name) {
            if (const auto strategy = pocketStrategyFromString(name)) {
                shape->machining.pocketStrategy = *strategy;
                changed({shape});
            }
        };
    }
    b.combo(p + "vcarve.fill", b.tr("Remplissage de la gravure", "Engraving fill"),
            {{b.tr("Balayage optimisé", "Optimized raster"), toString(PocketStrategy::raster)},
             {b.tr("Escargot", "Spiral"), toString(PocketStrategy::spiralOut)}},
            toString(floor), onFloor);
    b.smallText(p + "vcarve.note1",
                b.tr("La largeur de coupe en surface détermine l’espacement des passages. La "
                     "profondeur maximale reste une limite : le fond peut conserver des crêtes, "
                     "sans finition à plat.",
                     "Cut width at the surface determines pass spacing. Maximum depth is a limit: "
                     "ridges may remain below the surface, without flat-floor finishing."));
    // The type test comes first and makes the cast valid, as the right side is evaluated just for
    // text shapes. The result is a warning line; the fields below it are still built.
    if (shape->type() == ShapeType::text &&
        static_cast<const TextItem&>(*shape).fontFamily == TextVectorFont::monoLine) {
        b.smallText(p + "vcarve.mono",
                    b.tr("Choisir une police à contours (Roboto, Arial...) dans Edition. La police "
                         "Mono-line ne définit pas une surface à graver.",
                         "Choose an outline font (Roboto, Arial...) in Edit. Mono-line does not "
                         "define a carving area."),
                    "warning");
    }
    b.smallText(p + "vcarve.note2",
                b.tr("Fraise conique : la largeur du contour détermine Z. Angle total (ex. 60° ou "
                     "90°). Pointe 0 = idéalement pointue. Z=0 sur la surface. Les surépaisseurs "
                     "et onglets ne sont pas utilisés.",
                     "V-bit: contour width determines Z. Included angle (e.g. 60° or 90°). Tip 0 "
                     "= ideal sharp point. Z=0 on the surface. Allowances and tabs are not used."));
    // Both flags are set, so an angle outside the V-bit rule is moved to the nearer bound instead
    // of being refused.
    b.number(p + "vcarve.angle", b.tr("Angle total fraise (°)", "Included tool angle (°)"),
             m.vBitAngleDeg,
             machiningEdit(in, shape,
                           FieldRange{vbit_rule::kMinAngleDeg, vbit_rule::kMaxAngleDeg, true, true},
                           [](MachiningSettings& s, double v) {
                               unlinkToolPreset(s);
                               s.vBitAngleDeg = v;
                           }));
    // The tip of the V-bit rule: from 0 to below the diameter less 0.01.
    b.number(
        p + "vcarve.tip", b.tr("Diamètre de pointe (mm)", "Tip diameter (mm)"), m.vBitTipDiameterMm,
        machiningEdit(in, shape, FieldRange{0, vbit_rule::maxTipMm(m.toolDiameterMm), true, true},
                      [](MachiningSettings& s, double v) {
                          // The tip belongs to the tool, so typing it breaks the preset link. Its
                          // upper bound uses the diameter known when the block was built, while
                          // the diameter field takes its lower bound from the tip; together they
                          // hold the tip below the diameter from both sides.
                          unlinkToolPreset(s);
                          s.vBitTipDiameterMm = v;
                      }));
}

// Builds the holding tab fields for a contour. Width and lift are properties of the job and not of
// the tool, so editing them leaves the preset link alone, unlike the values in the advanced
// section that go through unlinkToolPreset.
void buildContourTabBlock(InspectorBuilder& b, const ShapePtr& shape, const QString& p) {
    const InspectorInputs& in = b.inputs();
    MachiningSettings& m = shape->machining;
    // The edit mode comes from the page inputs and is changed through its own command; it is not
    // stored on the shape, and toggling it does not report a shape edit.
    b.check(p + "tabs.edit", b.tr("Editer onglets sur contour", "Edit contour tabs"),
            in.contourTabEditMode,
            in.handler(InspectorCommand::setContourTabEditMode,
                       &InspectorCommands::setContourTabEditMode),
            true, GuidedTutorialTarget::inspectorMachiningContourTabs);
    b.number(p + "tabs.width", b.tr("Largeur onglet (mm)", "Tab width (mm)"), m.contourTabWidthMm,
             machiningEdit(in, shape, nonNegativeRange(import_limits::kMaxCoordinateMm),
                           [](MachiningSettings& s, double v) { s.contourTabWidthMm = v; }),
             GuidedTutorialTarget::inspectorMachiningContourTabWidth);
    b.number(p + "tabs.lift", b.tr("Remontee Z onglet (mm)", "Tab Z lift (mm)"), m.contourTabLiftMm,
             machiningEdit(in, shape, nonNegativeRange(import_limits::kMaxCoordinateMm),
                           [](MachiningSettings& s, double v) { s.contourTabLiftMm = v; }),
             GuidedTutorialTarget::inspectorMachiningContourTabLift);
    b.smallText(p + "tabs.count", b.tr("Onglets", "Tabs") + QStringLiteral(": ") +
                                      QString::number(m.contourTabsMm.size()));
    const auto changed =
        in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);
    std::function<void()> clear;
    // With no tabs there is nothing to remove, so the button is handed an empty callback and no
    // change can be reported for an edit that alters nothing.
    if (changed && !m.contourTabsMm.empty()) {
        clear = [shape, changed] {
            shape->machining.contourTabsMm.clear();
            changed({shape});
        };
    }
    b.button(p + "tabs.clear", b.tr("Supprimer tous les onglets", "Clear all tabs"), false, clear);
}

// Builds the pocket options, several of which depend on others: the row sweep option follows the
// strategy, and the finishing fields follow the finishing switch. The conditions are evaluated
// while building, so the set of fields changes when the section is built again.
void buildPocketBlock(InspectorBuilder& b, const ShapePtr& shape, const QString& p) {
    const InspectorInputs& in = b.inputs();
    const auto changed =
        in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);
    MachiningSettings& m = shape->machining;
    // Makes the callback for one on/off setting, chosen by pointer to member. The outer lambda may
    // capture by reference because it is used before this function returns; the inner one outlives
    // it and therefore copies what it needs.
    auto flag = [&](bool MachiningSettings::*member) -> std::function<void(bool)> {
        if (!changed) {
            return nullptr;
        }
        return [shape, changed, member](bool on) {
            shape->machining.*member = on;
            changed({shape});
        };
    };
    std::function<void(PocketStrategy)> onStrategy;
    if (changed) {
        onStrategy = [shape, changed](PocketStrategy strategy) {
            shape->machining.pocketStrategy = strategy;
            // The continuous strategy also switches the stored flag on. Going back to another
            // strategy does not clear it, so the tool stays down there until the user unticks the
            // box.
            if (strategy == PocketStrategy::continuous) {
                shape->machining.keepToolDownInPocket = true;
            }
            changed({shape});
        };
    }
    pocketStrategyDropdown(b, p + "pocket.strategy", onStrategy, m.pocketStrategy,
                           GuidedTutorialTarget::inspectorMachiningPocketOptions);
    // The two-way option is offered just for strategies that sweep in rows. Hiding it leaves
    // bidirectionalPocket untouched, so the earlier choice is back when a row strategy is chosen
    // again.
    if (m.sweepsPocketInRows()) {
        b.check(p + "pocket.bidirectional",
                b.tr("Balayage poche bidirectionnel", "Bidirectional pocket sweep"),
                m.bidirectionalPocket, flag(&MachiningSettings::bidirectionalPocket));
    }
    const bool continuous = m.pocketStrategy == PocketStrategy::continuous;
    // The tick shows the result of keepsToolDownInPocket(), while a click writes the stored
    // keepToolDownInPocket field.
    b.check(p + "pocket.keepDown", b.tr("Laisser l'outil en bas", "Keep tool down in pocket"),
            m.keepsToolDownInPocket(), flag(&MachiningSettings::keepToolDownInPocket), !continuous,
            GuidedTutorialTarget::inspectorMachiningKeepToolDown);
    b.check(p + "pocket.finish", b.tr("Passe de finition radiale", "Radial finishing pass"),
            m.pocketFinishEnabled, flag(&MachiningSettings::pocketFinishEnabled), true,
            GuidedTutorialTarget::inspectorMachiningPocketFinish);
    // Thickness and direction appear once finishing is on. Switching finishing off writes the flag
    // alone, so both values are kept for the next time.
    if (m.pocketFinishEnabled) {
        b.number(p + "pocket.finishThickness",
                 b.tr("Epaisseur finition radiale (mm)", "Radial finishing thickness (mm)"),
                 m.pocketFinishRadialMm,
                 machiningEdit(in, shape, nonNegativeRange(import_limits::kMaxCoordinateMm),
                               [](MachiningSettings& s, double v) { s.pocketFinishRadialMm = v; }),
                 GuidedTutorialTarget::inspectorMachiningPocketFinishThickness);
        std::function<void(CutDirection)> onDirection;
        if (changed) {
            onDirection = [shape, changed](CutDirection d) {
                shape->machining.pocketFinishDirection = d;
                changed({shape});
            };
        }
        // What is shown comes from effectiveFinishDirection(), whereas the callback stores into
        // pocketFinishDirection. Use the method, not the raw field, when changing what this
        // drop-down displays.
        cutDirectionDropdown(b, p + "pocket.finishDirection",
                             b.tr("Sens finition radiale", "Radial finish direction"), onDirection,
                             m.effectiveFinishDirection(), {});
    }
}

// Builds the tool values, speeds, allowances and the block that belongs to the operation. `laser`
// and `vCarve` are worked out by the caller from the same settings and decide which fields exist.
// The two helper lambdas below separate values that come from a tool, whose edit drops the preset
// link, from values that do not.
void buildAdvancedSection(InspectorBuilder& b, const ShapePtr& shape, const QString& p, bool laser,
                          bool vCarve) {
    const InspectorInputs& in = b.inputs();
    MachiningSettings& m = shape->machining;
    // A tool value typed by hand cuts the shape's link to its preset.
    const auto unlinked = [&](double MachiningSettings::*member, ToolValue value,
                              bool clamped = false) {
        // The pointer to member is copied into the stored callback, since the helper and its
        // parameters are gone by the time the user types.
        return machiningEdit(in, shape, toolRange(shape, value, clamped),
                             [member](MachiningSettings& s, double v) {
                                 unlinkToolPreset(s);
                                 s.*member = v;
                             });
    };
    // For allowances: they describe the job rather than the tool, so the preset link survives the
    // edit. lengthRange lets them be negative, which a contour allowance needs.
    const auto kept = [&](double MachiningSettings::*member) {
        return machiningEdit(in, shape, lengthRange(),
                             [member](MachiningSettings& s, double v) { s.*member = v; });
    };

    FieldRange diameterRange = toolRange(shape, ToolValue::diameter);
    // std::max can raise the lower bound but not lower it. If the tool range starts at 0.1 and the
    // tip calls for at least 1.5, the field starts at 1.5; if the tip calls for 0.05, it stays at
    // 0.1.
    if (m.toolType == ToolType::vBit) {
        // A V-bit stays wider than its tip (the V-bit rule).
        diameterRange.min =
            std::max(diameterRange.min, vbit_rule::minDiameterMm(m.vBitTipDiameterMm));
    }
    // toolRange was called without clamping, so a diameter above the range is refused and the old
    // one stays, instead of being moved to the limit as an overlap would be.
    b.number(p + "adv.diameter",
             laser ? b.tr("Diametre faisceau (mm)", "Beam diameter (mm)")
                   : b.tr("Diametre outil (mm)", "Tool diameter (mm)"),
             m.toolDiameterMm,
             machiningEdit(in, shape, diameterRange,
                           [](MachiningSettings& s, double v) {
                               unlinkToolPreset(s);
                               s.toolDiameterMm = v;
                           }),
             GuidedTutorialTarget::inspectorMachiningToolDiameter);
    // V-carving has no overlap field: its fill, angle and tip take that place, and pass spacing
    // comes from the cut width at the surface.
    if (vCarve) {
        buildVCarveBlock(b, shape, p);
    } else {
        // Passing true clamps at both ends, so a percentage typed too high or too low ends on the
        // bound.
        b.number(p + "adv.overlap", b.tr("Recouvrement outil (%)", "Tool overlap (%)"),
                 m.toolOverlapPercent,
                 unlinked(&MachiningSettings::toolOverlapPercent, ToolValue::overlap, true),
                 GuidedTutorialTarget::inspectorMachiningToolOverlap);
    }
    b.number(p + "adv.passDepth", b.tr("Profondeur de passe (mm)", "Pass depth (mm)"),
             m.passDepthMm, unlinked(&MachiningSettings::passDepthMm, ToolValue::passDepth),
             GuidedTutorialTarget::inspectorMachiningPassDepth);
    // Groups the power or spindle field in a box that carries its own guided target. enter
    // redirects the fields that follow into the box, so it has to be matched by the leave further
    // down.
    InspectorBox* speeds =
        b.box(p + "adv.speeds", false, GuidedTutorialTarget::inspectorMachiningSpeeds);
    b.enter(speeds->boxLayout());
    // Power and spindle speed exclude each other and share one guided target, so a guide step
    // pointing there finds a field for either kind of tool.
    if (laser) {
        b.number(p + "adv.power", b.tr("Puissance laser (%)", "Laser power (%)"),
                 m.laserPowerPercent,
                 unlinked(&MachiningSettings::laserPowerPercent, ToolValue::laserPower, true),
                 GuidedTutorialTarget::inspectorMachiningSpindlePower);
    } else {
        b.number(p + "adv.rpm", b.tr("Vitesse broche (RPM)", "Spindle RPM"), m.spindleRpm,
                 unlinked(&MachiningSettings::spindleRpm, ToolValue::spindleRpm),
                 GuidedTutorialTarget::inspectorMachiningSpindlePower);
    }
    // Returns to the layout outside the box before the feed rate is added; without it the feed and
    // the later fields would end up inside the speeds box.
    b.leave();
    b.number(p + "adv.feed", b.tr("Vitesse avance (mm/min)", "Feed rate (mm/min)"), m.feedRateMmMin,
             unlinked(&MachiningSettings::feedRateMmMin, ToolValue::feedRate),
             GuidedTutorialTarget::inspectorMachiningFeedRate);
    // A laser gets no plunge rate field; the stored plungeRateMmMin is left as it is.
    if (!laser) {
        b.number(p + "adv.plunge", b.tr("Vitesse plongee Z (mm/min)", "Plunge rate Z (mm/min)"),
                 m.plungeRateMmMin,
                 unlinked(&MachiningSettings::plungeRateMmMin, ToolValue::plungeRate),
                 GuidedTutorialTarget::inspectorMachiningPlungeRate);
    }
    InspectorBox* allowances =
        b.box(p + "adv.allowances", false, GuidedTutorialTarget::inspectorMachiningAllowances);
    b.enter(allowances->boxLayout());
    b.number(p + "adv.stock", b.tr("Sur-epaisseur stock (mm)", "Stock allowance (mm)"),
             m.stockAllowanceMm, kept(&MachiningSettings::stockAllowanceMm),
             GuidedTutorialTarget::inspectorMachiningStockAllowance);
    b.number(p + "adv.contour",
             b.tr("Sur-epaisseur contour (mm, +/-)", "Contour allowance (mm, +/-)"),
             m.contourAllowanceMm, kept(&MachiningSettings::contourAllowanceMm),
             GuidedTutorialTarget::inspectorMachiningContourAllowance);
    b.leave();
    // Tabs are offered for the two contour operations with a tool that is not a laser. Pockets and
    // V-carving do not reach this block, which agrees with the V-carve note that tabs are not used
    // there.
    if (!laser && (m.area == CutArea::contour || m.area == CutArea::contourOutside)) {
        buildContourTabBlock(b, shape, p);
    }
    if (m.area == CutArea::pocket) {
        buildPocketBlock(b, shape, p);
    }
    // V-carving gets no direction choice. For the other operations the direction is stored in one
    // field, whatever the caption says.
    if (!vCarve) {
        const auto changed =
            in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);
        std::function<void(CutDirection)> onDirection;
        if (changed) {
            onDirection = [shape, changed](CutDirection d) {
                shape->machining.direction = d;
                changed({shape});
            };
        }
        // For a pocket the caption tells this direction apart from the radial finish direction in
        // the block above. The empty string makes cutDirectionDropdown use its default caption.
        cutDirectionDropdown(b, p + "adv.direction",
                             m.area == CutArea::pocket
                                 ? b.tr("Sens evidement interieur", "Interior clearing direction")
                                 : QString(),
                             onDirection, m.direction,
                             GuidedTutorialTarget::inspectorMachiningDirection);
    }
}

}  // namespace

// Builds the section of one shape from the top down: operation, tool, depth, then the advanced
// settings. A watermark or a shape that is not machined ends it early. `p` is put before the keys
// so that the section can serve both a single selection and the active shape of a group.
void buildShapeMachiningSection(InspectorBuilder& b, const ShapePtr& shape, const QString& p) {
    const InspectorInputs& in = b.inputs();
    // Returns before any editing field is made, in line with multiMachiningTargets, which leaves
    // watermarks out of batch edits.
    if (shape->type() == ShapeType::watermark) {
        b.sectionTitle(p + "title", b.tr("Usinage", "Machining"));
        b.smallText(p + "watermark", b.tr("Ce filigrane est exclu du GCode.",
                                          "This watermark is excluded from GCode."));
        return;
    }
    MachiningSettings& m = shape->machining;
    const bool laser = m.toolType == ToolType::laser;
    const bool vCarve = m.area == CutArea::vCarve;
    const auto changed =
        in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);

    InspectorBox* include =
        b.box(p + "include", false, GuidedTutorialTarget::inspectorMachiningIncludeGcode);
    b.enter(include->boxLayout());
    std::function<void(std::optional<CutArea>)> onOperation;
    if (changed) {
        onOperation = [shape, changed](std::optional<CutArea> area) {
            // The setter may also change the tool type and the preset link, so the report comes
            // after it has finished and covers those changes too.
            setMachiningOperation(*shape, area);
            changed({shape});
        };
    }
    cutAreaDropdown(b, p + "operation", shape->isMachiningEnabled, laser, onOperation, m.area, {},
                    false, GuidedTutorialTarget::inspectorMachiningOperation);
    b.leave();

    // Just the operation drop-down and this note are left for a shape that is off. Its settings
    // remain stored, so the fields return with their former values when an operation is picked.
    if (!shape->isMachiningEnabled) {
        b.smallText(p + "off",
                    b.tr("Cette forme ne sera pas usinée.", "This shape will not be machined."));
        return;
    }

    std::function<void(std::optional<QString>)> onTool;
    if (const auto apply =
            in.handler(InspectorCommand::applyToolPreset, &InspectorCommands::applyToolPreset)) {
        // The single shape is wrapped in a list because the same command serves batches. No
        // shapesEdited call is made here; the preset command is the sole thing invoked.
        onTool = [shape, apply](std::optional<QString> id) { apply({shape}, id); };
    }
    toolPresetDropdown(b, p + "tool", onTool, m.toolPresetId,
                       GuidedTutorialTarget::inspectorMachiningTool);
    // One setting, depthMm, has three meanings: a pass count for a laser, a limit for V-carving
    // and the depth otherwise. Laser is tested first and wins if both flags are set.
    const QString depthLabel = laser ? b.tr("Nombre de passes (optionnel)", "Pass count (optional)")
                               : vCarve ? b.tr("Profondeur maximale (mm)", "Maximum depth (mm)")
                                        : b.tr("Profondeur (mm)", "Depth (mm)");
    // Depth belongs to the job, so this edit keeps the preset link. Being checked by depthRange,
    // it accepts negative numbers.
    b.number(p + "depth", depthLabel, m.depthMm,
             machiningEdit(in, shape, depthRange(),
                           [](MachiningSettings& s, double v) { s.depthMm = v; }),
             GuidedTutorialTarget::inspectorMachiningDepth);

    // The flag is passed to the collapsible and is also part of its key. A shape with id "a" gives
    // "machining-advanced-a-true" or "machining-advanced-a-false", so the two situations, like two
    // different shapes, are not taken for the same section.
    const bool forced = in.inspectorTabIndex == 2;
    const QString advancedKey =
        QStringLiteral("machining-advanced-%1-%2").arg(shape->id(), forced ? "true" : "false");
    InspectorCollapsible* advanced =
        b.collapsible(p + advancedKey, b.tr("Paramètres avancés", "Advanced settings"), forced);
    b.enter(advanced->bodyLayout());
    buildAdvancedSection(b, shape, p, laser, vCarve);
    b.leave();
}

// Builds the controls that edit several shapes at once: operation, tool and depth. Values the
// targets share are shown as such, otherwise those of a reference shape stand in. The callbacks
// hold a copy of the target list, so they act on the shapes selected when the section was built.
void buildMultiSelectionMachiningSection(InspectorBuilder& b) {
    const InspectorInputs& in = b.inputs();
    const ShapeList targets = multiMachiningTargets(in.selectedShapes);
    b.sectionTitle("multi.title", b.tr("Usinage groupe", "Batch machining"));
    // Reached when the selection holds nothing but watermarks or null entries. The return also
    // protects the front() calls below, which need a list that is not empty.
    if (targets.empty()) {
        b.smallText("multi.none", b.tr("Aucun contour usinable dans la selection.",
                                       "No machinable contour in the selection."));
        return;
    }
    const std::optional<double> depth = commonDepthMm(targets);
    const std::optional<CutArea> area = commonCutArea(targets);
    // The active shape supplies the fallback values when it is among the targets. If it is a
    // watermark it was filtered out, and the first target is used instead.
    ShapePtr reference = targets.front();
    if (in.selectedShape &&
        std::find(targets.begin(), targets.end(), in.selectedShape) != targets.end()) {
        reference = in.selectedShape;
    }
    // With depths of 3 and 5 there is no common depth, so the field shows that of the reference,
    // for instance 5 if the second shape is active. Nothing is written to the shapes until the
    // user edits.
    const double shownDepth = depth.value_or(reference->machining.depthMm);
    const CutArea shownArea = area.value_or(reference->machining.area);

    b.smallText("multi.count",
                b.tr("Contours modifies", "Edited contours") +
                    QStringLiteral(": %1/%2").arg(targets.size()).arg(in.selectionCount));
    // size() is unsigned, so it is cast before the comparison with the signed selection count.
    if (static_cast<int>(targets.size()) < in.selectionCount) {
        b.smallText("multi.watermarks", b.tr("Les filigranes selectionnes sont ignores.",
                                             "Selected watermarks are ignored."));
    }
    if (!depth || !area) {
        b.smallText("multi.mixed",
                    b.tr("La selection contient des valeurs mixtes. La prochaine saisie appliquera "
                         "une valeur commune.",
                         "The selection contains mixed values. The next edit will apply one "
                         "common value."));
    }

    // Comparing with the first shape is enough. If it is on, a shape that is off or has another
    // area makes the selection mixed; if it is off, one that is on does.
    const ShapePtr& first = targets.front();
    bool anyLaser = false;
    bool mixed = false;
    bool anyEnabled = false;
    for (const ShapePtr& shape : targets) {
        // One laser among the targets is enough to narrow the offered operations to contour and
        // pocket, the ones that the list has for both kinds of tool.
        anyLaser = anyLaser || shape->machining.toolType == ToolType::laser;
        anyEnabled = anyEnabled || shape->isMachiningEnabled;
        // This differs from commonCutArea: areas are compared just between shapes that are
        // switched on. Two shapes that are off with different areas are not mixed here and show
        // "Do not machine", though the note above about mixed values appears.
        if (shape->isMachiningEnabled != first->isMachiningEnabled ||
            (shape->isMachiningEnabled && first->isMachiningEnabled &&
             shape->machining.area != first->machining.area)) {
            mixed = true;
        }
    }
    const auto changed =
        in.handler(InspectorCommand::shapesEdited, &InspectorCommands::shapesEdited);
    std::function<void(std::optional<CutArea>)> onOperation;
    if (changed) {
        // The targets are updated first and reported in a single call, so listeners see the batch
        // finished and are not called once per shape.
        onOperation = [targets, changed](std::optional<CutArea> chosen) {
            for (const ShapePtr& shape : targets) {
                setMachiningOperation(*shape, chosen);
            }
            changed(targets);
        };
    }
    // shownArea matters just when the selection is not mixed and the first shape is on; by the
    // test above the targets then share one area.
    cutAreaDropdown(b, "multi.operation", first->isMachiningEnabled, anyLaser, onOperation,
                    shownArea, b.tr("Opération commune", "Common operation"), mixed, {});
    // With no target switched on, tool and depth are left out, as in the section of a single
    // shape. One that is on brings them back, and they then apply to the targets that are off as
    // well.
    if (!anyEnabled) {
        return;
    }
    // Starts from the reference's id, which may itself be empty. Targets without a preset and
    // targets with different presets both end with no id, so both show the custom entry.
    std::optional<QString> commonTool = reference->machining.toolPresetId;
    for (const ShapePtr& shape : targets) {
        if (shape->machining.toolPresetId != commonTool) {
            commonTool.reset();
            break;
        }
    }
    std::function<void(std::optional<QString>)> onTool;
    if (const auto apply =
            in.handler(InspectorCommand::applyToolPreset, &InspectorCommands::applyToolPreset)) {
        onTool = [targets, apply](std::optional<QString> id) { apply(targets, id); };
    }
    toolPresetDropdown(b, "multi.tool", onTool, commonTool, {});
    // machiningEdit serves one shape and would report per shape, so the batch does the same steps
    // itself: check the number once, write it to the targets, report once. A refused number leaves
    // them as they were.
    std::function<NumberOutcome(double)> onDepth;
    if (changed) {
        const bool english = in.isEnglish;
        onDepth = [targets, changed, english](double typed) -> NumberOutcome {
            const RangedNumber ranged = applyFieldRange(depthRange(), typed, english);
            if (ranged.value) {
                for (const ShapePtr& shape : targets) {
                    shape->machining.depthMm = *ranged.value;
                }
                changed(targets);
            }
            return ranged.mark;
        };
    }
    // The caption says whether the number is shared or is that of the reference shape. Typing a
    // value makes it common to the targets, including those that had another depth.
    b.number("multi.depth",
             depth ? b.tr("Profondeur commune (mm)", "Common depth (mm)")
                   : b.tr("Profondeur commune (mm, mixte)", "Common depth (mm, mixed)"),
             shownDepth, onDepth);
}

// Lays out a square button with a caption below it and a badge in its corner. The badge is a child
// of the button and sits in no layout, so its place is relative to the button and it moves along
// with it. It also means button_ has to be initialised before badge_, which depends on their
// declaration order in the class.
InspectorToggleTile::InspectorToggleTile(QWidget* parent)
    : QWidget(parent),
      button_(new QToolButton(this)),
      caption_(new QLabel(this)),
      badge_(new QLabel(button_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    button_->setFixedSize(56, 56);
    button_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    caption_->setAlignment(Qt::AlignHCenter);
    caption_->setProperty("role", "small");
    layout->addWidget(caption_);
    setFixedWidth(88);
    badge_->setFixedSize(16, 16);
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setText(QStringLiteral("!"));
    // A radius of 8 is half the badge's 16 pixels, which turns the square label into a disc.
    // Changing the size calls for changing both.
    badge_->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:8px;"
                                         "font-weight:bold;font-size:11px;")
                              .arg(cssArgb(kErrorColor)));
    // 56 - 18 = 38, so the 16 pixel badge spans 38 to 54 and leaves 2 pixels to the button's right
    // edge, the same as at the top.
    badge_->move(56 - 18, 2);
    badge_->hide();
    // Connected once, in the constructor. The click looks up handler_ at that moment, so setup can
    // replace the handler without touching the connection or stacking up several of them.
    connect(button_, &QToolButton::clicked, this, [this] {
        // A copy is called because the handler may lead to a new setup, which replaces handler_
        // while the call is still running; the copy keeps the running function alive.
        const auto handler = handler_;
        if (handler) {
            handler();
        }
    });
}

// Can be called again for each refresh: what it sets replaces the earlier state. The badge is not
// part of it and is set separately through setBadge.
void InspectorToggleTile::setup(const QString& glyph, int glyphPx, const QString& caption,
                                const QString& tooltip, std::uint32_t color, bool active,
                                std::function<void()> handler) {
    button_->setText(glyph);
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(glyphPx);
    button_->setFont(font);
    button_->setToolTip(tooltip);
    button_->setCheckable(true);
    // The inputs decide the checked state, replacing the toggle that Qt makes by itself on a
    // click. setChecked does not emit clicked, so a refresh cannot run the handler.
    button_->setChecked(active);
    // An active tile gets a thicker border and a light tint of its own colour, with the alpha
    // scaled by 0.14; an inactive one is white with a thin grey border. The glyph has the full
    // colour in both.
    applyStyleSheet(
        button_,
        active ? QStringLiteral("QToolButton{border:2px solid %1;background:%2;border-radius:6px;"
                                "color:%1;}")
                     .arg(cssArgb(color), cssArgb(color, 0.14))
               : QStringLiteral("QToolButton{border:1px solid #CCD2D9;background:white;"
                                "border-radius:6px;color:%1;}")
                     .arg(cssArgb(color)));
    caption_->setText(caption);
    handler_ = std::move(handler);
    // Tests the member and not the parameter, which was moved from one statement earlier. A tile
    // without a handler is disabled.
    button_->setEnabled(static_cast<bool>(handler_));
}

void InspectorToggleTile::setBadge(bool on) {
    badge_->setVisible(on);
    badge_->raise();
}

// Builds the fixed frame of the page: the row of tiles, a divider and a scroll area whose content
// the builder fills later. body_ needs content_ and its layout, so content_ has to be initialised
// before it, which follows from the declaration order in the class.
InspectorMachiningTab::InspectorMachiningTab(QWidget* parent)
    : QWidget(parent),
      origin_(new InspectorToggleTile(this)),
      toolpaths_(new InspectorToggleTile(this)),
      divider_(new QFrame(this)),
      scroll_(nullptr),
      content_(new QWidget),
      body_(content_, new QVBoxLayout(content_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(origin_);
    row->addWidget(toolpaths_);
    row->addStretch(1);
    layout->addLayout(row);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setProperty("role", "divider");
    layout->addWidget(divider_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No sideways scrolling is offered, so the fields have to fit the width of the panel; the
    // resizable setting above makes the content follow that width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cast holds because the initialiser list gave content_ a QVBoxLayout. Changing the layout
    // type there means changing it here.
    auto* contentLayout = static_cast<QVBoxLayout*>(content_->layout());
    contentLayout->setContentsMargins(0, 4, 4, 8);
    contentLayout->setSpacing(10);
    // content_ was created without a parent, and from here the scroll area owns it. The layout
    // must already be installed at this point, as QScrollArea asks for, and it is, from the
    // initialiser list.
    scroll->setWidget(content_);
    scroll_ = scroll;
    layout->addWidget(scroll, 1);
}

// Brings the page in line with the inputs and may be called repeatedly. The tiles come first and
// are set up even with nothing selected, since origin and toolpaths do not depend on a selection;
// the sections below are built for a selection alone.
void InspectorMachiningTab::setInputs(const InspectorInputs& in) {
    const auto tr = [&](const char* fr, const char* en) {
        return QString::fromUtf8(in.isEnglish ? en : fr);
    };
    const auto guided = [&](QWidget* w, GuidedTutorialTarget target) {
        if (in.guidedKeys) {
            setGuidedKeys(w, {in.guidedKeys->key(target)});
        }
    };
    std::function<void()> onOrigin;
    if (const auto pick = in.handler(InspectorCommand::setChoosingGcodeOrigin,
                                     &InspectorCommands::setChoosingGcodeOrigin)) {
        const bool choosing = in.choosingGcodeOrigin;
        // The closure carries the state as it was at this refresh and sends the opposite: if no
        // origin is being picked, a click asks for true. The tile sends the right value after that
        // once setInputs has run with the new state.
        onOrigin = [pick, choosing] { pick(!choosing); };
    }
    origin_->setup(QString(QChar(0xE145)), 30, tr("Origine", "Origin"),
                   tr("Choisir origine sur la grille", "Pick origin on grid"), 0xFF1976D2,
                   in.choosingGcodeOrigin, onOrigin);
    guided(origin_, GuidedTutorialTarget::inspectorMachiningOrigin);
    QString tooltip = in.showAllToolpaths ? tr("Masquer les trajectoires", "Hide toolpaths")
                                          : tr("Visualiser les trajectoires", "Show toolpaths");
    // The error text goes on a new line of the tooltip, so it can be read without a selection,
    // when the error lines in the scroll area are hidden.
    if (in.toolpathPreviewError) {
        tooltip += QLatin1Char('\n') + *in.toolpathPreviewError;
    }
    toolpaths_->setup(
        QString(QChar(0xE922)), 28, tr("Trajectoires", "Toolpaths"), tooltip, kAccentColor,
        in.showAllToolpaths,
        in.handler(InspectorCommand::toggleToolpaths, &InspectorCommands::toggleToolpaths));
    toolpaths_->setBadge(in.toolpathPreviewError.has_value());
    guided(toolpaths_, GuidedTutorialTarget::inspectorMachiningPreviewAll);

    const bool any = in.selectionCount > 0;
    divider_->setVisible(any);
    scroll_->setVisible(any);

    InspectorBuilder& b = body_;
    // Comes before the sections, which take their inputs from the builder, and is matched by
    // finish at the end. Both run with an empty selection too, so the builder is not left with an
    // unfinished pass.
    b.begin(in);
    b.setFieldScope(InspectorBuilder::FieldScope::selection);
    if (any) {
        if (in.toolpathPreviewError) {
            b.smallText("errors.title",
                        tr("Certaines trajectoires ne sont pas calculées :",
                           "Some toolpaths could not be calculated:"),
                        "errorTitle");
            b.smallText("errors.lines", *in.toolpathPreviewError, "error");
        }
        if (in.selectionCount == 1) {
            // The count and the pointer are separate inputs, so the pointer is checked before
            // buildShapeMachiningSection dereferences it.
            if (in.selectedShape) {
                buildShapeMachiningSection(b, in.selectedShape, "one.");
            }
        } else {
            buildMultiSelectionMachiningSection(b);
            // With a group selected, the active shape gets its own full section under the batch
            // one. Edits there change that shape alone, and the "active." prefix keeps its keys
            // apart from the "multi." keys built just before.
            if (in.selectedContourGroupId && in.selectedShape) {
                b.divider("group.divider");
                b.smallText("group.note",
                            tr("Edition de la forme active dans le groupe selectionne.",
                               "Editing active shape inside selected group."));
                buildShapeMachiningSection(b, in.selectedShape, "active.");
            }
        }
    }
    // Added after the sections so that spare height gathers below them instead of spreading the
    // fields apart.
    b.addStretch();
    b.finish();
}

}  // namespace quarv
