// The bound on the whole document, met through the page's own roads: a
// document at the bound saves and opens again with every shape, and a road
// that would pass it is refused by name with the document as it was.
#include <gtest/gtest.h>

#include <QFile>
#include <QToolButton>

#include "document/document.h"
#include "document/document_limits.h"
#include "document/qt_print.h"
#include "document/shape_json.h"
#include "document/undo_history.h"
#include "page/contour_bank_flow.h"
#include "page/contour_commands.h"
#include "page/page_fixture.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

// A DXF of `count` short lines, numbered by place.
QByteArray dxfOfLines(std::size_t count) {
    QByteArray text = "0\nSECTION\n2\nENTITIES\n";
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i % 300) * 1.3;
        const double y = static_cast<double>(i / 300) * 1.3;
        text += "0\nLINE\n8\n0\n10\n" + QByteArray::number(x) + "\n20\n" + QByteArray::number(y) +
                "\n11\n" + QByteArray::number(x + 1) + "\n21\n" + QByteArray::number(y + 0.5) +
                "\n";
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

struct DocumentLimitsRoad : ShownPageFixture {
    QString drawing(const QString& name, const QByteArray& text) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    void click(const char* command) {
        QToolButton* button = page->commandButton(command);
        ASSERT_TRUE(button && button->isEnabled()) << command;
        button->click();
    }
    void importLines(std::size_t count) {
        files.answers = {drawing(QStringLiteral("lines_%1.dxf").arg(count), dxfOfLines(count))};
        click("import.drawing");
    }
    // The bar emptied, so that the next message shows at once.
    void quiet() {
        SnackBar* bar = page->snackBar();
        bar->closeMessage(bar->showOnlyMessage(QString(), 60000));
    }
    QString said() const { return page->snackBar()->currentMessage(); }
    std::vector<QString> ids() const {
        std::vector<QString> all;
        for (const ShapePtr& shape : page->controller().allShapes()) {
            all.push_back(shape->id());
        }
        return all;
    }
};

// Imports on three plateaus bring the document to its bound; one more line
// is refused by name and changes nothing; saved and opened again, every
// shape is there.
TEST_F(DocumentLimitsRoad, DocumentAtTheBoundSavesAndOpensAgainAndMoreIsRefused) {
    EditorController& c = page->controller();
    const std::size_t perPlateau = document_limits::kMaxShapes / 4;
    importLines(2 * perPlateau);
    c.addPlateau(QSizeF(420, 650), std::nullopt, 18);
    importLines(perPlateau);
    c.addPlateau(QSizeF(420, 650), std::nullopt, 18);
    importLines(perPlateau);
    ASSERT_EQ(c.allShapes().size(), document_limits::kMaxShapes);
    const std::vector<QString> atBound = ids();
    const std::size_t steps = page->history().undoSnapshots().size();

    quiet();
    importLines(1);
    EXPECT_EQ(said(), QStringLiteral("Import echoue: Document trop grand : 100 001 formes, au plus "
                                     "100 000. Rien n'a ete ajoute."));
    EXPECT_EQ(ids(), atBound);
    EXPECT_EQ(page->history().undoSnapshots().size(), steps);

    const QString path = dir.filePath(QStringLiteral("full.quarv"));
    files.answers = {path};
    quiet();
    click("project.save");
    ASSERT_EQ(said(), QStringLiteral("Project saved: ") + path);
    page->projectFlows().newProject();
    ASSERT_TRUE(c.allShapes().empty());
    files.answers = {path};
    quiet();
    click("project.open");
    ASSERT_EQ(said(), QStringLiteral("Project loaded: full.quarv"));
    EXPECT_EQ(c.document.foamPlateaus.size(), 3u);
    EXPECT_EQ(ids(), atBound);
}

