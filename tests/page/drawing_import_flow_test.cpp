/*
 * Drives drawing and camera imports through a real document, controller and undo history, with
 * fake dialogs handing over the chosen paths and a string list catching the messages. A test
 * writes a small drawing to a temporary folder, imports it, then checks the shapes, the messages
 * and the number of notifications. Undo steps hang on those notifications, since the fixture's
 * listener records history from inside them. A refused file must therefore leave the notification
 * count at zero, while an accepted one gives a single notification and one step.
 */
#include "page/drawing_import_flow.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "document/editor_controller.h"
#include "document/project_fixture.h"
#include "document/qt_print.h"
#include "document/undo_history.h"
#include "page/fake_dialogs.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "shapes/shape_limits.h"
#include "support/fifo_watch.h"

namespace quarv {
namespace {

using testing::FakeFileDialogs;
using testing::FifoWatch;

// Group code 70 with value 1 closes the polyline, so its four vertices (0,0), (100,0), (100,50)
// and (0,50) make a rectangle without repeating the first one. The import is expected to turn it
// into a RectItem, not a path.
const char* const kRectangleDxf =
    "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n4\n70\n1\n10\n0\n20\n0\n10\n100\n20\n0\n"
    "10\n100\n20\n50\n10\n0\n20\n50\n0\nENDSEC\n0\nEOF\n";
// Spans 10 to 30 on both axes, well away from the view's centre, so a drawing moved by mistake
// shows in its bounds.
const char* const kRectangleSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect x=\"10\" y=\"10\" width=\"20\" "
    "height=\"20\"/></svg>";

// The page's wiring: the history records a step after every notification.
class DrawingImportFlowTest : public ::testing::Test {
  protected:
    // The flow keeps callbacks into this fixture, and some of them use members declared after it.
    // They may run only once construction is over, which holds as long as the imports start from
    // the test bodies.
    DrawingImportFlowTest()
        : history([this] { return doc.snapshot(); },
                  [this](const Json& snapshot) { doc.reader.loadProjectFromMap(snapshot); }),
          flow(PageContext{doc.controller,
                           history,
                           doc.tools,
                           doc.settings,
                           files,
                           questions,
                           [this](const QString& french, const QString& english) {
                               return inFrench ? french : english;
                           },
                           [this](const QString& text) { snacks << text; },
                           {}},
               {[] { return QPointF(200, 300); }, {}}) {
        // The history is recorded here and nowhere else in the fixture, so a change made without a
        // notification leaves no undo step. Pushing a shape straight into the list, as some tests
        // do, is such a silent change.
        doc.controller.addListener([this] {
            ++notifications;
            history.recordHistoryChangeIfNeeded();
        });
        // Comes after the document is ready, so that the undo steps counted by the tests are those
        // of the import alone.
        history.resetHistory();
    }

    // The file is closed, and its bytes flushed, when the local QFile goes out of scope, so the
    // import that follows reads it complete. A second write under the same name replaces the
    // first.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = tmp.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Replaces the queued answers instead of adding to them, so an answer left unused by a dialog
    // that never opened can't leak into the next import.
    void importFile(const QString& path) {
        files.answers = {path};
        flow.importFromFile();
    }

