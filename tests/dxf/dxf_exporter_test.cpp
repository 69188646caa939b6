/*
 * Checks the DXF text written for shapes at three levels. Small shapes are compared with the exact
 * expected groups, a mixed scene is read back through the importer and compared by outline, and
 * the same scene is opened in ezdxf when that is installed. Scene coordinates have y pointing down
 * and the file has it pointing up, so expected y values change sign and turns change direction.
 * The exact comparisons depend on group order and decimals, so a change in either shows up here
 * even if the drawing stays the same.
 */
#include "dxf/dxf_exporter.h"

#include <gtest/gtest.h>

#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include "dxf/dxf_importer.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"
#include "shapes/watermark_item.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

// DXF text alternates a group code line with a value line. This start is common to every expected
// header; header() adds the extents and closes the section.
const char* const kHeaderStart = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n";

std::string exportShapes(const ShapeList& shapes) {
    return DxfExporter().exportShapes(shapes);
}

// The lines of the ENTITIES section, without its opening and closing groups.
// Lightweight polylines carry the two subclass markers after their type.
std::string entities(const std::string& text) {
    const std::string open = "2\nENTITIES\n";
    // For an empty list the start and end coincide and the result is an empty string.
    const std::size_t start = text.find(open) + open.size();
    // The header section closes with ENDSEC too; including the EOF group in the pattern makes it
    // match only the end of the file.
    const std::size_t end = text.rfind("0\nENDSEC\n0\nEOF\n");
    return text.substr(start, end - start);
}

// The limits are in the file's frame, after the y flip, and are passed as text so that their
// decimals are compared exactly.
std::string header(const char* minX, const char* minY, const char* maxX, const char* maxY) {
    return std::string(kHeaderStart) + "9\n$EXTMIN\n10\n" + minX + "\n20\n" + minY +
           "\n9\n$EXTMAX\n10\n" + maxX + "\n20\n" + maxY + "\n0\nENDSEC\n";
}