// Each road that adds shapes asks first: beyond the bound it says why and
// leaves the document as it was; within it the shapes come in.
TEST_F(DocumentLimitsRoad, RoadsThatWouldPassTheBoundAreRefusedByName) {
    EditorController& c = page->controller();
    ShapeList& shapes = c.shapes();
    for (std::size_t i = 0; i + 1 < document_limits::kMaxShapes; ++i) {
        shapes.push_back(
            std::make_shared<CircleItem>(QStringLiteral("circle_f%1").arg(i), QPointF(10, 10), 2));
    }
    c.refresh();
    const QString refused = QStringLiteral(
        "Document trop grand : 100 001 formes, au plus 100 000. Rien n'a ete ajoute.");

    // Two pasted copies are one too many; one fits.
    c.setSelection({shapes[0], shapes[1]});
    page->copySelectedShapes();
    quiet();
    page->pasteCopiedShapes();
    EXPECT_EQ(said(), refused);
    EXPECT_EQ(c.allShapes().size(), document_limits::kMaxShapes - 1);
    quiet();
    importLines(2);
    EXPECT_EQ(said(), QStringLiteral("Import echoue: ") + refused);
    EXPECT_EQ(c.allShapes().size(), document_limits::kMaxShapes - 1);

    page->addRect();
    EXPECT_EQ(c.allShapes().size(), document_limits::kMaxShapes);
    quiet();
    page->addRect();
    EXPECT_EQ(said(), refused);
    EXPECT_EQ(c.allShapes().size(), document_limits::kMaxShapes);

    // An offset of the last shape would be one more.
    c.select(shapes.back());
    quiet();
    page->contourCommands().createContourOffset(2);
    EXPECT_EQ(said(), refused);
    EXPECT_EQ(c.allShapes().size(), document_limits::kMaxShapes);

    // The camera's contours are refused in the capture itself, and by the
    // import should they come.
    contour_capture::ContourDetectionImportResult capture;
    capture.shapes.push_back(PathItem::fromWorldPoints(
        QStringLiteral("scan"), {QPointF(0, 0), QPointF(5, 0), QPointF(5, 5)}, true));
    EXPECT_EQ(page->drawingImport().cameraImportRefusal(capture), std::optional(refused));
    quiet();
    page->drawingImport().addCameraImport(capture);
    EXPECT_EQ(said(), refused);
    EXPECT_EQ(c.allShapes().size(), document_limits::kMaxShapes);

    // The save writes nothing the opening would refuse.
    shapes.push_back(std::make_shared<CircleItem>(QStringLiteral("over"), QPointF(10, 10), 2));
    const QString path = dir.filePath(QStringLiteral("over.quarv"));
    files.answers = {path};
    quiet();
    click("project.save");
    EXPECT_EQ(said(), QStringLiteral("Projet non enregistre : Document trop grand : 100 001 "
                                     "formes, au plus 100 000."));
    EXPECT_FALSE(QFile::exists(path));
}