    // Members are built in the order of declaration: the document, history, dialogs and questions
    // must stay above the flow, which is given them in its constructor.
    QTemporaryDir tmp;
    testing::DocumentFixture doc;
    UndoHistory history;
    FakeFileDialogs files;
    testing::FakeFlowDialogs questions;
    DrawingImportFlow flow;
    QStringList snacks;
    bool inFrench = false;
    int notifications = 0;
};

TEST_F(DrawingImportFlowTest, DxfLandsCentredUnderTheViewInOneUndoStep) {
    importFile(write("plan.dxf", kRectangleDxf));
    ASSERT_EQ(files.openRequests.size(), 1u);
    ASSERT_EQ(files.openRequests[0].size(), 1u);
    EXPECT_EQ(files.openRequests[0][0].label, "DXF/SVG");
    EXPECT_EQ(files.openRequests[0][0].extensions, (QStringList{"dxf", "svg"}));
    ASSERT_EQ(doc.controller.shapes().size(), 1u);
    const auto rect = std::dynamic_pointer_cast<RectItem>(doc.controller.shapes()[0]);
    ASSERT_TRUE(rect);
    // A RectItem's position is its centre. The drawing's own centre is (50, 25), so landing on the
    // view's centre (200, 300) means a shift of (150, 275).
    EXPECT_EQ(rect->position, QPointF(200, 300));
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(history.undoSnapshots().size(), 1u);
    history.undo();
    EXPECT_TRUE(doc.controller.shapes().empty());
}

TEST_F(DrawingImportFlowTest, SvgKeepsItsPlace) {
    importFile(write("drawing.SVG", kRectangleSvg));
    ASSERT_EQ(doc.controller.shapes().size(), 1u);
    const QRectF bounds = doc.controller.shapes()[0]->worldBounds();
    // Centred like a DXF, the 20 by 20 square would have its left edge at 190 and its bottom at
    // 310; 10 and 30 are the file's own values.
    EXPECT_NEAR(bounds.left(), 10, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 30, 1e-9);
}

// An .svg name wins in any case, even over DXF text. Under another name the text must start with
// the svg tag once its blanks are passed: an XML prologue in front of it is not enough, and empty
// text is not an SVG.
TEST_F(DrawingImportFlowTest, KindFollowsNameThenText) {
    EXPECT_TRUE(DrawingImportFlow::isSvgDrawing("a/drawing.SVG", "0\nSECTION"));
    EXPECT_TRUE(DrawingImportFlow::isSvgDrawing("drawing.dxf", "  \n<svg>"));
    EXPECT_FALSE(DrawingImportFlow::isSvgDrawing("drawing.txt", "<?xml?><svg>"));
    EXPECT_FALSE(DrawingImportFlow::isSvgDrawing("drawing", ""));
}

// A drawing is told by its first characters after its blanks, read from its
// bytes without its whole text: blanks of any kind, as many as there are.
TEST_F(DrawingImportFlowTest, StartAfterBlanksIsReadFromTheBytes) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString start;
    };
    // After 62 spaces the three bytes of U+3000 sit at offsets 62 to 64, so a piece that ends
    // inside them holds only part of the character, which must be carried over to be known as a
    // blank. The byte 0xFF can't occur in UTF-8: it decodes to the replacement character, which is
    // no blank and ends the skipping.
    const Case cases[] = {
        {"nothing", "", ""},
        {"blanks only", QByteArray(200, ' ') + "\t\r\n", ""},
        {"ASCII blanks", " \t\r\n<svg>", "<svg>"},
        {"blanks over several pieces", QByteArray(1000, '\n') + "<svg/>", "<svg/>"},
        // U+3000 and U+00A0, the first cut by the first piece's end.
        {"wide blanks", QByteArray(62, ' ') + "\xe3\x80\x80\xc2\xa0<svg", "<svg"},
        {"a malformed byte", " \xff<svg", QString(QChar::ReplacementCharacter) + "<svg"},
    };
    for (const Case& c : cases) {
        // One character more than expected is compared, so that leftover text fails too. For an
        // empty start this asks for left(1) to be empty, where left(0) would match anything.
        EXPECT_EQ(drawingTextAfterBlanks(c.bytes).left(c.start.size() + 1), c.start) << c.name;
    }
    // The same rule through the whole import: the name says DXF, yet the text after the blanks
    // makes it an SVG.
    importFile(write("drawing.dxf", "\n\t " + QByteArray(kRectangleSvg)));
    EXPECT_EQ(doc.controller.shapes().size(), 1u);
    EXPECT_TRUE(snacks.isEmpty());
}

// The empty-import message is the same in both languages, hence French here with inFrench false.
// The skipped kinds follow as a message of their own, which tells the user why nothing came in.
TEST_F(DrawingImportFlowTest, EmptyDrawingSaysSoAndStillNotifies) {
    importFile(write("empty.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n0\nENDSEC\n0\nEOF\n"));
    EXPECT_TRUE(doc.controller.shapes().empty());
    EXPECT_EQ(snacks, (QStringList{"Import vide: aucun contour detecte.", "1 POINT skipped"}));
    EXPECT_EQ(notifications, 1);
}

