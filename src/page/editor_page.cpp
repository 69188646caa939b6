/*
 * Builds the editor's page and ties its parts together: the page owns the controller, the history,
 * the caches and the command flows, and the lambdas it gives them lead back to it. Document
 * changes arrive through one controller listener, which updates the execution order, the history
 * and the toolpath preview, then calls rebuild to hand fresh inputs to the widgets. Construction
 * has an order: members, widgets, texts and widths, and last the start-up loads, which report in
 * the message bar just built.
 */
#include "page/editor_page.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "assets/runtime_assets.h"
#include "cam/gcode_exporter.h"
#include "cam/planning_progress.h"
#include "document/history_snapshot_encoder.h"
#include "document/project_reader.h"
#include "document/shape_json.h"
#include "document/stored_tool_library.h"
#include "page/gestures/point_edit_gesture.h"
#include "page/page_inputs.h"
#include "shapes/watermark_item.h"
#include "ui/cam_overlay.h"
#include "ui/contour_bank_panel.h"
#include "ui/dialogs/general_settings_page.h"
#include "ui/drill_bit_icon.h"
#include "ui/material_icon.h"
#include "ui/plateau_overlay.h"
#include "ui/qt_translations.h"
#include "ui/side_panel/side_panel.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"
#include "ui/widgets/busy_indicator.h"
#include "utils/reason_text.h"
#include "utils/value_labels.h"

namespace quarv {
namespace {

// The file group has one fixed width per mode, the larger one leaving room for the text beside the
// G-code icon; updateWidth chooses.
constexpr int kWideFileGroupWidth = 424;
constexpr int kNarrowFileGroupWidth = 352;
constexpr int kToolColumnWidth = 48;

QFrame* verticalDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedSize(16, 28);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kDivider)));
    return line;
}

QFrame* toolColumnDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(12);
    line->setContentsMargins(8, 0, 8, 0);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kHairline)));
    return line;
}

}  // namespace

