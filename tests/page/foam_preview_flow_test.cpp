// The tool column's and the corner controls' 3D foam button: the foam
// preview of the plateaus, or the toolpath viewer for V-carve work.
#include "page/foam_preview_flow.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "page/editor_page.h"
#include "page/fake_dialogs.h"
#include "shapes/rect_item.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

const QString kSingleVCarveMessage = QStringLiteral(
    "Gravure en V : affichage des trajectoires 3D à profondeur variable. Le rendu mousse à fond "
    "plat ne représente pas cette opération.");
const QString kGlobalVCarveMessage = QStringLiteral(
    "Le rendu mousse global ne représente pas la gravure en V. Sélectionnez le plateau concerné "
    "pour afficher ses trajectoires 3D.");

// Builds an EditorPage over temporary settings and fake dialogs that record what would have been
// opened. The page holds pointers to settings and dialogs, so it is declared after them and
// destroyed before them.
struct FoamPreviewFixture : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    testing::FakeFlowDialogs dialogs;
    std::unique_ptr<EditorPage> page;
    const std::vector<PlateauList>& previewsShown = dialogs.foamPreviewsShown;
    PlateauPtr carved;

    // Three plateaus; the second holds a V-carve shape, machining on.
    void SetUp() override {
        page = std::make_unique<EditorPage>(nullptr, &settings, nullptr, &dialogs);
        EditorController& c = page->controller();
        c.addPlateau(QSizeF(300, 200), std::nullopt, 20);
        c.addPlateau(QSizeF(300, 200), std::nullopt, 20);
        // Two plateaus were added and three are expected, since a new page already starts with
        // one.
        ASSERT_EQ(c.document.foamPlateaus.size(), 3u);
        carved = c.document.foamPlateaus[1];
        auto shape = std::make_shared<RectItem>("rect_v", QPointF(50, 50), 40, 20);
        shape->machining.toolType = ToolType::vBit;
        shape->machining.area = CutArea::vCarve;
        carved->shapes.push_back(shape);
        // Starting on the first plateau makes a later switch to the carved one visible, and
        // equally the absence of a switch.
        c.activatePlateau(c.document.foamPlateaus[0]);
    }

    QString snack() const { return page->snackBar()->currentMessage(); }
};

TEST_F(FoamPreviewFixture, ToolColumnButtonShowsEveryPlateauWithoutVCarveWork) {
    carved->shapes.front()->isMachiningEnabled = false;  // switched off: no V-carve work
    QToolButton* button = page->commandButton("foam.view3d");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(previewsShown.size(), 1u);
    // Compares shared pointers, so the preview must receive the document's own plateaus, in
    // document order.
    EXPECT_EQ(previewsShown.front(), page->controller().document.foamPlateaus);
    EXPECT_TRUE(dialogs.viewersShown.empty());
}

TEST_F(FoamPreviewFixture, VCarveOnSeveralPlateausOpensNothing) {
    // Without an argument the request covers all plateaus. The carved shape on the second one is
    // enough to refuse it, and the active plateau must stay the first.
    page->foamPreview().openFoam3dSimulation();
    EXPECT_TRUE(previewsShown.empty());
    EXPECT_TRUE(dialogs.viewersShown.empty());
    EXPECT_EQ(snack(), kGlobalVCarveMessage);
    EXPECT_EQ(page->controller().activePlateau(), page->controller().document.foamPlateaus[0]);
}

TEST_F(FoamPreviewFixture, VCarveOnOnePlateauActivatesItAndOpensTheToolpathViewer) {
    page->foamPreview().openFoam3dSimulation(carved);
    EXPECT_TRUE(previewsShown.empty());
    // The first plateau was active before the call, so this shows that the flow made the switch
    // itself.
    EXPECT_EQ(page->controller().activePlateau(), carved);
    EXPECT_EQ(snack(), kSingleVCarveMessage);
    ASSERT_EQ(dialogs.viewersShown.size(), 1u);
    EXPECT_EQ(dialogs.viewersShown.front().shapes, carved->shapes);
}

// The second plateau still holds its V-carve shape, but only the requested plateau counts, so the
// foam preview opens.
TEST_F(FoamPreviewFixture, OnePlateauWithoutVCarveShowsThatPlateauAlone) {
    const PlateauPtr first = page->controller().document.foamPlateaus[0];
    page->foamPreview().openFoam3dSimulation(first);
    ASSERT_EQ(previewsShown.size(), 1u);
    EXPECT_EQ(previewsShown.front(), PlateauList{first});
}

TEST_F(FoamPreviewFixture, NothingWithoutAnActivePlateau) {
    page->controller().view.activePlateauId.reset();
    // Emptying the carved plateau rules out the V-carve refusal, which would also open nothing;
    // the result then comes from the missing active plateau alone.
    carved->shapes.clear();
    page->foamPreview().openFoam3dSimulation();
    EXPECT_TRUE(previewsShown.empty());
    EXPECT_TRUE(dialogs.viewersShown.empty());
}

}  // namespace
}  // namespace quarv