TEST_F(DrawingImportFlowTest, FailureAddsNothing) {
    // Pushed without a notification, so the count of zero at the end speaks for the failed imports
    // alone. The circle also shows that a failure leaves earlier shapes in place.
    doc.controller.shapes().push_back(std::make_shared<CircleItem>("c", QPointF(1, 1), 1));
    // The first rectangle is fine; the broken path data comes after it.
    importFile(write("broken.svg",
                     "<svg><rect width=\"5\" height=\"5\"/><path d=\"M 0 0 L 5 x\"/></svg>"));
    importFile(write("norootsvg.svg", "<html><body/></html>"));
    importFile(tmp.filePath("missing.dxf"));
    EXPECT_EQ(doc.controller.shapes().size(), 1u);
    ASSERT_EQ(snacks.size(), 3);
    EXPECT_TRUE(snacks[0].startsWith("Import failed: Invalid SVG path data"))
        << snacks[0].toStdString();
    EXPECT_EQ(snacks[1], "Import failed: Invalid SVG: missing <svg> root.");
    // Only the prefix is compared, because the rest of the message for a file that can't be opened
    // may differ between systems.
    EXPECT_TRUE(snacks[2].startsWith("Import failed: ")) << snacks[2].toStdString();
    EXPECT_EQ(notifications, 0);
}

// A failed import keeps its one prefix and the reader's own words in
// either language; a drawing of too many tags is refused by name.
TEST_F(DrawingImportFlowTest, FailuresKeepTheirPrefixInFrench) {
    inFrench = true;
    importFile(write("norootsvg.svg", "<html><body/></html>"));
    // The two million g tags reach the limit by themselves, and the svg tag around them takes the
    // count past it.
    importFile(write("tags.svg", "<svg>" + QByteArray("<g/>").repeated(2'000'000) + "</svg>"));
    EXPECT_EQ(snacks, (QStringList{"Import failed: Invalid SVG: missing <svg> root.",
                                   "Import failed: Drawing of more than 2000000 tags, texts and "
                                   "comments."}));
    EXPECT_EQ(notifications, 0);
}

// A pipe would hold the page until someone writes into it, a device like
// /dev/zero would be read until memory runs out: both are refused unopened.
TEST_F(DrawingImportFlowTest, AnythingButARegularFileIsRefusedUnopened) {
    // The watch has to exist before the import and be asked after it, since it tells whether the
    // pipe was touched. The link to /dev/zero has a harmless .svg name, so the check must look at
    // what the link leads to.
    const FifoWatch watch(tmp.filePath("pipe.dxf"));
    ASSERT_TRUE(watch.made());
    ASSERT_TRUE(QFile::link("/dev/zero", tmp.filePath("zero.svg")));
    importFile(tmp.filePath("pipe.dxf"));
    importFile(tmp.filePath("zero.svg"));
    EXPECT_EQ(snacks, (QStringList{"Import failed: Not a regular file",
                                   "Import failed: Not a regular file"}));
    EXPECT_TRUE(doc.controller.shapes().empty());
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(watch.touched());
}

// A DXF saved as "Unicode" by an editor read as garbage and imported
// nothing, saying only that the import was empty: its encoding is named.
TEST_F(DrawingImportFlowTest, SixteenBitTextIsNamedNotReadAsGarbage) {
    const QString dxf = QString::fromLatin1(kRectangleDxf);
    // QString holds its text in the machine's byte order, so these bytes are UTF-16LE on a
    // little-endian host. Each character takes two bytes, hence the doubled size. The file is
    // tried with and without the byte order mark FF FE, and both must get the same refusal.
    const QByteArray little(reinterpret_cast<const char*>(dxf.utf16()), dxf.size() * 2);
    importFile(write("unicode.dxf", "\xFF\xFE" + little));
    importFile(write("nomark.dxf", little));
    const QString refusal =
        QStringLiteral("Import failed: Text in UTF-16LE, which is not read: save it as UTF-8.");
    EXPECT_EQ(snacks, (QStringList{refusal, refusal}));
    EXPECT_TRUE(doc.controller.shapes().empty());
    EXPECT_EQ(notifications, 0);
}