// Members are built in the order the class declares them, and several take references to others,
// so that order matters. The lambdas capture the page and may name widgets that do not exist yet:
// none that shows a message may run before buildLayout has made the message bar. For null settings
// or dialogs the page creates and owns its own; those passed in stay the caller's and must outlive
// the page.
EditorPage::EditorPage(QWidget* parent, QSettings* settings, FileDialogs* fileDialogs,
                       FlowDialogs* flowDialogs)
    : QWidget(parent),
      ownPreferences_(settings ? nullptr : std::make_unique<UserPreferences>()),
      settings_(settings ? settings : &ownPreferences_->settings()),
      toolStore_(*settings_),
      toolLibrary_(controller_, toolStore_),
      snapshots_(historyReader(), &executionOrder_),
      history_(snapshots_, [this](const QString& text) { showSnack(text); }),
      previewCache_({
          [this](const ShapeList& shapes, const ShapeList& all,
                 const std::function<void(const QString&)>& onError, BuiltToolpaths& built) {
              // Each contour is moved into a shared constant object, so copying the list later
              // copies pointers and not points.
              PreviewContourList contours;
              for (ToolpathPreviewContour& c : planner_.buildToolpathPreview(
                       shapes, all, [&](const ShapeItem&, const QString& e) { onError(e); },
                       &built)) {
                  contours.push_back(std::make_shared<const ToolpathPreviewContour>(std::move(c)));
              }
              return contours;
          },
          [this](const ShapeList& shapes, const ShapeList& all, QPointF origin,
                 const BuiltToolpaths* built) {
              return buildZLiftPreview(planner_, shapes, all, origin, built);
          },
      }),
      executionOrder_(controller_),
      sequenceTiles_(controller_, executionOrder_),
      ownFileDialogs_(fileDialogs ? nullptr : std::make_unique<QtFileDialogs>(this)),
      fileDialogs_(fileDialogs ? *fileDialogs : *ownFileDialogs_),
      ownFlowDialogs_(
          flowDialogs ? nullptr
                      : std::make_unique<QtFlowDialogs>(
                            this, [this](const QString& french,
                                         const QString& english) { return tr(french, english); })),
      flowDialogs_(flowDialogs ? *flowDialogs : *ownFlowDialogs_),
      context_{
          controller_,
          history_,
          toolLibrary_,
          *settings_,
          fileDialogs_,
          flowDialogs_,
          [this](const QString& french, const QString& english) { return tr(french, english); },
          [this](const QString& text) { showSnack(text); },
          [this] { rebuild(); }},
      tools_(context_,
             {[this] { rebuildToolpathsPreview(); },
              [this](const PlateauPtr& plateau) { activatePlateau(plateau); },
              [this](const ShapeItem& shape) { return planner_.buildToolpathsForShape(shape); },
              [this](const QString& text, int ms) { return snackBar_->showOnlyMessage(text, ms); },
              [this](int handle) { snackBar_->closeMessage(handle); }}),
      contourCommands_(context_, [this] { tools_.pointEditing().leave(); }),
      projectFlows_(context_, {[this] { resetTransientUiState(); },
                               [this] {
                                   // Read when asked for, not at construction, so that the
                                   // settings in force at that moment count.
                                   const InterfaceSettings& values = settingsFlow_.values();
                                   return MachineDefaults{values.machineProfile, values.workAreaMm,
                                                          values.maxTravelSpeedMmMin};
                               },
                               [this](const std::shared_ptr<WatermarkItem>& w) {
                                   attachWatermarkImage(controller_, w);
                               },
                               this}),
      gcodeExport_(
          context_, planner_, [this] { return orderedShapesForExecution(); },
          [this](bool busy) { setBusy(busy); }, this),
      drawingImport_(context_, {[this] { return viewportCenterWorld(); },
                                [this](const CameraFlows::ImportCheck& check) {
                                    return cameraFlows_.openContourDetection(check);
                                },
                                this}),
      dxfExport_(context_,
                 {[this](const QString& text, const QString& label, std::function<void()> action) {
                      snackBar_->showMessageWithAction(text, label, std::move(action));
                  },
                  {}}),
      plateauControls_(context_, this,
                       {[this] { resetTransientUiState(); }, [this] { canvasWidget_->setFocus(); },
                        [this] { return tools_.canvasSizePx; }}),
      cameraFlows_(context_, *this),
      tutorials_(context_, this),
      contourBank_(context_,
                   {ContourBankFlow::windowAskEntry(this), ContourBankFlow::windowConfirm(this),
                    [this] { return projectFlows_.projectBaseName(); },
                    [this] { return viewportCenterWorld(); },
                    [this](const PlateauPtr& p) { activatePlateau(p); },
                    [this](QPointF p) { return tools_.selection().snapWorldToGrid(p); },
                    [] { return newContourGroupId(); },
                    [this](const ShapePtr& shape) {
                        // For a shape that is no watermark the cast gives null and nothing is
                        // done.
                        if (auto watermark = std::dynamic_pointer_cast<WatermarkItem>(shape)) {
                            attachWatermarkImage(controller_, watermark);
                        }
                    }}),
      settingsFlow_(context_, {settings ? QFileInfo(settings->fileName())
                                              .dir()
                                              .filePath(QStringLiteral("keyboard_shortcuts.json"))
                                        : KeyboardShortcutStore::defaultFile(),
                               [this](AppLanguage language) { setLanguage(language); },
                               [this](const InterfaceSettings& current, const QString& label) {
                                   return GeneralSettingsPage::open(this, current, label);
                               }}),
      shortcutCommands_(context_,
                        {contourCommands_, tools_.gesture<PointEditGesture>(),
                         [this] { toggleSelectedShapesGcodeInclusion(); },
                         [this] { copySelectedShapes(); }, [this] { pasteCopiedShapes(); }}),
      toolLibraryFlow_(context_),

      foamPreview_(context_, {[this](const PlateauPtr& plateau) { activatePlateau(plateau); },
                              [this] { openWorkspace3dViewer(); }}),
      pdfExport_(context_,
                 {[this] { return canvasWidget_ ? QSizeF(canvasWidget_->size()) : QSizeF(); },
                  [this](const WorkspacePrint& print) { return paintBoardForPrint(print); },
                  [this] {
                      // The ordered list serves both as the shapes to preview and as the whole
                      // set. Errors of single shapes are dropped here, since the callback does
                      // nothing.
                      const ShapeList ordered = orderedShapesForExecution();
                      return buildCachedToolpathPreview(ordered, ordered, false,
                                                        [](const ShapePtr&, const QString&) {});
                  },
                  [this](bool busy) { setBusy(busy); }}),
      inspectorCommands_(
          context_,
          {tools_, contourCommands_, plateauControls_, settingsFlow_, dxfExport_,
           [this] { toggleAllToolpaths(); },
           [this](int oldIndex, int newIndex) { reorderExecution(oldIndex, newIndex); },
           [this](const QString& id) { focusShapeFromExecutionTile(id); },
           [this] { return canCreateContourGroup(); }, [this] { return canUngroupContourGroup(); },
           [this] { createGroupFromSelection(); }, [this] { ungroupSelection(); },
           [this] { applyTypedFieldText(); }}) {
    history_.setStepsDroppedNotice([this] {
        showSnack(tr(QStringLiteral("Historique d'annulation limite a 256 Mo: les etapes les plus "
                                    "anciennes sont oubliees."),
                     QStringLiteral("Undo history limited to 256 MB: the oldest steps are "
                                    "forgotten.")));
    });
    planner_.tr = [this](const QString& french, const QString& english) {
        return tr(french, english);
    };
    // The calls below depend on this one: the tutorials look buttons up by id and take the canvas,
    // updateTexts and updateWidth write to the widgets, and startUp shows messages and runs the
    // first full rebuild.
    buildLayout();
    installUndoRedoKeys();
    tutorials_.attachPageKeys([this](std::string_view id) -> QWidget* { return commandButton(id); },
                              canvasWidget_);
    updateTexts();
    updateWidth();
    startUp();
}