TEST(DxfExporter, EmptyListGivesHeaderAndEmptyEntities) {
    // With no shapes there are no bounds to join, and the extents are written as zeros.
    EXPECT_EQ(exportShapes({}), header("0.0000", "0.0000", "0.0000", "0.0000") +
                                    "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
}

TEST(DxfExporter, PlainRectangleIsFourLines) {
    const std::string text =
        exportShapes({std::make_shared<RectItem>("r", QPointF(50, 30), 40, 20)});
    // The rectangle spans x 30 to 70 and y 20 to 40. Negating y swaps the limits, so the smallest
    // y is -40 and the largest -20.
    const std::string expectedHeader = header("30.0000", "-40.0000", "70.0000", "-20.0000");
    EXPECT_EQ(text.substr(0, expectedHeader.size()), expectedHeader);
    EXPECT_EQ(entities(text),
              "0\nLINE\n10\n30.0000\n20\n-20.0000\n11\n70.0000\n21\n-20.0000\n"
              "0\nLINE\n10\n70.0000\n20\n-20.0000\n11\n70.0000\n21\n-40.0000\n"
              "0\nLINE\n10\n70.0000\n20\n-40.0000\n11\n30.0000\n21\n-40.0000\n"
              "0\nLINE\n10\n30.0000\n20\n-40.0000\n11\n30.0000\n21\n-20.0000\n");
    // A negative corner radius is the plain rectangle.
    EXPECT_EQ(exportShapes({std::make_shared<RectItem>("r", QPointF(50, 30), 40, 20, -5)}), text);
}

TEST(DxfExporter, OversizedCornerRadiusIsClampedToHalfTheShorterSide) {
    // The requested radius of 50 is limited to min(40, 20) / 2 = 10. The side edges shrink to
    // points but are still written, so there are always four lines and four arcs. Arcs give
    // centre, radius (40), start angle (50) and end angle (51), and the last one ends at 0 rather
    // than 360.
    const std::string text =
        entities(exportShapes({std::make_shared<RectItem>("r", QPointF(50, 30), 40, 20, 50)}));
    EXPECT_EQ(text,
              // Top and bottom edges keep 20 mm, the side edges have no length.
              "0\nLINE\n10\n40.0000\n20\n-20.0000\n11\n60.0000\n21\n-20.0000\n"
              "0\nLINE\n10\n70.0000\n20\n-30.0000\n11\n70.0000\n21\n-30.0000\n"
              "0\nLINE\n10\n60.0000\n20\n-40.0000\n11\n40.0000\n21\n-40.0000\n"
              "0\nLINE\n10\n30.0000\n20\n-30.0000\n11\n30.0000\n21\n-30.0000\n"
              "0\nARC\n10\n60.0000\n20\n-30.0000\n40\n10.0000\n50\n0.0000\n51\n90.0000\n"
              "0\nARC\n10\n40.0000\n20\n-30.0000\n40\n10.0000\n50\n90.0000\n51\n180.0000\n"
              "0\nARC\n10\n40.0000\n20\n-30.0000\n40\n10.0000\n50\n180.0000\n51\n270.0000\n"
              "0\nARC\n10\n60.0000\n20\n-30.0000\n40\n10.0000\n50\n270.0000\n51\n0.0000\n");
}

TEST(DxfExporter, RotatedRoundedRectangleKeepsQuarterArcs) {
    const std::string text =
        entities(exportShapes({std::make_shared<RectItem>("r", QPointF(0, 0), 40, 20, 5, 33)}));
    std::size_t arcs = 0;
    for (std::size_t at = text.find("ARC\n"); at != std::string::npos;
         at = text.find("ARC\n", at + 1)) {
        ++arcs;
        // The searched text is four characters long, so adding 4 lands on the value. Coordinates
        // carry four decimals and cannot be mistaken for the bare code 50 or 51.
        const std::size_t s = text.find("\n50\n", at) + 4;
        const std::size_t e = text.find("\n51\n", at) + 4;
        // Twelve characters are enough for an angle, as stod stops at the line break.
        double sweep = std::stod(text.substr(e, 12)) - std::stod(text.substr(s, 12));
        // An arc that crosses zero has an end below its start: 300 to 30 gives -270, and adding
        // 360 gives the true 90.
        if (sweep < 0) {
            sweep += 360;
        }
        // Both angles are rounded to four decimals, so their difference can be off by about
        // 0.0001.
        EXPECT_NEAR(sweep, 90, 1e-3);
    }
    EXPECT_EQ(arcs, 4u);
}

TEST(DxfExporter, RoundedSquarePathBecomesBulgedPolyline) {
    // Each corner is replaced by two vertices 5 mm before and after it, so four corners give the
    // count of 8 in group 90. A bulge is the tangent of a quarter of the arc's sweep, tan(22.5°) =
    // 0.41421356 here, and stands on the vertex where the arc begins. It is negative because the
    // path runs clockwise once y is flipped.
    auto path = PathItem::fromWorldPoints("p", {{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true);
    for (int i = 0; i < 4; ++i) {
        path->setCornerRadiusMm(i, 5);
    }
    EXPECT_EQ(entities(exportShapes({path})),
              "0\nLWPOLYLINE\n100\nAcDbEntity\n100\nAcDbPolyline\n90\n8\n70\n1\n"
              "10\n0.0000\n20\n-5.0000\n42\n-0.41421356\n"
              "10\n5.0000\n20\n0.0000\n42\n0.00000000\n"
              "10\n15.0000\n20\n0.0000\n42\n-0.41421356\n"
              "10\n20.0000\n20\n-5.0000\n42\n0.00000000\n"
              "10\n20.0000\n20\n-15.0000\n42\n-0.41421356\n"
              "10\n15.0000\n20\n-20.0000\n42\n0.00000000\n"
              "10\n5.0000\n20\n-20.0000\n42\n-0.41421356\n"
              "10\n0.0000\n20\n-15.0000\n42\n0.00000000\n");
}

TEST(DxfExporter, PathCornerCases) {
    // The radii are in millimetres, one for each point in path order.
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        bool closed;
        std::vector<double> radii;
        std::string expected;
    };
    // Rounding needs a real turn between two segments, which the ends of an open path and a
    // straight middle point lack. In the last case the corner at (10, 0) with radius 2 becomes (8,
    // 0) and (10, 2), and the bulge is positive because the path turns left after the flip. The
    // closed flag is group 70.
    const Case cases[] = {
        {"open path ignores radii at its ends",
         {{0, 0}, {10, 0}, {10, 10}},
         false,
         {3, 0, 3},
         "0\nLWPOLYLINE\n100\nAcDbEntity\n100\nAcDbPolyline\n90\n3\n70\n0\n10\n0.0000\n20\n0."
         "0000\n42\n0.00000000\n"
         "10\n10.0000\n20\n0.0000\n42\n0.00000000\n10\n10.0000\n20\n-10.0000\n42\n0.00000000\n"},
        {"closed two-point path is written open",
         {{0, 0}, {10, 0}},
         true,
         {0, 0},
         "0\nLWPOLYLINE\n100\nAcDbEntity\n100\nAcDbPolyline\n90\n2\n70\n0\n10\n0.0000\n20\n0."
         "0000\n42\n0.00000000\n"
         "10\n10.0000\n20\n0.0000\n42\n0.00000000\n"},
        {"collinear middle point stays sharp",
         {{0, 0}, {5, 0}, {10, 0}},
         false,
         {0, 2, 0},
         "0\nLWPOLYLINE\n100\nAcDbEntity\n100\nAcDbPolyline\n90\n3\n70\n0\n10\n0.0000\n20\n0."
         "0000\n42\n0.00000000\n"
         "10\n5.0000\n20\n0.0000\n42\n0.00000000\n10\n10.0000\n20\n0.0000\n42\n0.00000000\n"},
        {"open corner rounds with a left turn in the DXF frame",
         {{0, 0}, {10, 0}, {10, -10}},
         false,
         {0, 2, 0},
         "0\nLWPOLYLINE\n100\nAcDbEntity\n100\nAcDbPolyline\n90\n4\n70\n0\n10\n0.0000\n20\n0."
         "0000\n42\n0.00000000\n"
         "10\n8.0000\n20\n0.0000\n42\n0.41421356\n10\n10.0000\n20\n2.0000\n42\n0.00000000\n"
         "10\n10.0000\n20\n10.0000\n42\n0.00000000\n"},
    };
    for (const Case& c : cases) {
        auto path = PathItem::fromWorldPoints("p", c.points, c.closed);
        for (std::size_t i = 0; i < c.radii.size(); ++i) {
            path->setCornerRadiusMm(static_cast<int>(i), c.radii[i]);
        }
        EXPECT_EQ(entities(exportShapes({path})), c.expected) << c.name;
    }
}

TEST(DxfExporter, LineIsOpenTwoVertexPolylineAndZeroHasNoSign) {
    // Flipping y = 0 yields negative zero in floating point, which would print as -0.0000 if the
    // sign were kept.
    EXPECT_EQ(entities(exportShapes({LineItem::fromWorldPoints("l", {0, 0}, {10, 0})})),
              "0\nLWPOLYLINE\n100\nAcDbEntity\n100\nAcDbPolyline\n90\n2\n70\n0\n10\n0.0000\n20\n0."
              "0000\n42\n0.00000000\n"
              "10\n10.0000\n20\n0.0000\n42\n0.00000000\n");
}

TEST(DxfExporter, CircleKeepsItsCentreAndRadius) {
    EXPECT_EQ(entities(exportShapes({std::make_shared<CircleItem>("c", QPointF(12.5, 7), 3)})),
              "0\nCIRCLE\n10\n12.5000\n20\n-7.0000\n40\n3.0000\n");
}

TEST(DxfExporter, NumberFormat) {
    // 0.03125 is exact in binary and lies halfway between two results; it must round away from
    // zero, where rounding half to even would give 0.0312.
    EXPECT_EQ(formatDxfNumber(0.03125, 4), "0.0313");
    EXPECT_EQ(formatDxfNumber(-0.03125, 4), "-0.0313");
    EXPECT_EQ(formatDxfNumber(-0.0, 4), "0.0000");
    // Only a true zero loses its sign; a small negative value keeps it even though its digits
    // round to zero.
    EXPECT_EQ(formatDxfNumber(-0.00001, 4), "-0.0000");
    EXPECT_EQ(formatDxfNumber(123456789.0, 4), "123456789.0000");
    EXPECT_EQ(formatDxfNumber(-0.41421356237, 8), "-0.41421356");
}

TEST(DxfExporter, ShapesWithNonFiniteBoundsAreLeftOut) {
    // Comparisons with NaN are false, so such a shape could spoil the joined extents as well as
    // its own entity.
    const std::string text =
        exportShapes({std::make_shared<CircleItem>("bad", QPointF(std::nan(""), 0), 3),
                      std::make_shared<CircleItem>("c", QPointF(1, 1), 1)});
    EXPECT_EQ(text.find("nan"), std::string::npos);
    // The remaining circle spans y 0 to 2, hence a lower limit of -2, which shows that the bad
    // shape left no trace in the extents.
    EXPECT_NE(text.find("$EXTMIN\n10\n0.0000\n20\n-2.0000\n"), std::string::npos);
}

// One shape of every kind that the file can hold.
ShapeList sceneOfEveryKind() {
    // The closed path mixes sharp and rounded corners, so its polyline holds zero and non-zero
    // bulges. The tests below rely on this scene having one circle, and both open and closed
    // polylines with rounded corners.
    auto path = PathItem::fromWorldPoints("p", {{100, 10}, {140, 10}, {150, 40}, {110, 45}}, true);
    path->setCornerRadiusMm(1, 4);
    path->setCornerRadiusMm(3, 6);
    auto open = PathItem::fromWorldPoints("o", {{10, 90}, {40, 95}, {60, 80}}, false);
    open->setCornerRadiusMm(1, 5);
    return {std::make_shared<RectItem>("r", QPointF(40, 30), 40, 20),
            std::make_shared<RectItem>("rr", QPointF(40, 130), 50, 30, 6, 20),
            std::make_shared<CircleItem>("c", QPointF(200, 50), 15),
            LineItem::fromWorldPoints("l", {5, 200}, {80, 180}),
            path,
            open,
            std::make_shared<TextItem>("t", QPointF(150, 150), "AB", 12)};
}

// Pools the contours of all shapes, since shapes read back need not match the originals one to
// one: a plain rectangle is written as four separate lines.
std::vector<PolylineContour> outlines(const ShapeList& shapes) {
    std::vector<PolylineContour> all;
    for (const ShapePtr& shape : shapes) {
        for (PolylineContour& c : shape->outlinePolylines(0.05)) {
            all.push_back(std::move(c));
        }
    }
    return all;
}

// Every sample of one outline set lies near the other set, both ways.
void expectSameOutlines(const ShapeList& expected, const ShapeList& actual, double tolerance) {
    const auto a = outlines(expected);
    const auto b = outlines(actual);
    for (const PolylineContour& c : a) {
        for (const QPointF& p : c.points) {
            ASSERT_TRUE(pointNearContours(b, p, tolerance)) << p.x() << ", " << p.y();
        }
    }
    for (const PolylineContour& c : b) {
        for (const QPointF& p : c.points) {
            ASSERT_TRUE(pointNearContours(a, p, tolerance)) << p.x() << ", " << p.y();
        }
    }
}

TEST(DxfExporter, WrittenSceneReadsBackIntoTheSameOutlines) {
    const ShapeList scene = sceneOfEveryKind();
    const ShapeList read =
        DxfImporter().import(QString::fromStdString(DxfExporter().exportShapes(scene)));
    // The tolerance has to cover the rounding to four decimals and the flattening of curves in
    // both outline sets.
    expectSameOutlines(scene, read, 0.05);
    // Circles stay circles; a line shape comes back as a two-point path.
    const auto circle = std::find_if(
        read.begin(), read.end(), [](const ShapePtr& s) { return s->type() == ShapeType::circle; });
    // Must come before the dereference below, as the search returns end() when no circle was read.
    ASSERT_NE(circle, read.end());
    // Exact equality is possible because 15 is written as 15.0000 without loss.
    EXPECT_DOUBLE_EQ(std::static_pointer_cast<CircleItem>(*circle)->radiusMm, 15);
}

// Runs `script` with the path of the written scene under /usr/bin/python3
// with ezdxf; its standard output, or none (after a skip or a failure).
std::optional<QStringList> runEzdxf(const char* script, const std::string& dxfText) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python)) {
        return std::nullopt;
    }
    // Importing the module in a run of its own separates the two outcomes: a missing ezdxf leads
    // to a skip, while an error in the real script fails the test.
    QProcess probe;
    probe.start(python, {"-c", "import ezdxf"});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        return std::nullopt;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("scene.dxf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(dxfText));
    // The text must be on disk before Python opens the file.
    file.close();
    QProcess check;
    // After -c and the script text, the path arrives as sys.argv[1].
    check.start(python, {"-c", script, path});
    // The wait also keeps the temporary folder in place while the script reads from it; the folder
    // is deleted on return.
    EXPECT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    // Without trimming, the final line break would add an empty last entry. A script that prints
    // nothing still gives one empty string, so callers check the count before indexing.
    return QString::fromUtf8(check.readAllStandardOutput()).trimmed().split('\n');
}