// The contour tools and the bank ask too: a trim into more pieces or an entry
// of more shapes than the room left, and a join into a path of more points,
// are refused by name, with the document and its history as they were.
TEST_F(DocumentLimitsRoad, TrimJoinAndBankInsertionAreRefusedAtTheBound) {
    EditorController& c = page->controller();
    ShapeList& shapes = c.shapes();
    for (std::size_t i = 0; i + 3 < document_limits::kMaxShapes; ++i) {
        shapes.push_back(
            std::make_shared<CircleItem>(QStringLiteral("circle_f%1").arg(i), QPointF(10, 10), 2));
    }
    // A line crossed twice, which a trim cuts in three.
    const ShapePtr target =
        LineItem::fromWorldPoints(QStringLiteral("target"), QPointF(0, 50), QPointF(60, 50));
    const ShapePtr first =
        LineItem::fromWorldPoints(QStringLiteral("first"), QPointF(20, 40), QPointF(20, 60));
    const ShapePtr second =
        LineItem::fromWorldPoints(QStringLiteral("second"), QPointF(40, 40), QPointF(40, 60));
    shapes.insert(shapes.end(), {target, first, second});
    c.refresh();
    ASSERT_EQ(c.allShapes().size(), document_limits::kMaxShapes);
    const std::vector<QString> atBound = ids();
    const std::size_t steps = page->history().undoSnapshots().size();
    const auto unchanged = [&] {
        EXPECT_EQ(ids(), atBound);
        EXPECT_EQ(page->history().undoSnapshots().size(), steps);
    };

    c.setSelection({first, second, target});
    quiet();
    page->contourCommands().trimActiveSelectionAtIntersections();
    EXPECT_EQ(said(), QStringLiteral("Document trop grand : 100 002 formes, au plus 100 000. Rien "
                                     "n'a ete ajoute."));
    unchanged();

    ContourBankEntry entry;
    entry.id = QStringLiteral("bank_1_1");
    entry.name = QStringLiteral("Gabarit");
    entry.shapes = {serializeShape(RectItem(QStringLiteral("a"), QPointF(0, 0), 20, 10, 0))};
    quiet();
    page->contourBank().insertContourBankEntryAtCenter(entry);
    EXPECT_EQ(said(), QStringLiteral("Document trop grand : 100 001 formes, au plus 100 000. Rien "
                                     "n'a ete ajoute."));
    unchanged();

    // Two lines that meet, joined into a path of three points, where the
    // document's paths hold all but two of the points it may.
    shapes.erase(shapes.begin(), shapes.begin() + 2);
    std::vector<QPointF> points(document_limits::kMaxPoints - 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = QPointF(static_cast<double>(i % 1000) * 0.1, static_cast<double>(i / 1000));
    }
    shapes.push_back(PathItem::fromWorldPoints(QStringLiteral("many"), points, false));
    const ShapePtr meeting =
        LineItem::fromWorldPoints(QStringLiteral("meeting"), QPointF(60, 50), QPointF(60, 80));
    shapes.push_back(meeting);
    c.refresh();
    const std::vector<QString> full = ids();
    const std::size_t fullSteps = page->history().undoSnapshots().size();
    c.setSelection({meeting, target});
    quiet();
    page->contourCommands().joinSelectedEntitiesIntoContour();
    EXPECT_EQ(said(), QStringLiteral("Document trop grand : 2 000 001 points, au plus 2 000 000. "
                                     "Rien n'a ete ajoute."));
    EXPECT_EQ(ids(), full);
    EXPECT_EQ(page->history().undoSnapshots().size(), fullSteps);
}

// The points of the paths count over the whole document too.
TEST(DocumentLimitsTest, PointsAndShapesAreCountedOverEveryPlateau) {
    Document document;
    document.foamPlateaus = {
        std::make_shared<FoamPlateau>(QStringLiteral("p1"), QStringLiteral("P1"), QSizeF(100, 100),
                                      10, std::nullopt),
        std::make_shared<FoamPlateau>(QStringLiteral("p2"), QStringLiteral("P2"), QSizeF(100, 100),
                                      10, std::nullopt)};
    std::vector<QPointF> points(document_limits::kMaxPoints / 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = QPointF(static_cast<double>(i % 1000) * 0.01, static_cast<double>(i / 1000));
    }
    for (const PlateauPtr& plateau : document.foamPlateaus) {
        plateau->shapes.push_back(PathItem::fromWorldPoints(plateau->id, points, false));
    }
    EXPECT_EQ(sizeOfDocument(document), (DocumentSize{2, document_limits::kMaxPoints}));
    EXPECT_EQ(documentRoomRefusal(document, {}), std::nullopt);
    const ShapeList twoPoints{
        PathItem::fromWorldPoints(QStringLiteral("more"), {QPointF(0, 0), QPointF(1, 1)}, false)};
    const auto english = [](const QString&, const QString& en) { return en; };
    EXPECT_EQ(documentRoomRefusal(document, twoPoints, {}, english),
              QStringLiteral("Document too large: 2 000 002 points, at most 2 000 000. Nothing "
                             "was added."));
    // Taken out as much as comes in, it fits.
    EXPECT_EQ(documentRoomRefusal(document, twoPoints, {document.foamPlateaus[0]->shapes[0]}),
              std::nullopt);
}

}  // namespace
}  // namespace quarv