EditorPage::~EditorPage() {
    // The canvas outlives the page's members by a moment: it must not call
    // back into them.
    canvasWidget_->setHandler(nullptr);
    // Both registrations hold lambdas that capture this page; left in place, they would be called
    // on a destroyed object.
    unregisterAppWindowCloseHandler(closeHandler_);
    controller_.removeListener(listenerHandle_);
}

void EditorPage::registerCloseHandler() {
    // Made once and kept: a repeated call registers the same object, and the destructor hands that
    // same pointer back to unregister it.
    if (!closeHandler_) {
        closeHandler_ = std::make_shared<const std::function<void()>>([this] {
            // Typed text counts among the changes the close asks about.
            if (!projectFlows_.closeRequestInProgress()) {
                // Left out while an earlier close request is still being handled, since applying
                // text then would change the document in the middle of it.
                applyTypedFieldText();
            }
            projectFlows_.handleAppWindowCloseRequest();
        });
    }
    registerAppWindowCloseHandler(closeHandler_);
}

void EditorPage::startUp() {
    registerCloseHandler();
    // Added before the loads, so a notification they send already goes through
    // onControllerChanged.
    listenerHandle_ = controller_.addListener([this] { onControllerChanged(); });
    toolLibrary_.ensureDefaultToolPresets();
    syncExecutionOrderWithShapes(controller_);
    // Makes the state with its default presets the starting point of the undo history. The second
    // reset, after the stored library is loaded, does the same for those tools, so undo cannot go
    // back past either load.
    history_.resetHistory();
    // The loads of the start-up: the stored tool library, then the fonts
    // (registered at once, each read when a text first needs it; texts are
    // outlined again once the registration is complete).
    // A copy an earlier version kept beside the library, too long for the
    // reader, leaves the preferences once (not from a throw-away file that
    // stands for refused ones).
    const std::vector<MovedToolLibraryCopy> movedCopies =
        ownPreferences_ && ownPreferences_->refusal() ? std::vector<MovedToolLibraryCopy>()
                                                      : moveLongToolLibraryCopiesOut(*settings_);
    // A stored library that does not read is copied beside before the load
    // stores the built-ins in its place; the user hears of it once.
    const std::optional<UnreadableToolLibrary> unreadableTools =
        keepUnreadableToolLibrary(*settings_);
    // What this load and the two steps before it found waits in locals: the messages need the
    // interface language, which loadUiSettings sets further down.
    const std::vector<ClampedToolValue> clampedTools = toolLibrary_.initPersistentToolLibrary();
    history_.resetHistory();
    // The interface and machine settings, before the first input; the
    // machine they bring is no undo step.
    settingsFlow_.loadUiSettings([this] {
        // Nothing to say when the caller supplied the settings or when the page's own file was
        // accepted.
        if (!ownPreferences_ || !ownPreferences_->refusal()) {
            return;
        }
        // The run goes on with the values of the refused file that read (the
        // language among them) or the defaults; what the user sets now is
        // not kept, and the user must know it first, before what the loads
        // say, in the language just loaded.
        const QString& path = ownPreferences_->path();
        const ReasonTexts why = reasonTexts(*ownPreferences_->refusal());
        showSnack(
            tr(QStringLiteral("Preferences ignorees: ") + path + QStringLiteral(" (") + why.french +
                   QStringLiteral("). Les reglages de cette session ne seront pas "
                                  "enregistres."),
               QStringLiteral("Preferences ignored: ") + path + QStringLiteral(" (") + why.english +
                   QStringLiteral("). The settings of this session will not be saved.")));
    });
    // Said in the language just loaded.
    if (unreadableTools && unreadableTools->keptUnder.isEmpty()) {
        // An empty key means that no copy was made. The other branch has one and names the key it
        // is kept under.
        const ReasonTexts why = reasonTexts(unreadableTools->reason);
        showSnack(tr(QStringLiteral("Bibliotheque d'outils illisible, outils integres utilises; "
                                    "le texte enregistre, trop grand pour etre copie a cote, "
                                    "reste tel quel et les outils de cette session ne seront pas "
                                    "enregistres: ") +
                         why.french,
                     QStringLiteral("The tool library could not be read, the built-in tools are "
                                    "used; the stored text, too large to be copied beside it, "
                                    "stays as it is and the tools of this session will not be "
                                    "saved: ") +
                         why.english));
    } else if (unreadableTools) {
        const ReasonTexts why = reasonTexts(unreadableTools->reason);
        showSnack(tr(QStringLiteral("Bibliotheque d'outils illisible, outils integres utilises; "
                                    "le texte enregistre est garde sous ") +
                         unreadableTools->keptUnder + QStringLiteral(": ") + why.french,
                     QStringLiteral("The tool library could not be read, the built-in tools are "
                                    "used; the stored text is kept under ") +
                         unreadableTools->keptUnder + QStringLiteral(": ") + why.english));
    }
    for (const MovedToolLibraryCopy& copy : movedCopies) {
        if (copy.failure) {
            const ReasonTexts why = reasonTexts(*copy.failure);
            showSnack(
                tr(QStringLiteral("Ancienne copie d'une bibliotheque d'outils illisible, trop "
                                  "grande pour les preferences, laissee sous ") +
                       copy.key + QStringLiteral(": ") + why.french,
                   QStringLiteral("An old copy of an unreadable tool library, too large for "
                                  "the preferences, stays under ") +
                       copy.key + QStringLiteral(": ") + why.english));
        } else {
            showSnack(
                tr(QStringLiteral("Ancienne copie d'une bibliotheque d'outils illisible, trop "
                                  "grande pour les preferences, deplacee dans ") +
                       copy.file,
                   QStringLiteral("An old copy of an unreadable tool library, too large for "
                                  "the preferences, was moved into ") +
                       copy.file));
        }
    }
    if (!clampedTools.empty()) {
        QStringList values;
        for (const ClampedToolValue& c : clampedTools) {
            const ReasonTexts label = valueLabel(c.value.key);
            // An entry reads like "Cutter (label 12000 -> 10000)". Fifteen significant digits
            // print 0.1 as 0.1, where seventeen would show 0.10000000000000001.
            values.push_back(c.presetName + QStringLiteral(" (") + tr(label.french, label.english) +
                             QLatin1Char(' ') + QString::number(c.value.stored, 'g', 15) +
                             QStringLiteral(" -> ") + QString::number(c.value.kept, 'g', 15) +
                             QLatin1Char(')'));
        }
        showSnack(tr(QStringLiteral("Valeurs d'outils hors limites ramenees a leurs bornes et "
                                    "enregistrees ainsi : "),
                     QStringLiteral("Tool values beyond their range brought to their bounds and "
                                    "stored so: ")) +
                  values.join(QStringLiteral(", ")));
    }
    // With the page as context, the continuation runs in the page's thread and is dropped if the
    // page is destroyed first. Previews built before the fonts were there may hold other text
    // outlines, so the cache is emptied before the notification builds them again. No shape was
    // edited, hence the explicit mark in the history.
    startRuntimeAssets().then(this, [this] {
        previewCache_.clear();
        history_.markDocumentChanged();
        controller_.notifyListeners();
    });
    // The page is filled at once, without waiting for the assets; their continuation refreshes it
    // later.
    rebuild();
    contourBank_.initContourBank();
}