TEST(DxfExporter, WrittenSceneOpensCleanlyInEzdxf) {
    // Prints the error count of the audit and the entity types read.
    const char* script =
        "import sys, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "auditor = doc.audit()\n"
        "print(len(auditor.errors))\n"
        "print(' '.join(sorted({e.dxftype() for e in doc.modelspace()})))\n";
    const auto lines = runEzdxf(script, exportShapes(sceneOfEveryKind()));
    if (!lines) {
        GTEST_SKIP() << "no /usr/bin/python3 with ezdxf";
    }
    ASSERT_EQ(lines->size(), 2);
    EXPECT_EQ((*lines)[0], "0");
    // Text and rounded rectangles have no entity type of their own here; everything in the scene
    // is expressed through these four.
    EXPECT_EQ((*lines)[1], "ARC CIRCLE LINE LWPOLYLINE");
}

// Closed outlines stay closed, open ones open, and every bulge is kept: what
// ezdxf reads of each polyline is what the file says.
TEST(DxfExporter, EzdxfReadsPolylineFlagsAndBulgesAsWritten) {
    const std::string text = exportShapes(sceneOfEveryKind());
    // One line per polyline: closed flag, vertex count, bulges.
    const char* script =
        "import sys, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "for e in doc.modelspace().query('LWPOLYLINE'):\n"
        "    b = ' '.join('%.8f' % p[2] for p in e.get_points('xyb'))\n"
        "    print(int(e.closed), len(e), b)\n";
    const auto lines = runEzdxf(script, text);
    if (!lines) {
        GTEST_SKIP() << "no /usr/bin/python3 with ezdxf";
    }
    QStringList written;
    int closed = 0;
    int bulged = 0;
    for (const DxfEntity& e : parseDxfEntities(QString::fromStdString(text))) {
        if (e.type != "LWPOLYLINE") {
            continue;
        }
        QStringList bulges;
        for (const QString& bulge : e.getStrings(42)) {
            // Parsing and printing again gives the bulge the same form as Python's %.8f.
            bulges << QString::number(bulge.toDouble(), 'f', 8);
        }
        // Dereferencing without a check relies on the exporter writing groups 70 and 90 for every
        // polyline.
        const QString flag = *e.getString(70);
        closed += flag == "1";
        // Any digit from 1 to 9 means at least one bulge is not zero; a polyline with only
        // straight segments has nothing but zeros.
        bulged += bulges.join(' ').contains(QRegularExpression("[1-9]"));
        written << flag + ' ' + *e.getString(90) + ' ' + bulges.join(' ');
    }
    // The scene holds closed and open polylines, with and without bulges.
    EXPECT_GT(closed, 0);
    EXPECT_LT(closed, written.size());
    // The closed and the open path with rounded corners account for these two.
    EXPECT_GE(bulged, 2);
    EXPECT_EQ(*lines, written);
}

}  // namespace
}  // namespace quarv
