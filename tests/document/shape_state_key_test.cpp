#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "document/project_fixture.h"
#include "document/shape_json.h"
#include "document/shape_state_key.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"

namespace quarv {
namespace {

using testing::DocumentFixture;

std::string stateKey(const ShapeItem& shape, bool withNameAndLabels) {
    std::string key;
    appendShapeStateKey(shape, withNameAndLabels, key);
    return key;
}

// One shape of every kind, with tabs, a group, links and corner radii, so
// that every stored value has a leaf to change.
ShapeList sampleShapes() {
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    ShapeList shapes = fixture.controller.document.foamPlateaus[0]->shapes;
    shapes.push_back(std::make_shared<LineItem>("line_0005", QPointF(5, 6), 40, true, 20));
    auto watermark =
        std::make_shared<WatermarkItem>(QByteArray("abc"), "wm_0006", QSizeF(30, 20),
                                        QPointF(50, 60), 90, 60, 0.4, QRectF(1, 2, 3, 4));
    watermark->contourGroupId = "grp_2";
    watermark->machining.toolPresetId = "tool_a";
    shapes.push_back(watermark);
    return shapes;
}

// Replacement values for a leaf: a changed number or text, a flipped flag,
// and the stored names of the enumerations for texts and nulls.
std::vector<Json> replacementsFor(const Json& leaf) {
    if (leaf.is_boolean()) {
        return {!leaf.get<bool>()};
    }
    if (leaf.is_number()) {
        return {leaf.get<double>() + 1.5, leaf.get<double>() * 2 + 0.25};
    }
    std::vector<Json> names = {"x",
                               "laser",
                               "vBit",
                               "pocket",
                               "vCarve",
                               "contourOutside",
                               "climb",
                               "spiralOut",
                               "continuous",
                               "arial",
                               "intelligentContour",
                               "monoLine",
                               "conventional",
                               "milling",
                               "contour"};
    if (leaf.is_string()) {
        names.push_back(leaf.get<std::string>() + "x");
    }
    return names;
}

// Calls `visit` with a copy of `object` for every way of changing one of its
// leaves or dropping the last element of one of its lists.
void forEachChangedCopy(const Json& object, const std::function<void(const Json&)>& visit) {
    const std::function<void(Json&, Json&)> walk = [&](Json& root, Json& node) {
        if (node.is_object() || node.is_array()) {
            if (node.is_array() && !node.empty()) {
                Json last = node.back();
                node.erase(node.size() - 1);
                visit(root);
                node.push_back(last);
            }
            for (auto& child : node) {
                walk(root, child);
            }
            return;
        }
        const Json original = node;
        for (const Json& replacement : replacementsFor(original)) {
            node = replacement;
            visit(root);
        }
        node = original;
    };
    Json copy = object;
    walk(copy, copy);
}

bool onlyNameOrLabelsDiffer(Json a, Json b) {
    for (const char* key : {"name", "nameLabelOffsetMm", "depthLabelOffsetMm",
                            "nameLabelTextSizeMm", "depthLabelTextSizeMm"}) {
        a.erase(key);
        b.erase(key);
    }
    return a == b;
}

// The key must change whenever the document form does: a value the key
// missed would let an undo step or a preview go stale. Every stored value of
// every kind is changed in turn through the reader; where the change reaches
// the shape, its key differs.
TEST(ShapeStateKeyTest, EveryStoredValueThatChangesTheFormChangesTheKey) {
    int changes = 0;
    for (const ShapePtr& shape : sampleShapes()) {
        const Json form = serializeShape(*shape);
        const std::string fullKey = stateKey(*shape, true);
        const std::string previewKey = stateKey(*shape, false);
        EXPECT_EQ(toolpathPreviewSignature(*shape), previewKey);
        forEachChangedCopy(form, [&](const Json& changed) {
            const ShapePtr other = deserializeShape(changed);
            if (other == nullptr) {
                return;
            }
            const Json otherForm = serializeShape(*other);
            if (otherForm == form) {
                return;
            }
            ++changes;
            EXPECT_NE(stateKey(*other, true), fullKey) << encodeJson(changed, false);
            if (onlyNameOrLabelsDiffer(form, otherForm)) {
                EXPECT_EQ(stateKey(*other, false), previewKey) << encodeJson(changed, false);
            } else {
                EXPECT_NE(stateKey(*other, false), previewKey) << encodeJson(changed, false);
            }
        });
    }
    // The walk reached the values of every kind.
    EXPECT_GT(changes, 200);
}

TEST(ShapeStateKeyTest, ShapesWithEqualFormsHaveEqualKeys) {
    for (const ShapePtr& shape : sampleShapes()) {
        const ShapePtr copy = deserializeShape(serializeShape(*shape));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(serializeShape(*copy), serializeShape(*shape));
        EXPECT_EQ(stateKey(*copy, true), stateKey(*shape, true)) << shape->id().toStdString();
        EXPECT_EQ(stateKey(*copy, false), stateKey(*shape, false)) << shape->id().toStdString();
    }
}

TEST(ShapeStateKeyTest, TextsOfDifferentSplitsGiveDifferentKeys) {
    // A length before every text keeps "r1" + "2x" apart from "r12" + "x".
    RectItem a("r1", QPointF(0, 0), 10, 10);
    RectItem b("r12", QPointF(0, 0), 10, 10);
    a.contourGroupId = "2x";
    b.contourGroupId = "x";
    EXPECT_NE(stateKey(a, true), stateKey(b, true));
}

}  // namespace
}  // namespace quarv