void EditorPage::onControllerChanged() {
    // While long work is running, none of the steps below may follow the change; it is handed on
    // as a whole.
    if (PlanningProgress::running()) {
        followChangesAfterLongWork();
        return;
    }
    // Runs before the history step, so whatever it changes in the shapes is recorded together with
    // the edit that led to it.
    normalizeDegeneratePathsToLines();
    // The history's snapshots were given a pointer to this order, so it has to match the document
    // before a step is recorded below.
    executionOrder_.documentChanged();
    // A notification made by a step below ends it already.
    const auto ended = qScopeGuard([this] { executionOrder_.notificationEnded(); });
    history_.recordHistoryChangeIfNeeded();
    // Placed after the history step so that it sees the revision that step leaves. Scale and pan
    // are passed too, because a camera move changes the picture without changing the document.
    boardRevision_.noteChange(history_.documentRevision(), controller_.view.ppm,
                              controller_.view.pan);
    // Comes before the rebuild, which hands the preview, its lift markers and its error text to
    // the canvas and the inspector.
    rebuildToolpathsPreview();
    // Point picks and tab editing end when they no longer fit the selection.
    tools_.documentChanged();
    // The inspector takes the sequence tiles of the order kept above.
    rebuild();
}

// Called from the constructor's initializer list, so the controller and the tool library must
// already be built then. The two lambdas use further members and are meant to run later, when a
// document is read.
ProjectReader EditorPage::historyReader() {
    ProjectReader reader(controller_, toolLibrary_);
    // The reader's notification rebuilds the page from the document read.
    reader.resetTransientUiState = [this] { endTransientUiState(); };
    reader.decodeWatermarkImage = [this](const std::shared_ptr<WatermarkItem>& w) {
        attachWatermarkImage(controller_, w);
    };
    return reader;
}