TEST_F(DrawingImportFlowTest, SkippedEntitiesAreReported) {
    // The circle gives a radius and no centre and is still taken; the arc's radius of 1e300 is
    // finite as a double but far out of range, so it alone is counted as skipped.
    importFile(write("mixed.dxf",
                     "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n40\n2\n0\nARC\n40\n1e300\n"
                     "0\nENDSEC\n0\nEOF\n"));
    EXPECT_EQ(doc.controller.shapes().size(), 1u);
    EXPECT_EQ(snacks, QStringList{"1 element(s) skipped: invalid numbers or too many points."});
}

TEST_F(DrawingImportFlowTest, UnsupportedEntitiesAreCountedByKind) {
    // The arc comes last in the file but is reported first, under invalid numbers and not by kind,
    // because ARC is a kind the reader knows. The kinds it doesn't know are summed over the file:
    // the two SPLINE entities are counted together although a circle stands between them.
    const QByteArray mixed =
        "0\nSECTION\n2\nENTITIES\n0\nSPLINE\n0\nCIRCLE\n40\n2\n0\nSPLINE\n0\nHATCH\n"
        "0\nARC\n40\n1e300\n0\nENDSEC\n0\nEOF\n";
    importFile(write("mixed.dxf", mixed));
    EXPECT_EQ(doc.controller.shapes().size(), 1u);
    EXPECT_EQ(snacks, (QStringList{"1 element(s) skipped: invalid numbers or too many points.",
                                   "2 SPLINE, 1 HATCH skipped"}));
    snacks.clear();
    inFrench = true;
    importFile(write("splines.dxf",
                     "0\nSECTION\n2\nENTITIES\n0\nSPLINE\n0\nSPLINE\n0\nENDSEC\n"
                     "0\nEOF\n"));
    // One skipped entity after two, because the French participle agrees in number: "ignorées" for
    // 2, "ignorée" for 1.
    importFile(write("spline.dxf", "0\nSECTION\n2\nENTITIES\n0\nSPLINE\n0\nENDSEC\n0\nEOF\n"));
    EXPECT_EQ(snacks, (QStringList{"Import vide: aucun contour detecte.", "2 SPLINE ignorées",
                                   "Import vide: aucun contour detecte.", "1 SPLINE ignorée"}));
}

TEST_F(DrawingImportFlowTest, CancelAndNoActivePlateauDoNothing) {
    files.answers = {std::nullopt};
    flow.importFromFile();
    EXPECT_EQ(files.openRequests.size(), 1u);
    doc.controller.removePlateau(doc.controller.document.foamPlateaus.front());
    ASSERT_FALSE(doc.controller.canDraw());
    // Removing the plateau may itself notify, so the count starts again before the import under
    // test.
    notifications = 0;
    importFile(write("plan.dxf", kRectangleDxf));
    // Still the one request from the cancelled import: without an active plateau the file dialog
    // isn't even opened.
    EXPECT_EQ(files.openRequests.size(), 1u);
    EXPECT_EQ(notifications, 0);
}

