/*
 * Checks how a list of foam plateaus is read from JSON, written back and laid out. Reading takes a
 * callback that builds the shapes, throws a format error for a malformed entry, and brings a
 * number beyond its bounds to the nearest bound while reporting which keys changed. Most tests
 * start from one minimal valid entry and alter only the part under test. Writing and layout are
 * checked on plateaus built directly.
 */
#include "foam/foam_plateau.h"

#include <gtest/gtest.h>

#include "document/qt_print.h"

#include "shapes/rect_item.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

// A shape reader that builds a rectangle from the object's id, and refuses
// objects marked "bad".
ShapePtr readTestShape(const Json& object) {
    if (object.contains("bad")) {
        return nullptr;
    }
    // The id is the only part taken from the JSON, because it is what the duplicate check
    // compares; position and size are fixed.
    return std::make_shared<RectItem>(QString::fromStdString(object.value("id", "")), QPointF(0, 0),
                                      10, 10);
}

// The smallest entry the reader accepts. It has no name, origin or stock, so tests that leave them
// out get the defaults.
Json plateau(const char* id) {
    return Json{{"id", id},
                {"size", {{"width", 400.0}, {"height", 300.0}}},
                {"thickness", 20.0},
                {"shapes", Json::array()}};
}

// Turns the outcome of a decode into a comparable text: the message of a format error, or an empty
// string when the list is accepted. Another kind of exception passes through and fails the test.
QString decodeError(const Json& value) {
    try {
        FoamPlateau::decodeList(value, readTestShape);
    } catch (const FormatError& error) {
        return error.message();
    }
    return QString();
}

TEST(FoamPlateauTest, DecodeListRefusesTheFirstBadEntry) {
    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;  // applied to the first of two plateaus
        const char* message;
    };
    // The messages tell the stages apart: a wrong type of entry, size or shape list, then id,
    // dimensions, stock, origin and shapes. The repeated id gives the first plateau the id of the
    // second, so that clash involves two entries that are valid on their own.
    const std::vector<Case> cases = {
        {"entry not a map", [](Json& p) { p = 5; }, "Plateau invalide."},
        {"size not a map", [](Json& p) { p["size"] = 3; }, "Plateau invalide."},
        {"shapes not a list", [](Json& p) { p.erase("shapes"); }, "Plateau invalide."},
        {"empty id", [](Json& p) { p["id"] = ""; }, "Identifiant de plateau invalide ou dupliqué."},
        {"numeric id", [](Json& p) { p["id"] = 1; },
         "Identifiant de plateau invalide ou dupliqué."},
        {"repeated id", [](Json& p) { p["id"] = "p2"; },
         "Identifiant de plateau invalide ou dupliqué."},
        {"height as text", [](Json& p) { p["size"]["height"] = "300"; },
         "Dimensions de plateau invalides."},
        {"no width", [](Json& p) { p["size"].erase("width"); }, "Dimensions de plateau invalides."},
        {"no thickness", [](Json& p) { p.erase("thickness"); }, "Dimensions de plateau invalides."},
        {"bad stock point",
         [](Json& p) {
             // An x just above 1 is already outside the unit range of path points. Unlike a
             // dimension beyond its bounds, it refuses the list.
             p["stock"] = Json::parse(
                 R"({"shape":"path","points":[{"x":0,"y":0},{"x":1.0000001,"y":0},{"x":0,"y":1}]})");
         },
         "Contour de plateau invalide."},
        {"origin not a map", [](Json& p) { p["gcodeOriginMm"] = "0,0"; },
         "Origine de plateau invalide."},
        {"origin missing y",
         [](Json& p) {
             p["gcodeOriginMm"] = {{"x", 1.0}};
         },
         "Origine de plateau invalide."},
        {"shape not a map", [](Json& p) { p["shapes"] = {1}; }, "Contour invalide."},
        {"shape unreadable",
         [](Json& p) {
             // The outer braces make a list and the next ones its single object, which the test
             // reader refuses by returning null.
             p["shapes"] = {{{"id", "a"}, {"bad", true}}};
         },
         "Contour invalide ou dupliqué."},
        {"shape id repeated on the next plateau",
         [](Json& p) {
             p["shapes"] = {{{"id", "rect_0001"}}};
         },
         "Contour invalide ou dupliqué."},
    };
    for (const Case& c : cases) {
        Json first = plateau("p1");
        Json second = plateau("p2");
        // This entry stays valid throughout. Its shape id matters to the last case, where the
        // first plateau uses the same one: shape ids must be unique across plateaus, not just
        // within one.
        second["shapes"] = {{{"id", "rect_0001"}}};
        c.spoil(first);
        EXPECT_EQ(decodeError(Json::array({first, second})), QString::fromUtf8(c.message))
            << c.name;
    }
}