QString EditorPage::tr(const QString& french, const QString& english) const {
    return language_ == AppLanguage::english ? english : french;
}

void EditorPage::showSnack(const QString& text) {
    snackBar_->showMessage(text);
}

void EditorPage::setLanguage(AppLanguage language) {
    const bool changed = language != language_;
    language_ = language;
    // This call and the next also run when the language stays the same, so that a first call with
    // the page's starting language still sets up Qt's own texts.
    useInterfaceLanguageInQt(language);
    updateTexts();
    if (changed) {
        // The kept previews hold their errors in the language they were
        // built in.
        previewCache_.clear();
        // With the previews hidden there is nothing to renew now; the emptied cache makes the next
        // build use the new language.
        if (showAllToolpaths_) {
            rebuildToolpathsPreview();
        }
    }
}

// For callers that send no notification of their own. Where one follows, as in the history's
// reader, endTransientUiState is enough and spares a rebuild.
void EditorPage::resetTransientUiState() {
    endTransientUiState();
    rebuild();
}

void EditorPage::endTransientUiState() {
    // The cache goes together with the lists on display; otherwise a preview built for the earlier
    // document could come back.
    previewCache_.clear();
    showAllToolpaths_ = false;
    toolpathPreview_.clear();
    toolpathZLiftMarkers_.clear();
    tools_.resetTransientState();
    pdfExport_.reset();
}

void EditorPage::activatePlateau(const PlateauPtr& plateau) {
    plateauControls_.activatePlateau(plateau);
}

std::vector<QToolButton*> EditorPage::commandButtons() const {
    std::vector<QToolButton*> buttons;
    for (const Command& c : commands_) {
        buttons.push_back(c.button);
    }
    return buttons;
}

std::vector<QToolButton*> EditorPage::addShapeButtons() const {
    std::vector<QToolButton*> buttons;
    for (const Command& c : commands_) {
        if (c.spec->bar == CommandBar::addShape) {
            buttons.push_back(c.button);
        }
    }
    return buttons;
}

QToolButton* EditorPage::commandButton(std::string_view id) const {
    for (const Command& c : commands_) {
        if (c.spec->id == id) {
            return c.button;
        }
    }
    // An id missing from the table gives null, and so does any id before addCommands has made the
    // buttons.
    return nullptr;
}

bool EditorPage::canAddShapes() const {
    return controller_.canDraw();
}

void EditorPage::addCommands(CommandBar bar, QWidget* parent, QBoxLayout* layout) {
    // One table serves the different bars. Each call takes the entries of its own bar in table
    // order, so moving an entry in the table moves its button on the screen.
    for (const PageCommand& spec : pageCommands()) {
        if (spec.bar != bar) {
            continue;
        }
        if (spec.dividerBefore) {
            layout->addWidget(bar == CommandBar::toolColumn ? toolColumnDivider(parent)
                                                            : verticalDivider(parent));
        }
        auto* button = new QToolButton(parent);
        button->setAutoRaise(true);
        button->setIconSize(QSize(22, 22));
        // An entry without an icon name gets the drill bit, which has its own drawing function.
        button->setIcon(spec.icon.empty()
                            ? drillBitIcon()
                            : materialIcon(QString::fromUtf8(
                                  spec.icon.data(), static_cast<qsizetype>(spec.icon.size()))));
        if (spec.accent) {
            button->setIconSize(QSize(20, 20));
            button->setObjectName(QStringLiteral("accentCommand"));
            button->setStyleSheet(
                QStringLiteral("#accentCommand { background: %1; color: white; border-radius: 6px;"
                               " padding: 4px 10px; }"
                               "#accentCommand:disabled { background: %2; }")
                    .arg(theme::css(theme::kAccent), theme::css(theme::kAccentDisabled)));
        }
        // Stays disabled until the first updateCommandStates, which rebuild calls, works out the
        // real state.
        button->setEnabled(false);
        // Points into the table that pageCommands() returns. The click handler and commands_ both
        // keep the pointer, so the table must live as long as the page.
        const PageCommand* command = &spec;
        connect(button, &QToolButton::clicked, this, [this, command] {
            if (command->run) {
                command->run(*this);
            }
        });
        commands_.push_back(Command{command, button});
        layout->addWidget(button);
    }
}

void EditorPage::updateCommandStates() {
    for (const Command& c : commands_) {
        // A command without an action stays disabled. One with an action but no condition is
        // enabled whatever the state of the document.
        c.button->setEnabled(c.spec->run && (!c.spec->enabled || c.spec->enabled(*this)));
    }
}