// Camera contours centred on the work area: those that would then reach
// beyond the 10 km bound (a scale typed far too large) are left out and
// named, the contours of one photo sharing their name once with a count;
// with no contour left nothing comes in and no undo step is made.
TEST_F(DrawingImportFlowTest, CameraContoursBeyondTheBoundAreLeftOutAndNamed) {
    // Each contour gets its own id but the same name, which is what lets the message gather
    // several into one entry such as "Contour scan (Size) x3".
    const auto contour = [](double widthMm) -> ShapePtr {
        auto rect = std::make_shared<RectItem>(IdGenerator::next("scan"), QPointF(0, 0), widthMm,
                                               widthMm / 2);
        rect->name = QStringLiteral("Contour scan");
        return rect;
    };
    const auto photoOf = [](QRectF boundsMm) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::gray);
        image.save(&buffer, "JPEG");
        return contour_capture::ContourDetectionWatermark{jpeg, QSizeF(8, 6), boundsMm};
    };
    struct Case {
        const char* name;
        std::vector<double> widthsMm;
        std::optional<QRectF> photoMm;
        std::size_t added;
        const char* message;
    };
    // The bound is 1e7 mm. A contour 3e7 wide reaches 1.5e7 from its centre and is left out, while
    // one of 100 stays. The photo is judged apart from the contours: it may be dropped while both
    // of them come in. In the last case two shapes are added but the message says one contour, as
    // the photo is a shape of its own and is mentioned as the watermark.
    const Case cases[] = {
        {"all three too wide",
         {6.32e10, 4e10, 3e10},
         QRectF(-6e10, -4.5e10, 1.2e11, 9e10),
         0,
         "Camera import refused, beyond the bounds: Contour scan (Size) x3, Image filigrane "
         "(Size)"},
        {"one of two too wide",
         {100, 3e7},
         std::nullopt,
         1,
         "1 contour(s) imported from camera. Not imported, beyond the bounds: Contour scan "
         "(Size)"},
        {"the photo alone too wide",
         {100, 50},
         QRectF(-2e7, -1e7, 4e7, 2e7),
         2,
         "2 contour(s) imported from camera. Not imported, beyond the bounds: Image filigrane "
         "(Size)"},
        {"within",
         {100},
         QRectF(-60, -40, 120, 80),
         2,
         "1 contour(s) imported from camera with watermark."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contour_capture::ContourDetectionImportResult result;
        for (const double width : c.widthsMm) {
            result.shapes.push_back(contour(width));
        }
        if (c.photoMm) {
            result.watermark = photoOf(*c.photoMm);
        }
        // The document and history carry over from one case to the next, so each case is measured
        // against its own starting counts.
        const std::size_t before = doc.controller.shapes().size();
        const std::size_t steps = history.undoSnapshots().size();
        snacks.clear();
        flow.addCameraImport(result);

        EXPECT_EQ(doc.controller.shapes().size(), before + c.added);
        EXPECT_EQ(snacks.join(QStringLiteral(" | ")).toStdString(), std::string(c.message));
        EXPECT_EQ(history.undoSnapshots().size(), steps + (c.added > 0 ? 1 : 0));
        for (const ShapePtr& shape : doc.controller.shapes()) {
            EXPECT_FALSE(shapeValueBeyondLimits(*shape)) << shape->name.toStdString();
        }
    }
}

TEST_F(DrawingImportFlowTest, CenterShapesAt) {
    EXPECT_EQ(DrawingImportFlow::centerShapesAt({}, QPointF(5, 5)), QPointF(0, 0));
    const ShapeList shapes{std::make_shared<RectItem>("a", QPointF(50, 25), 100, 50),
                           std::make_shared<CircleItem>("b", QPointF(0, 0), 1)};
    const QPointF delta = DrawingImportFlow::centerShapesAt(shapes, QPointF(0, 0));
    // The bounds of both shapes together run from -1 to 100 and from -1 to 50, since the circle of
    // radius 1 sticks out past the rectangle's corner. Their centre is (49.5, 24.5), and moving it
    // to the origin gives this delta, which is applied to the shapes in place as well as returned.
    EXPECT_EQ(delta, QPointF(-49.5, -24.5));
    EXPECT_EQ(shapes[0]->position, QPointF(0.5, 0.5));
    // A NaN coordinate gives no usable centre, so the delta must be zero rather than NaN, which
    // would spread to every position it was added to.
    const ShapeList broken{std::make_shared<CircleItem>("n", QPointF(NAN, 0), 1)};
    EXPECT_EQ(DrawingImportFlow::centerShapesAt(broken, QPointF(3, 3)), QPointF(0, 0));
}

}  // namespace
}  // namespace quarv
