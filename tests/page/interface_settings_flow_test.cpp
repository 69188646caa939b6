/*
 * Checks how the editor page loads, changes and stores its settings: machine model, work area,
 * language and keyboard shortcuts. A test may seed the preference file and restart the page to
 * have it read, or change values through the real settings page. That page is modal, so the edit
 * is scheduled before openSettings() blocks, and results are read once it returns. The machine
 * defaults in the settings and the plateau of the open document are separate values, and several
 * tests check that changing one leaves the other alone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "document/foam_contour_import.h"
#include "foam/foam_setup_result.h"
#include "page/page_fixture.h"
#include "page/plateau_controls.h"
#include "shapes/rect_item.h"
#include "ui/dialogs/general_settings_page.h"
#include "ui/dialogs/modal_driver.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

namespace keys = preference_keys;
using C = AppShortcutCommand;

// The editor page's settings: loaded at start-up from the fixture's
// preference file (the shortcut file beside it), changed through the real
// settings page.
struct SettingsFlowFixture : PageFixture {
    QString shortcutFile() const { return dir.filePath(QStringLiteral("keyboard_shortcuts.json")); }

    void restart() {
        // The old page goes before the sync, so whatever it still writes to the settings is
        // included, and SetUp() then builds a new page over the same file.
        page.reset();
        settings.sync();
        SetUp();
    }

    // Runs `edit` on the settings page once it is open, from the event loop.
    static void whenSettingsPageOpens(std::function<void(GeneralSettingsPage&)> edit) {
        // Polls every 10 ms because the page does not exist yet when this is called. Call it
        // before openSettings(), which does not return until the page is closed.
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, edit] {
            if (auto* settingsPage =
                    qobject_cast<GeneralSettingsPage*>(QApplication::activeModalWidget())) {
                // Stopped before the edit runs, since the edit may open a dialog with its own
                // event loop, where the timer would fire again and repeat it. deleteLater() is
                // used because the timer is still inside its own signal.
                timer->stop();
                timer->deleteLater();
                edit(*settingsPage);
            }
        });
        timer->start();
    }

    void openSettings() { page->commandButton("settings")->click(); }

    ShapePtr addSelectedRect() {
        auto rect = std::make_shared<RectItem>(IdGenerator::next("rect"), QPointF(50, 50), 20, 10);
        // The key presses in the tests act on this rectangle with no further selection step, so
        // addShape() has to leave it selected.
        controller().addShape(rect);
        return rect;
    }
};

TEST_F(SettingsFlowFixture, FirstStartDetectsK31AndWritesTheDefaultShortcutFile) {
    EXPECT_EQ(controller().document.machineProfile, MachineProfile::k31);
    EXPECT_EQ(controller().workAreaMm(), QSizeF(420, 650));
    // Loading the settings at start-up must not look like an edit: nothing to undo and nothing to
    // save.
    EXPECT_FALSE(page->history().canUndo());
    EXPECT_FALSE(page->history().hasUnsavedProjectChanges());
    QFile file(shortcutFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so the order of the keys, the two-space indent and the missing final
    // newline all count.
    EXPECT_EQ(file.readAll(), QByteArray("{\n"
                                         "  \"format\": \"quarv-keyboard-shortcuts\",\n"
                                         "  \"version\": 1,\n"
                                         "  \"shortcuts\": {\n"
                                         "    \"trim\": \"a\",\n"
                                         "    \"joinEntities\": \"r\",\n"
                                         "    \"editPoints\": \"e\",\n"
                                         "    \"includeInGcode\": \"g\"\n"
                                         "  }\n"
                                         "}"));
    EXPECT_EQ(page->settingsFlow().keyboardShortcutsPath(), shortcutFile());
}

// A shortcut file that cannot serve leaves the default keys in force, and
// the start says so once, with the reason; the folder stays as it was.
TEST_F(SettingsFlowFixture, AShortcutFileThatCannotBeReadIsReportedAtStart) {
    // The first start has already written a good file here. A folder of the same name takes its
    // place, and the restart makes the page try to read it.
    ASSERT_TRUE(QFile::remove(shortcutFile()));
    ASSERT_TRUE(QDir().mkdir(shortcutFile()));
    restart();
    EXPECT_TRUE(sameKeyboardShortcuts(page->settingsFlow().keyboardShortcuts(),
                                      KeyboardShortcutConfig::defaults()));
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("Raccourcis clavier ignores: ") + shortcutFile() +
                  QStringLiteral(" (Pas un fichier ordinaire). Les touches par defaut sont "
                                 "utilisees."));
    EXPECT_TRUE(QFileInfo(shortcutFile()).isDir());
}

// A key changed while the shortcut file cannot be written (a loop of links)
// stays in force for the run, and the user is told it was not saved.
TEST_F(SettingsFlowFixture, AShortcutThatCannotBeSavedIsReported) {
    // Set before the restart so that the message checked below comes in English.
    settings.setValue(QLatin1String(keys::kLanguage), QStringLiteral("en"));
    restart();
    // Broken only after the restart: the page has loaded good shortcuts by then, and it is the
    // saving that fails.
    ASSERT_TRUE(QFile::remove(shortcutFile()));
    ASSERT_TRUE(QFile::link(shortcutFile(), shortcutFile()));
    whenSettingsPageOpens([](GeneralSettingsPage& settingsPage) {
        // Index 2 is the shortcuts tab, and the same index picks its Apply button below.
        settingsPage.tabs()->setCurrentIndex(2);
        QLineEdit* trim = settingsPage.shortcutField(C::trim);
        // Selected first so that the typed key replaces the present one instead of being added to
        // it.
        trim->selectAll();
        QTest::keyClicks(trim, QStringLiteral("t"));
        settingsPage.applyButtons()[2]->click();
    });
    openSettings();
    EXPECT_EQ(page->settingsFlow().keyboardShortcuts().keyFor(C::trim), "t");
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("Keyboard shortcuts not saved: Not a regular file"));
    EXPECT_TRUE(QFileInfo(shortcutFile()).isSymLink());
}

TEST_F(SettingsFlowFixture, StoredValuesReachTheDocumentWithoutAnUndoStep) {
    // Only the width is stored, not the height. The work area becomes 500 x 650, so the height
    // keeps its 650 default and does not take the 1230 of the K31XL model.
    settings.setValue(QLatin1String(keys::kMachineProfile), QStringLiteral("k31xl"));
    settings.setValue(QLatin1String(keys::kMachineWidth), 500);
    // Above the accepted range: 500000 reaches the document as 300000.
    settings.setValue(QLatin1String(keys::kMachineMaxSpeed), 500000);
    settings.setValue(QLatin1String(keys::kLanguage), QStringLiteral("en"));
    controller().setGcodeOrigin(QPointF(0, 650));
    restart();
    EXPECT_EQ(controller().document.machineProfile, MachineProfile::k31xl);
    EXPECT_EQ(controller().workAreaMm(), QSizeF(500, 650));
    EXPECT_EQ(controller().document.maxTravelSpeedMmMin, 300000);
    EXPECT_EQ(page->language(), AppLanguage::english);
    EXPECT_FALSE(page->history().canUndo());
    EXPECT_FALSE(page->history().hasUnsavedProjectChanges());
}

TEST_F(SettingsFlowFixture, ApplyingWithoutChangesWritesNothing) {
    whenSettingsPageOpens([](GeneralSettingsPage& settingsPage) { settingsPage.submit(); });
    openSettings();
    // The language key is still absent, which shows that applying an unchanged page does not even
    // write the defaults.
    EXPECT_FALSE(settings.contains(QLatin1String(keys::kLanguage)));
    EXPECT_FALSE(page->history().canUndo());

    whenSettingsPageOpens([](GeneralSettingsPage& settingsPage) {
        settingsPage.machineButton(MachineProfile::k31xl)->click();
        // Leaving with a change asks first; "Continuer" leaves without it.
        whenModal<QMessageBox>([](QMessageBox* question) {
            // Found by its role, as the button's text depends on the language.
            for (QAbstractButton* button : question->buttons()) {
                if (question->buttonRole(button) == QMessageBox::AcceptRole) {
                    button->click();
                }
            }
        });
        // This click waits for the question to be answered, so the answer has to be set up before
        // it.
        settingsPage.backButton()->click();
    });
    openSettings();
    EXPECT_EQ(controller().document.machineProfile, MachineProfile::k31);
    EXPECT_FALSE(settings.contains(QLatin1String(keys::kMachineProfile)));
}

TEST_F(SettingsFlowFixture, AppliedMachineIsOneUndoStepAndIsStored) {
    whenSettingsPageOpens([](GeneralSettingsPage& settingsPage) {
        // Choosing the model also fills in its work area: the one click leads to 830 x 1230 in the
        // document and 830 as the stored width, all in a single undo step.
        settingsPage.machineButton(MachineProfile::k31xl)->click();
        settingsPage.applyButtons()[1]->click();
    });
    openSettings();
    EXPECT_EQ(controller().document.machineProfile, MachineProfile::k31xl);
    EXPECT_EQ(controller().workAreaMm(), QSizeF(830, 1230));
    EXPECT_EQ(page->history().undoSnapshots().size(), 1u);
    EXPECT_EQ(settings.value(QLatin1String(keys::kMachineProfile)).toString(),
              QStringLiteral("k31xl"));
    EXPECT_EQ(settings.value(QLatin1String(keys::kMachineWidth)).toDouble(), 830);
}

// Bind "r" in the settings page, press it on the canvas, start the page
// again over the same preference file and press it again.
TEST_F(SettingsFlowFixture, KeyBoundInTheSettingsPageWorksAfterARestart) {
    page->show();
    whenSettingsPageOpens([](GeneralSettingsPage& settingsPage) {
        settingsPage.tabs()->setCurrentIndex(2);
        // "r" belongs to joinEntities by default, so that command moves to another key before "r"
        // is given to includeInGcode. The capital J is kept as "j".
        QLineEdit* join = settingsPage.shortcutField(C::joinEntities);
        join->selectAll();
        QTest::keyClicks(join, QStringLiteral("J"));
        QLineEdit* machining = settingsPage.shortcutField(C::includeInGcode);
        machining->selectAll();
        QTest::keyClicks(machining, QStringLiteral("r"));
        settingsPage.applyButtons()[2]->click();
    });
    openSettings();
    EXPECT_EQ(page->settingsFlow().keyboardShortcuts().keyFor(C::includeInGcode), "r");
    EXPECT_EQ(page->settingsFlow().keyboardShortcuts().keyFor(C::joinEntities), "j");
    // Only a shortcut changed: no document change, so no undo step.
    EXPECT_FALSE(page->history().canUndo());
    // Applying a changed page stores the machine values as well, even though only keys were
    // edited.
    EXPECT_EQ(settings.value(QLatin1String(keys::kMachineProfile)).toString(),
              QStringLiteral("k31"));

    ShapePtr rect = addSelectedRect();
    page->canvas()->setFocus();
    // The rectangle starts with machining on, so one press of the new key turns it off.
    QTest::keyClick(page->canvas(), Qt::Key_R);
    EXPECT_FALSE(rect->isMachiningEnabled);
    // The former key must do nothing now; if it still worked, machining would be on again.
    QTest::keyClick(page->canvas(), Qt::Key_G);
    EXPECT_FALSE(rect->isMachiningEnabled);

    restart();
    page->show();
    EXPECT_EQ(page->settingsFlow().keyboardShortcuts().keyFor(C::includeInGcode), "r");
    // The restart built a new page, so the earlier rectangle is no use here and a new one is
    // added, again with machining on.
    rect = addSelectedRect();
    page->canvas()->setFocus();
    // Shift makes no difference to the match: Shift+R turns machining off, and the plain R after
    // it turns it on again.
    QTest::keyClick(page->canvas(), Qt::Key_R, Qt::ShiftModifier);
    EXPECT_FALSE(rect->isMachiningEnabled);
    QTest::keyClick(page->canvas(), Qt::Key_R);
    EXPECT_TRUE(rect->isMachiningEnabled);
}

// The foam stock dialog's answer: the outline read from a drawing.
struct DrawnFoam : PlateauDialogs {
    std::optional<FoamSetupResult> foam;
    // Ignores the current setup it is given and returns what the test has put in foam.
    std::optional<FoamSetupResult> chooseFoam(const std::optional<FoamSetupResult>&) override {
        return foam;
    }
    std::optional<FoamOutlineResult> editFoamOutline(const FoamOutlineEditorArguments&) override {
        return std::nullopt;
    }
};

// A plateau cut to a drawn hexagon, 370 x 220 mm, under the K31 machine
// (420 x 650): applying the settings page with the language or a key
// changed leaves the plateau, its outline and the machine defaults as they
// were, and adds no undo step. The Machine tab shows the plateau's size.
TEST_F(SettingsFlowFixture, ApplyingKeepsTheSizeAndOutlineOfADrawnPlateau) {
    // DXF text as pairs of group code and value: 90 gives six vertices, 70 with 1 closes the
    // polyline, and 10 and 20 carry x and y. The points run (0,110), (80,0), (290,0), (370,110),
    // (290,220), (80,220), which span 370 x 220.
    const QString hexagon = QStringLiteral(
        "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n6\n70\n1\n10\n0\n20\n110\n"
        "10\n80\n20\n0\n10\n290\n20\n0\n10\n370\n20\n110\n10\n290\n20\n220\n"
        "10\n80\n20\n220\n0\nENDSEC\n0\nEOF\n");
    const std::vector<FoamImportedContour> drawn = importFoamContours(hexagon, false);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].points.size(), 6u);
    DrawnFoam dialogs;
    // The outline is kept in normalized form with its real size beside it, which is why outline()
    // below has to be given a size.
    dialogs.foam =
        FoamSetupResult{FoamStock(FoamStockShape::path, FoamStock::normalize(drawn[0].points)),
                        drawn[0].bounds.size(), 30};
    page->plateauControls().setDialogs(&dialogs);
    page->plateauControls().editFoam();
    // The dialogs object is local to this test, so the controls must not keep a pointer to it.
    page->plateauControls().setDialogs(nullptr);
    ASSERT_EQ(controller().workAreaMm(), QSizeF(370, 220));
    const std::vector<QPointF> outline = controller().foamStock()->outline(QSizeF(370, 220));
    // Counted after the foam edit, so that only steps added by the settings page make a
    // difference.
    const std::size_t undoSteps = page->history().undoSnapshots().size();

    struct Case {
        const char* what;
        std::function<void(GeneralSettingsPage&)> edit;
    };
    // The cases run in turn on the same page without a reset, so the second one starts with the
    // language already changed by the first.
    const Case cases[] = {
        {"language",
         [](GeneralSettingsPage& p) { p.languageButton(AppLanguage::english)->click(); }},
        {"shortcut",
         [](GeneralSettingsPage& p) {
             p.tabs()->setCurrentIndex(2);
             QLineEdit* trim = p.shortcutField(C::trim);
             trim->selectAll();
             QTest::keyClicks(trim, QStringLiteral("t"));
         }},
    };
    for (const Case& c : cases) {
        QString shownWidth;
        QString shownHeight;
        whenSettingsPageOpens([&](GeneralSettingsPage& settingsPage) {
            // Read before the edit, to catch what the page shows on opening. The strings can be
            // captured by reference because openSettings() returns only after the page has closed.
            shownWidth = settingsPage.widthField()->text();
            shownHeight = settingsPage.heightField()->text();
            c.edit(settingsPage);
            // The first tab's button serves both cases, although the shortcut is typed on tab 2.
            // The check of the trim key after the loop shows that one Apply takes the changes of
            // the other tabs too.
            QTest::mouseClick(settingsPage.applyButtons()[0], Qt::LeftButton);
        });
        openSettings();
        EXPECT_EQ(shownWidth, QStringLiteral("370")) << c.what;
        EXPECT_EQ(shownHeight, QStringLiteral("220")) << c.what;
        EXPECT_EQ(controller().workAreaMm(), QSizeF(370, 220)) << c.what;
        EXPECT_EQ(controller().foamStock()->outline(controller().workAreaMm()), outline) << c.what;
        EXPECT_EQ(controller().document.machineProfile, MachineProfile::k31) << c.what;
        EXPECT_EQ(page->history().undoSnapshots().size(), undoSteps) << c.what;
        // The machine's own work area is still the K31's.
        EXPECT_EQ(page->settingsFlow().values().workAreaMm, QSizeF(420, 650)) << c.what;
        // The stored width must stay 420, not the plateau's 370, because a new project takes its
        // size from these defaults.
        EXPECT_EQ(settings.value(QLatin1String(keys::kMachineWidth)).toDouble(), 420) << c.what;
    }
    EXPECT_EQ(page->language(), AppLanguage::english);
    EXPECT_EQ(page->settingsFlow().keyboardShortcuts().keyFor(C::trim), "t");

    // Choosing the model again on the Machine tab still applies its work
    // area to the plateau, as one undo step.
    whenSettingsPageOpens([](GeneralSettingsPage& settingsPage) {
        // The profile is K31 already, yet clicking its button counts as a choice: the plateau goes
        // from 370 x 220 back to 420 x 650.
        settingsPage.machineButton(MachineProfile::k31)->click();
        settingsPage.applyButtons()[1]->click();
    });
    openSettings();
    EXPECT_EQ(controller().workAreaMm(), QSizeF(420, 650));
    EXPECT_EQ(page->history().undoSnapshots().size(), undoSteps + 1);
}

TEST_F(SettingsFlowFixture, WorkAreaTypedInTheInspectorDetectsTheModel) {
    // The model is found by exact size: 830 x 1230 is the K31XL, and one millimetre more in width
    // makes the profile custom.
    page->settingsFlow().updateWorkAreaFromInspector(QSizeF(830, 1230));
    EXPECT_EQ(controller().document.machineProfile, MachineProfile::k31xl);
    page->settingsFlow().updateWorkAreaFromInspector(QSizeF(831, 1230));
    EXPECT_EQ(controller().document.machineProfile, MachineProfile::custom);
    EXPECT_EQ(controller().workAreaMm(), QSizeF(831, 1230));
    // The machine defaults stay as they were.
    EXPECT_EQ(page->settingsFlow().values().machineProfile, MachineProfile::k31);
}

}  // namespace
}  // namespace quarv

namespace quarv {
namespace {

TEST_F(SettingsFlowFixture, NewProjectTakesTheMachineDefaults) {
    settings.setValue(QLatin1String(preference_keys::kMachineProfile), QStringLiteral("k31xl"));
    settings.setValue(QLatin1String(preference_keys::kMachineWidth), 830);
    settings.setValue(QLatin1String(preference_keys::kMachineHeight), 1230);
    restart();
    // 300 x 300 matches no model, so the document differs from the defaults and the new project
    // has something to bring back.
    page->settingsFlow().updateWorkAreaFromInspector(QSizeF(300, 300));
    EXPECT_EQ(controller().document.machineProfile, MachineProfile::custom);
    // Clears the unsaved state left by the size change, so that newProject() has no unsaved work
    // to ask about.
    page->history().markSaved();
    page->projectFlows().newProject();
    EXPECT_EQ(controller().document.machineProfile, MachineProfile::k31xl);
    EXPECT_EQ(controller().workAreaMm(), QSizeF(830, 1230));
}

}  // namespace
}  // namespace quarv