void EditorPage::buildLayout() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top bar.
    auto* topBar = new QWidget(this);
    topBar->setObjectName(QStringLiteral("topBar"));
    topBar->setStyleSheet(QStringLiteral("#topBar { background: white; }"));
    topBar->setFixedHeight(52);
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(8, 0, 12, 0);

    fileGroup_ = new QWidget(topBar);
    auto* files = new QHBoxLayout(fileGroup_);
    files->setContentsMargins(0, 0, 0, 0);
    files->setSpacing(4);
    addCommands(CommandBar::files, fileGroup_, files);
    files->addStretch(1);
    top->addWidget(fileGroup_);
    // The id has to exist in the command table and its bar has to be filled already: updateWidth
    // uses this pointer without a null test.
    gcodeButton_ = commandButton("export.gcode");

    auto* centre = new QWidget(topBar);
    centre->setMaximumWidth(420);
    auto* centreLayout = new QHBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(10);
    logo_ = new QLabel(centre);
    logo_->setPixmap(drillBitIcon(QColor::fromRgba(theme::kAccent)).pixmap(28, 28));
    centreLayout->addWidget(logo_);
    title_ = new QLabel(QStringLiteral("Quarv"), centre);
    title_->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    centreLayout->addWidget(title_, 1);
    // Equal stretches on both sides hold the title in the middle of the room between the two
    // button groups, which need not be the middle of the window.
    top->addStretch(1);
    top->addWidget(centre, 0, Qt::AlignCenter);
    top->addStretch(1);
    addCommands(CommandBar::settings, topBar, top);
    root->addWidget(topBar);

    // Body: tool column, canvas area.
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("toolColumn"));
    column->setFixedWidth(kToolColumnWidth);
    column->setStyleSheet(
        QStringLiteral("#toolColumn { background: white; border-right: 1px solid %1; }")
            .arg(theme::css(theme::kHairline)));
    auto* tools = new QVBoxLayout(column);
    tools->setContentsMargins(4, 8, 4, 8);
    tools->setSpacing(4);
    addCommands(CommandBar::toolColumn, column, tools);
    tools->addStretch(1);
    body->addWidget(column);
    auto* bankPanel = new ContourBankPanel(this);
    body->addWidget(bankPanel);
    // The stretch factor gives the canvas the width that the column, the bank panel and the
    // inspector leave free.
    body->addWidget(buildCanvasArea(), 1);
    // Takes the panel, its button and the canvas, so it has to come after all three have been
    // made.
    contourBank_.attachWidgets(bankPanel, commandButton("bank.open"), canvasWidget_);
    inspector_ = new InspectorPanel(this);
    body->addWidget(inspector_);
    root->addLayout(body, 1);

    // Belongs to the page and to no layout: placeOverlays sets its size and place. As the last
    // child created it lies above its siblings.
    snackBar_ = new SnackBar(this);
}

QWidget* EditorPage::buildCanvasArea() {
    canvasWidget_ = new BoardCanvas(this);
    canvasWidget_->setHandler(this);

    // The overlays are children of the canvas without a layout, so nothing moves them when the
    // canvas changes size except placeOverlays.
    camOverlay_ = new CamOverlay(canvasWidget_);
    camOverlay_->setOnResetView([this] { controller_.resetCamera(tools_.canvasSizePx); });

    plateauOverlay_ = new PlateauOverlay(
        canvasWidget_, {[this](const PlateauPtr& p) { plateauControls_.activatePlateau(p); },
                        [this] { plateauControls_.addPlateau(); },
                        [this](const PlateauPtr& p) { plateauControls_.removePlateau(p); },
                        [this](const PlateauPtr& p) { foamPreview_.openFoam3dSimulation(p); }});

    // Placed and shown by setBusy, not by placeOverlays, so it is centred anew whenever work
    // begins.
    busyIndicator_ = new BusyIndicator(48, canvasWidget_);
    busyIndicator_->hide();

    addShapeBar_ = new QWidget(canvasWidget_);
    addShapeBar_->setObjectName(QStringLiteral("addShapeBar"));
    addShapeBar_->setAttribute(Qt::WA_StyledBackground, true);
    addShapeBar_->setStyleSheet(
        QStringLiteral("#addShapeBar { background: rgba(255, 255, 255, 230); border-radius: 8px;"
                       " border: 1px solid %1; }")
            .arg(theme::cssRgba(theme::kAccent, 102)));
    auto* bar = new QHBoxLayout(addShapeBar_);
    bar->setContentsMargins(10, 6, 10, 6);
    bar->setSpacing(6);
    addCommands(CommandBar::addShape, addShapeBar_, bar);
    return canvasWidget_;
}

void EditorPage::updateTexts() {
    auto text = [](std::string_view s) {
        // A string view need not end in a null character, so its length has to go along.
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    };
    for (const Command& c : commands_) {
        c.button->setToolTip(tr(text(c.spec->french), text(c.spec->english)));
    }
    contourBank_.syncWidgets();
}

