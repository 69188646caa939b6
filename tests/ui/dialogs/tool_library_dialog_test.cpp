/*
 * Runs the tool table dialog against a library kept in the fixture. The dialog reads and writes
 * tools only through hooks, so a click on a cell travels from the dialog to a hook, into the
 * fixture's fields, and back into the table. Questions to the user are hooks as well, answered
 * from values that a test sets before the click. Table rows are sorted while the library keeps its
 * own order, so a row number and a library index seldom mean the same tool.
 */
#include "ui/dialogs/tool_library_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace quarv {
namespace {

using Column = ToolLibraryDialog::Column;

// Fields not set here keep the defaults of ToolPreset, and the tests count on them: diameter 6,
// 12000 rpm, overlap 30, pass depth 1 and feed 800. The numbers in the names have no bearing on
// these.
ToolPreset preset(const char* id, const char* name, ToolType kind) {
    ToolPreset p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    p.kind = kind;
    if (kind == ToolType::laser) {
        p.spindleRpm = 0;
        p.plungeRateMmMin = 0;
        p.laserPowerPercent = 40;
    }
    return p;
}

// A library held here, changed through the hooks as the page would.
struct ToolLibraryDialogTest : ::testing::Test {
    // Deliberately unsorted. Table rows 0 to 3 show b, a, l, v, which are library entries 1, 3, 2,
    // 0.
    std::vector<ToolPreset> library{
        preset("v", "V 60", ToolType::vBit),
        preset("b", "fraise 3", ToolType::milling),
        preset("l", "Diode", ToolType::laser),
        preset("a", "Fraise 6", ToolType::milling),
    };
    std::optional<QString> defaultId;
    // The answer the next number question gets; empty stands for a cancelled question. It stays in
    // force until a test changes it.
    std::optional<double> nextNumber;
    std::optional<QString> nextName;
    // One entry for each number question, so a test can also tell that a click asked nothing.
    std::vector<ToolNumberSpec> askedNumbers;
    bool confirmDelete = true;

    // The hooks capture the fixture, so a dialog must not outlive it. The tests keep theirs as
    // locals, which are gone before the fixture is.
    ToolLibraryDialogHooks hooks() {
        ToolLibraryDialogHooks h;
        h.library = [this] { return library; };
        h.defaultPresetId = [this] { return defaultId; };
        // Matches by id and overwrites in place, so an edited tool keeps its library index; an
        // unknown id is appended.
        h.savePreset = [this](const ToolPreset& p) {
            for (ToolPreset& entry : library) {
                if (entry.id == p.id) {
                    entry = p;
                    return;
                }
            }
            library.push_back(p);
        };
        h.removePreset = [this](const QString& id) {
            std::erase_if(library, [&](const ToolPreset& p) { return p.id == id; });
            // The default must not go on naming a tool that has been removed.
            if (defaultId == id) {
                defaultId.reset();
            }
        };
        h.setDefaultPresetId = [this](const std::optional<QString>& id) { defaultId = id; };
        h.newPresetId = [] { return QStringLiteral("tool_new"); };
        h.askNumber = [this](const ToolNumberSpec& spec, double) {
            askedNumbers.push_back(spec);
            return nextNumber;
        };
        h.askName = [this](const QString&) { return nextName; };
        h.confirmDelete = [this](const QString&) { return confirmDelete; };
        return h;
    }