// A number beyond its bound refuses no project: it is brought to the bound
// and the plateau is named with the keys of what changed.
TEST(FoamPlateauTest, DecodeListBringsNumbersBeyondTheirBoundsToThem) {
    // After the change to apply come the values expected once the bounds are enforced, then the
    // keys expected in the report, in order.
    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;
        QSizeF size;
        double thickness;
        QPointF origin;
        std::vector<QString> keys;
    };
    // With no origin given, it is set to (0, height) using the corrected height: 0.5 is raised to
    // 1, so the origin becomes (0, 1) and not (0, 0.5). Only the size is reported then, as the
    // origin was never out of range.
    const std::vector<Case> cases = {
        {"in range", [](Json&) {}, {400, 300}, 20, {0, 300}, {}},
        {"width 150000, origin from the height",
         [](Json& p) { p["size"]["width"] = 150000; },
         {100000, 300},
         20,
         {0, 300},
         {"size"}},
        {"height 0.5 and a thickness of 1e9",
         [](Json& p) {
             p["size"]["height"] = 0.5;
             p["thickness"] = 1e9;
         },
         {400, 1},
         10000,
         {0, 1},
         {"size", "thickness"}},
        {"a thickness of 0.05",
         [](Json& p) { p["thickness"] = 0.05; },
         {400, 300},
         0.1,
         {0, 300},
         {"thickness"}},
        {"an origin at x = 1e308",
         [](Json& p) {
             // The coordinates are limited separately and by sign, to 1e7 and -1e7, but share one
             // key in the report.
             p["gcodeOriginMm"] = {{"x", 1e308}, {"y", -2e7}};
         },
         {400, 300},
         20,
         {1e7, -1e7},
         {"gcodeOriginMm"}},
        {"the bounds themselves",
         [](Json& p) {
             // Values equal to a bound are in range and go unreported. Whole numbers are accepted
             // as well as decimals.
             p["size"] = {{"width", 1}, {"height", 100000}};
             p["thickness"] = 10000;
         },
         {1, 100000},
         10000,
         {0, 100000},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json entry = plateau("p1");
        entry["name"] = "Grand";
        c.spoil(entry);
        std::vector<ClampedPlateauValues> clamped;
        const PlateauList plateaus =
            FoamPlateau::decodeList(Json::array({entry}), readTestShape, &clamped);
        ASSERT_EQ(plateaus.size(), 1u);
        EXPECT_EQ(plateaus[0]->size, c.size);
        EXPECT_EQ(plateaus[0]->thickness, c.thickness);
        EXPECT_EQ(plateaus[0]->gcodeOriginMm, c.origin);
        // A plateau with nothing to correct gets no entry at all, rather than one with an empty
        // key list.
        const std::vector<ClampedPlateauValues> expected =
            c.keys.empty() ? std::vector<ClampedPlateauValues>{}
                           : std::vector<ClampedPlateauValues>{{"Grand", c.keys}};
        EXPECT_EQ(clamped, expected);
    }
    // A plateau of blank name is named by its id.
    Json blank = plateau("p7");
    blank["name"] = " ";
    // Zero lies below the least thickness of 0.1, which is enough to make the plateau appear in
    // the report.
    blank["thickness"] = 0;
    std::vector<ClampedPlateauValues> clamped;
    FoamPlateau::decodeList(Json::array({blank}), readTestShape, &clamped);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(clamped, (std::vector<ClampedPlateauValues>{{"p7", {"thickness"}}}));
}