void EditorPage::updateWidth() {
    // The limit itself counts as wide. Below it the logo and the G-code text go, and the file
    // group gives up 72 pixels (424 to 352).
    wide_ = width() >= kWideWidth;
    fileGroup_->setFixedWidth(wide_ ? kWideFileGroupWidth : kNarrowFileGroupWidth);
    logo_->setVisible(wide_);
    gcodeButton_->setText(wide_ ? QStringLiteral("G-code") : QString());
    gcodeButton_->setToolButtonStyle(wide_ ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

void EditorPage::placeOverlays() {
    const QSize canvasSize = canvasWidget_->size();
    plateauOverlay_->setGeometry(QRect(QPoint(0, 0), canvasSize));
    // The size is settled before the move because the position is counted from the overlay's
    // height: on a canvas 600 pixels high, an overlay of 40 goes to y = 548, which leaves 12 below
    // it.
    camOverlay_->adjustSize();
    camOverlay_->move(12, canvasSize.height() - camOverlay_->height() - 12);
    addShapeBar_->adjustSize();
    addShapeBar_->move((canvasSize.width() - addShapeBar_->width()) / 2,
                       canvasSize.height() - addShapeBar_->height() - 12);

    // The message bar stands over the canvas, above the add-shape bar and the
    // view buttons: a message never covers a control, so the page stays
    // usable while it shows.
    const QRect canvas(canvasWidget_->mapTo(this, QPoint(0, 0)), canvasSize);
    // Leaves 16 pixels free on each side, up to a width of 560: a canvas of 500 gives 468 and one
    // of 1000 gives 560. The next line puts a floor under it, so a canvas of 100 gives 120 and not
    // 68.
    const int w = std::min(canvas.width() - 32, 560);
    snackBar_->setFixedWidth(std::max(w, 120));
    // As high as its text needs at that width, as when a message comes.
    snackBar_->resize(snackBar_->width(), snackBar_->heightForWidth(snackBar_->width()));
    // The two controls count their y from the canvas, the message bar from the page, so the canvas
    // top is added. With the canvas at 52 and the controls at 540 and 500, the higher one starts
    // at 552, and a bar 40 high goes to 504 with a gap of 8.
    const int controlsTop = canvas.top() + std::min(addShapeBar_->y(), camOverlay_->y());
    snackBar_->move(canvas.left() + (canvas.width() - snackBar_->width()) / 2,
                    controlsTop - snackBar_->height() - 8);
    // Last, so that the tutorials find the overlays where they now stand.
    tutorials_.pageRebuilt();
}

void EditorPage::setBusy(bool busy) {
    if (!busy) {
        busyIndicator_->hide();
        return;
    }
    busyIndicator_->move((canvasWidget_->width() - busyIndicator_->width()) / 2,
                         (canvasWidget_->height() - busyIndicator_->height()) / 2);
    busyIndicator_->show();
    busyIndicator_->raise();
    if (isVisible()) {
        // Paints immediately. The caller may go on to block this thread with its work, and an
        // ordinary update would wait for the event loop until that work is over.
        window()->repaint();
    }
}

void EditorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateWidth();
    placeOverlays();
}

void EditorPage::rebuild() {
    // A step below that leads back here, through a notification or the context's rebuild hook,
    // returns at once instead of starting a second pass inside the first. The flag is cleared on
    // the last line, so an early return added in between would block later rebuilds.
    if (rebuilding_) {
        return;
    }
    rebuilding_ = true;
    // A new document asks for a fitted view; the canvas keeps its size, so
    // no resize would come to fit it.
    if (!controller_.view.cameraInitialized) {
        // Has to come before the parts below, which take the scale and the pan from the view.
        controller_.ensureInitialCamera(tools_.canvasSizePx, false);
    }
    updateCommandStates();
    inspector_->setInputs(inspectorInputs());
    title_->setText(projectFlows_.projectTitle());
    camOverlay_->setView(controller_.view.ppm, controller_.view.pan);
    // The overlay gets all the plateaus, so the pan is brought from the active plateau's origin
    // back to the common one. A pan of (300, 200) with an offset of (50, 0) mm at 2 pixels per mm
    // gives (200, 200).
    plateauOverlay_->setView(
        {controller_.document.foamPlateaus, controller_.view.activePlateauId,
         controller_.view.pan - controller_.activeOffset() * controller_.view.ppm,
         controller_.view.ppm});
    std::optional<SelectionHandlesPainter> handles;
    const ShapeList& selection = controller_.view.selection;
    // A single shape gets handles from the shape itself, several share one box around their joint
    // bounds, and an empty selection leaves the painter unset.
    if (selection.size() == 1) {
        handles.emplace(selection.front().get(), std::nullopt, controller_.view.ppm,
                        controller_.view.pan, true);
    } else if (selection.size() > 1) {
        handles.emplace(nullptr, tools_.selection().selectionBounds(), controller_.view.ppm,
                        controller_.view.pan, false);
    }
    // frameShapes takes the shape list out of the canvas and this call puts the updated one back,
    // so the two belong together.
    canvasWidget_->setFrame(boardInput(frameShapes()), std::move(handles));
    contourBank_.syncWidgets();
    // Follows the updates above because they can change the size of an overlay, and with it its
    // place.
    placeOverlays();
    rebuilding_ = false;
}

ShapeList EditorPage::frameShapes() {
    // The frame's shapes follow the active list from the frame before, or
    // from the last frame of the plateau switched to: only the shapes new
    // to it are copied.
    ShapeList held = canvasWidget_->takeShapes();
    const PlateauPtr active = controller_.activePlateau();
    // Going from plateau A to B and back, A's list is put aside at the first switch and taken out
    // again at the second, so followShapeList starts from what A last showed and not from B's
    // shapes.
    if (active.get() != framePlateau_) {
        const PlateauList& plateaus = controller_.document.foamPlateaus;
        // The lists are keyed by plain addresses. Those of plateaus no longer in the document must
        // go: they would keep their shapes in memory, and a new plateau at the same address would
        // be given a stranger's list.
        std::erase_if(framesAside_, [&plateaus](const auto& aside) {
            return std::none_of(plateaus.begin(), plateaus.end(),
                                [&aside](const PlateauPtr& p) { return p.get() == aside.first; });
        });
        // The plateau left behind may have been removed, which can be the very reason for the
        // switch; its list is then dropped. The stored pointer is compared here and not followed,
        // as its plateau may be gone.
        if (framePlateau_ != nullptr &&
            std::any_of(plateaus.begin(), plateaus.end(),
                        [this](const PlateauPtr& p) { return p.get() == framePlateau_; })) {
            framesAside_.emplace_back(framePlateau_, std::move(held));
        }
        // After the move above the list is valid but its content is unspecified, so it is emptied
        // explicitly. Where nothing was moved, this drops the old plateau's shapes.
        held.clear();
        const auto aside =
            std::find_if(framesAside_.begin(), framesAside_.end(),
                         [&active](const auto& frame) { return frame.first == active.get(); });
        if (aside != framesAside_.end()) {
            held = std::move(aside->second);
            framesAside_.erase(aside);
        }
        framePlateau_ = active.get();
    }
    return followShapeList(std::move(held), controller_.shapes());
}

InspectorInputs EditorPage::inspectorInputs() {
    return makeInspectorInputs(
        controller_, sequenceTiles_.current(),
        {&inspectorCommands_, language_ == AppLanguage::english, &tools_.pointEditing(),
         &tools_.tabEditing(), toolpathPreviewError_, showAllToolpaths_, selectedContourGroupId(),
         selectedContourGroupMemberCount(), &contourCommands_, &tutorials_,
         projectFlows_.documentSerial()});
}

// The screen passes the list it follows from frame to frame. Printing passes none, which leaves
// the canvas's own list in its place.
BoardPaintInput EditorPage::boardInput(std::optional<ShapeList> shapes) const {
    BoardPageState page{settingsFlow_.values().showPocketDepthFill,
                        settingsFlow_.values().pocketDepthFillColor,
                        tools_.overlay(),
                        boardRevision_.value(),
                        effectiveToolpaths(),
                        toolpathZLiftMarkers_,
                        tools_.isShapeGesture(),
                        std::nullopt,
                        std::move(shapes)};
    // During a capture for print, the names, the depths and the toolpaths to draw come from the
    // export's own choices.
    if (pdfExport_.captureMode()) {
        page.capture = BoardPageState::Capture{
            pdfExport_.showShapeNames(), pdfExport_.showShapeDepths(), pdfExport_.toolpaths()};
    }
    return makeBoardPaintInput(controller_, std::move(page));
}

QImage EditorPage::paintBoardForPrint(const WorkspacePrint& print) const {
    // Printing without a canvas gives a null image, which the caller can test for.
    if (canvasWidget_ == nullptr) {
        return QImage();
    }
    // The board alone: what the canvas tools draw over it, the G-code
    // origin's picking mark and the selection stay on the screen; every shape
    // is printed as it looks unselected.
    BoardPaintInput input = boardInput();
    // These three changes touch a local copy of the input, so the picture on the screen and the
    // real selection stay as they are.
    input.overlay = CanvasOverlay{};
    input.settingGcodeOrigin = false;
    input.selection.clear();
    // The canvas size describes the view the input was made for; the area, the scale and the pixel
    // size come from the print, so its resolution does not depend on the screen's.
    return BoardSceneCache::paintArea(input, QSizeF(canvasWidget_->size()), print.areaPx.topLeft(),
                                      print.scale, print.sizePx);
}

}  // namespace quarv