    static std::vector<QString> names(const ToolLibraryDialog& dialog) {
        std::vector<QString> result;
        for (const ToolPreset& p : dialog.rows()) {
            result.push_back(p.name);
        }
        return result;
    }
};

TEST_F(ToolLibraryDialogTest, RowsSortByKindThenNameAndShowTheCells) {
    ToolLibraryDialog dialog(hooks());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tableau d'outils"));
    // Kinds come as milling, laser, V bit, and names sort within a kind without regard to case: by
    // character code, "Fraise 6" would come before "fraise 3".
    EXPECT_EQ(names(dialog), (std::vector<QString>{"fraise 3", "Fraise 6", "Diode", "V 60"}));
    QTableWidget* table = dialog.table();
    EXPECT_EQ(table->horizontalHeaderItem(Column::speedColumn)->text(),
              QStringLiteral("RPM / Puiss. (%)"));
    EXPECT_EQ(table->item(0, Column::typeColumn)->text(), QStringLiteral("USINAGE"));
    EXPECT_EQ(table->item(2, Column::typeColumn)->text(), QStringLiteral("LASER"));
    // A V bit shares the label USINAGE with milling tools although it sorts apart from them, after
    // the laser.
    EXPECT_EQ(table->item(3, Column::typeColumn)->text(), QStringLiteral("USINAGE"));
    EXPECT_EQ(table->item(0, Column::diameterColumn)->text(), QStringLiteral("6.00"));
    EXPECT_EQ(table->item(0, Column::speedColumn)->text(), QStringLiteral("12000"));
    EXPECT_EQ(table->item(2, Column::speedColumn)->text(), QStringLiteral("40"));
    EXPECT_EQ(table->item(2, Column::plungeColumn)->text(), QStringLiteral("-"));
    EXPECT_EQ(table->item(0, Column::overlapColumn)->text(), QStringLiteral("30.0"));
    EXPECT_EQ(table->item(0, Column::passDepthColumn)->text(), QStringLiteral("1.00"));
    EXPECT_EQ(table->item(0, Column::defaultColumn)->toolTip(),
              QStringLiteral("Utiliser par defaut"));
    EXPECT_EQ(dialog.defaultLabel()->text(), QStringLiteral("Outil par defaut: aucun"));
    EXPECT_FALSE(dialog.clearDefaultButton()->isEnabled());
}

TEST_F(ToolLibraryDialogTest, EmptyLibraryShowsAnEmptyTable) {
    library.clear();
    ToolLibraryDialog dialog(hooks());
    EXPECT_EQ(dialog.table()->rowCount(), 0);
    EXPECT_EQ(dialog.defaultLabel()->text(), QStringLiteral("Outil par defaut: aucun"));
    EXPECT_FALSE(dialog.clearDefaultButton()->isEnabled());
}

TEST_F(ToolLibraryDialogTest, StarChoosesAndClearsTheDefault) {
    ToolLibraryDialog dialog(hooks());
    // Row 1 is the tool with id "a". The star is a toggle: the first click makes it the default, a
    // second one on the same row takes that away.
    dialog.clickCell(1, Column::defaultColumn);
    EXPECT_EQ(defaultId, QStringLiteral("a"));
    EXPECT_EQ(dialog.defaultLabel()->text(), QStringLiteral("Outil par defaut: Fraise 6"));
    EXPECT_TRUE(dialog.clearDefaultButton()->isEnabled());
    EXPECT_EQ(dialog.table()->item(1, Column::defaultColumn)->toolTip(),
              QStringLiteral("Retirer comme outil par defaut"));
    dialog.clickCell(1, Column::defaultColumn);
    EXPECT_EQ(defaultId, std::nullopt);

    dialog.clickCell(0, Column::defaultColumn);
    dialog.clearDefaultButton()->click();
    EXPECT_EQ(defaultId, std::nullopt);
    EXPECT_EQ(dialog.defaultLabel()->text(), QStringLiteral("Outil par defaut: aucun"));
}

TEST_F(ToolLibraryDialogTest, CellValuesReplaceOneValueOfThePreset) {
    ToolLibraryDialog dialog(hooks());
    nextNumber = 1.5;
    dialog.clickCell(0, Column::passDepthColumn);
    // Row 0 shows library[1]. The diameter is checked too, since the whole preset is saved back
    // and its other values must survive.
    EXPECT_EQ(library[1].passDepthMm, 1.5);
    EXPECT_EQ(library[1].diameterMm, 6);

    nextNumber = 100;
    // The speed column holds two values: on a laser row it asks for the power and leaves the
    // spindle speed at 0.
    dialog.clickCell(2, Column::speedColumn);
    EXPECT_EQ(askedNumbers.back().title, QStringLiteral("Puissance laser"));
    EXPECT_EQ(library[2].laserPowerPercent, 100);
    EXPECT_EQ(library[2].spindleRpm, 0);

    // Plunge rate on a laser row and the type column cannot be edited, so neither click may raise
    // a question.
    const std::size_t asked = askedNumbers.size();
    dialog.clickCell(2, Column::plungeColumn);
    dialog.clickCell(2, Column::typeColumn);
    EXPECT_EQ(askedNumbers.size(), asked);

    // A cancelled question leaves the feed at its default of 800.
    nextNumber.reset();
    dialog.clickCell(0, Column::feedColumn);
    EXPECT_EQ(library[1].feedRateMmMin, 800);
}

TEST_F(ToolLibraryDialogTest, RenamedPresetMovesInTheTableButNotInTheLibrary) {
    ToolLibraryDialog dialog(hooks());
    nextName = QStringLiteral("Diode");  // names need not be unique
    // Named "Diode", the tool still sorts first among the milling tools, so the second click on
    // row 0 reaches it again. As "Z fraise" it then falls behind "Fraise 6".
    dialog.clickCell(0, Column::nameColumn);
    nextName = QStringLiteral("Z fraise");
    dialog.clickCell(0, Column::nameColumn);
    EXPECT_EQ(names(dialog), (std::vector<QString>{"Fraise 6", "Z fraise", "Diode", "V 60"}));
    EXPECT_EQ(library[1].name, QStringLiteral("Z fraise"));
    EXPECT_EQ(library[1].id, QStringLiteral("b"));
}

TEST_F(ToolLibraryDialogTest, DeletingTheDefaultAfterConfirmationClearsTheDefaultBox) {
    defaultId = QStringLiteral("l");
    ToolLibraryDialog dialog(hooks());
    EXPECT_EQ(dialog.defaultLabel()->text(), QStringLiteral("Outil par defaut: Diode"));
    confirmDelete = false;
    // Row 2 is the laser, the current default. The first call is declined and must leave all four
    // tools in place.
    dialog.deleteRow(2);
    EXPECT_EQ(library.size(), 4u);
    confirmDelete = true;
    dialog.deleteRow(2);
    EXPECT_EQ(library.size(), 3u);
    // The remove hook has cleared defaultId, and the label has to follow without the dialog being
    // reopened.
    EXPECT_EQ(dialog.defaultLabel()->text(), QStringLiteral("Outil par defaut: aucun"));
}

}  // namespace
}  // namespace quarv