TEST(FoamPlateauTest, DecodeListAcceptsAtMost25Plateaus) {
    Json list = Json::array();
    for (int i = 0; i < 25; ++i) {
        // The ids run from p0 to p24, since a repeated one would be refused before the count could
        // be tested.
        list.push_back(plateau(("p" + std::to_string(i)).c_str()));
    }
    EXPECT_EQ(FoamPlateau::decodeList(list, readTestShape).size(), 25u);
    list.push_back(5);  // never read: the count fails first
    EXPECT_EQ(decodeError(list), QStringLiteral("Un projet peut contenir au maximum 25 plateaux."));
    // A value that is not a list gets the same message as a list that is too long.
    EXPECT_EQ(decodeError(Json::object()),
              QStringLiteral("Un projet peut contenir au maximum 25 plateaux."));
}

TEST(FoamPlateauTest, DecodeListFillsNamesAndOriginsByDefault) {
    Json third = plateau("p3");
    // A height other than 300 shows that the default origin follows the plateau's own height.
    third["size"]["height"] = 650.0;
    Json named = plateau("p1");
    // An empty name is kept as given. Only a missing one is filled in, from the position in the
    // list counted from 1, hence "Plateau 3" below.
    named["name"] = "";
    named["gcodeOriginMm"] = {{"x", 5}, {"y", 6.5}};
    // An explicit null counts as no stock and is not an error.
    named["stock"] = nullptr;
    const PlateauList plateaus =
        FoamPlateau::decodeList(Json::array({named, plateau("p2"), third}), readTestShape);
    ASSERT_EQ(plateaus.size(), 3u);
    EXPECT_EQ(plateaus[0]->name, QString());
    EXPECT_EQ(plateaus[0]->gcodeOriginMm, QPointF(5, 6.5));
    EXPECT_FALSE(plateaus[0]->stock.has_value());
    EXPECT_EQ(plateaus[2]->name, QStringLiteral("Plateau 3"));
    EXPECT_EQ(plateaus[2]->gcodeOriginMm, QPointF(0, 650));
    EXPECT_EQ(plateaus[2]->thickness, 20);
}

TEST(FoamPlateauTest, ToJsonWritesKeysInOrderAndLeavesOutMissingStock) {
    FoamPlateau plateau(QStringLiteral("plateau_1"), QStringLiteral("Plateau 1"), QSizeF(400, 300),
                        18, std::nullopt);
    plateau.shapes.push_back(
        std::make_shared<RectItem>(QStringLiteral("rect_0001"), QPointF(), 1, 1));
    // The expected text has no offset, so setting one here shows that it is not written.
    plateau.offset = QPointF(500, 0);
    // Shapes are written by the callback, so a list of bare ids is enough to see where its output
    // goes.
    const Json json = plateau.toJson([](const ShapeList& shapes) {
        Json list = Json::array();
        for (const ShapePtr& s : shapes) {
            list.push_back(s->id().toStdString());
        }
        return list;
    });
    // Comparing the whole text also fixes the order of the keys. The origin was not given and
    // comes out as (0, 300), from the height.
    EXPECT_EQ(encodeJson(json, false),
              R"({"id":"plateau_1","name":"Plateau 1","size":{"width":400.0,"height":300.0},)"
              R"("thickness":18.0,"gcodeOriginMm":{"x":0.0,"y":300.0},"shapes":["rect_0001"]})");
}

TEST(FoamPlateauTest, ArrangePutsFiveToARowAlignedOnTheTallest) {
    PlateauList plateaus;
    for (int i = 0; i < 7; ++i) {
        // Only plateau 1 is 500 high, so the height of the first row depends on a plateau that is
        // neither first nor last in it.
        plateaus.push_back(std::make_shared<FoamPlateau>(QStringLiteral("p%1").arg(i), QString(),
                                                         QSizeF(400, i == 1 ? 500 : 300), 18,
                                                         std::nullopt));
    }
    FoamPlateau::arrange(plateaus);
    EXPECT_EQ(plateaus[1]->offset, QPointF(500, 0));
    EXPECT_EQ(plateaus[4]->offset, QPointF(2000, 0));
    // Columns are 500 apart, 400 of width and a gap of 100, so the fifth starts at 2000. The sixth
    // plateau opens the second row at 500 + 100 = 600, below the tallest of the first row and not
    // below the 300 of the one above it.
    EXPECT_EQ(plateaus[5]->offset, QPointF(0, 600));
    EXPECT_EQ(plateaus[6]->offset, QPointF(500, 600));
}

}  // namespace
}  // namespace quarv
