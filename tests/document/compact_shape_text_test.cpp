// The compact and indented texts of a shape written directly must be the
// texts of its JSON object, byte for byte: undo steps and the project file
// rely on both.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "cam/every_kind_project.h"
#include "document/project_fixture.h"
#include "document/shape_json.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_test_support.h"
#include "shapes/text_item.h"
#include "shapes/watermark_item.h"
#include "support/table_case.h"

namespace quarv {
namespace {

using testing::PrintTo;

std::string directText(const ShapeItem& shape) {
    std::string text;
    appendCompactShapeText(shape, text);
    return text;
}

// The reference text: the shape is first turned into a JSON object and then encoded without
// indentation.
std::string objectText(const ShapeItem& shape) {
    return encodeJson(serializeShape(shape), false);
}

// The indented texts, direct and through the object, at the levels the
// project file puts shapes at.
void expectIndentedTextsMatch(const ShapeItem& shape, const std::string& what) {
    // Both strings start with a bracket, so the comparison also covers text that is appended to
    // something already there.
    for (const int depth : {0, 2, 4}) {
        std::string direct = "[";
        appendIndentedShapeText(shape, depth, direct);
        std::string object = "[";
        appendIndentedJson(serializeShape(shape), depth, object);
        EXPECT_EQ(direct, object) << what << " at depth " << depth;
    }
}

TEST(CompactShapeTextTest, EveryShapeOfTheProjectsReadsAsItsObject) {
    // Loaded before the projects are built, and asserted, because going on without the fonts would
    // make the comparisons of text shapes meaningless.
    ASSERT_TRUE(test_support::loadBuildFonts());
    testing::DocumentFixture everyKind;
    testing::buildEveryKindProject(everyKind.controller);
    testing::DocumentFixture golden;
    testing::buildGoldenDocument(golden);
    std::set<ShapeType> kinds;
    // The kinds are gathered over both projects together, so one project may lack a kind that the
    // other has. The count at the end fails if a kind drops out of both, which the comparisons
    // alone would not show.
    for (const testing::DocumentFixture* fixture : {&everyKind, &golden}) {
        for (const ShapePtr& shape : fixture->controller.shapes()) {
            kinds.insert(shape->type());
            EXPECT_EQ(directText(*shape), objectText(*shape)) << shape->id().toStdString();
            expectIndentedTextsMatch(*shape, shape->id().toStdString());
        }
    }
    EXPECT_EQ(kinds.size(), 5u);  // every kind but the watermark, which a case below has
}

TEST(CompactShapeTextTest, AwkwardValuesReadAsTheObject) {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kTiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        const char* name;
        std::function<ShapePtr()> make;
    };
    // Held as factories, so a shape is made only when its turn comes in the loop, and the fields
    // its constructor does not take can be set in the same place.
    const std::vector<Case> cases = {
        {"negative zero and exponent edges",
         [&] {
             // Negative zero equals zero as a number, so only a comparison of texts can notice a
             // lost sign. The other values lie at or close to 1e21 and 1e-6, on either side.
             auto r = std::make_shared<RectItem>("r", QPointF(-0.0, 1e21), 1e-7, 1e-6, 0, -0.0);
             r->nameLabelTextSizeMm = 9.99e20;
             r->depthLabelTextSizeMm = 1.5e-7;
             r->machining.depthMm = 123456789012345678.0;
             return r;
         }},
        {"huge, tiny, not finite",
         [&] {
             // JSON has no number for NaN or infinity, so the direct text must hold whatever the
             // object's encoder puts in their place. The sum 0.1 + 0.2 is 0.30000000000000004 and
             // needs 17 digits to be read back as the same double.
             auto c = std::make_shared<CircleItem>("c", QPointF(kMax, -kMax), kTiny, kNan);
             c->machining.feedRateMmMin = kInf;
             c->machining.plungeRateMmMin = -kInf;
             c->machining.toolDiameterMm = 0.1 + 0.2;
             c->machining.spindleRpm = 1.0 / 3.0;
             return c;
         }},
        {"names with non-ASCII and control characters",
         [&] {
             // The emoji lies beyond U+FFFF, so a QString holds it as two surrogates that must
             // come out as one character. JSON requires escapes for the control characters below
             // 0x20, but not for 0x7f.
             auto t = std::make_shared<TextItem>(
                 QString::fromUtf8("t\"\\/"), QPointF(1, 2),
                 QString::fromUtf8("Fr\u00e4se \u2702 \U0001F600 \t\n\r\b\f\x01\x1f\x7f"), 5.5);
             t->name = QString::fromUtf8("\u65e5\u672c \"q\" \\");
             t->contourGroupId = QString::fromUtf8("group\n1");
             // The preset id is an optional, so this one is set but holds a null string, which
             // differs from having no preset.
             t->machining.toolPresetId = QString();
             t->machining.pocketFinishDirection = CutDirection::climb;
             t->machining.contourTabsMm = {QPointF(-0.0, 3.25), QPointF(1e300, -1e-300)};
             return t;
         }},
        {"empty name and text",
         [&] {
             // The text is empty while the name is a null QString. Qt tells the two apart with
             // isNull(), yet they compare equal.
             auto t = std::make_shared<TextItem>("", QPointF(0, 0), "", 0);
             t->name = QString();
             return t;
         }},
        {"line",
         [&] { return LineItem::fromWorldPoints("l", QPointF(0.1, 0.7), QPointF(-3e-8, 2e22)); }},
        {"path with links and radii",
         [&] {
             // The four radii match the four points below, and the closed path has segments 0 to
             // 3, which the links pair up as opposite sides.
             PathItemOptions options;
             options.cornerRadiiMm = std::vector<double>{0, 0.5, -0.0, 1e-9};
             options.linkedSegments = std::vector<std::vector<int>>{{0, 2}, {1, 3}};
             options.scaleX = -1;
             options.scaleY = 2.5e-5;
             options.useBezierInterpolation = true;
             return std::make_shared<PathItem>(
                 "p", QPointF(5, 5),
                 std::vector<QPointF>{{0, 0}, {10, 0.333}, {10, 10}, {-0.0, 1e21}}, true, options);
         }},
        {"open path without links",
         [&] {
             return std::make_shared<PathItem>("q", QPointF(0, 0),
                                               std::vector<QPointF>{{0, 0}, {1, 1}, {2, 0}}, false);
         }},
        {"watermark",
         [&] {
             // The length is given because the first byte is zero; without it, QByteArray would
             // stop there and hold nothing.
             return std::make_shared<WatermarkItem>(QByteArray("\x00\x01\xff?>", 5), "w",
                                                    QSizeF(640, 480), QPointF(-1.25, 7), 100.5,
                                                    1e-7, 0.28, QRectF(0.5, -0.0, 320, 1e21));
         }},
    };
    for (const Case& c : cases) {
        // Both texts are taken from the same instance, so a difference can only come from the way
        // they are written.
        const ShapePtr shape = c.make();
        EXPECT_EQ(directText(*shape), objectText(*shape)) << c.name;
        expectIndentedTextsMatch(*shape, c.name);
    }
}

// Text is appended: what `out` held stays in front.
TEST(CompactShapeTextTest, AppendsToTheText) {
    const CircleItem circle("c", QPointF(1, 2), 3);
    std::string out = "[";
    appendCompactShapeText(circle, out);
    EXPECT_EQ(out, "[" + objectText(circle));
}

}  // namespace
}  // namespace quarv
