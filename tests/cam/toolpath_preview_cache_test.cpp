#include "cam/toolpath_preview_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "document/qt_print.h"
#include "document/shape_json.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

struct FakeContour {
    QString shapeId;
    int build;
};
struct FakeMarker {
    QString shapeId;
    QPointF origin;
    std::optional<int> reusedBuild;  // the preview build whose leftovers it got
};
struct FakeBuilt {
    QString shapeId;
    int build = 0;
};

// Counts the builder's calls per shape; shapes named "fails" report an
// error and give no contour, shapes named "throws" make the builder throw.
class PreviewCacheTest : public ::testing::Test {
  protected:
    using Cache = BasicToolpathPreviewCache<FakeContour, FakeMarker, FakeBuilt>;

    PreviewCacheTest() : cache(makeBuilder()) {}

    Cache::Builder makeBuilder() {
        Cache::Builder builder;
        builder.buildToolpathPreview = [this](const ShapeList& shapes, const ShapeList&,
                                              const Cache::Builder::ErrorSink& onError,
                                              FakeBuilt& built) {
            const ShapePtr& shape = shapes.front();
            ++previewBuilds[shape->id()];
            built = {shape->id(), previewBuilds[shape->id()]};
            if (shape->name == QLatin1String("throws")) {
                throw std::runtime_error("exporter failed");
            }
            if (shape->name == QLatin1String("fails")) {
                onError(QStringLiteral("Une fraise en V nécessite le mode Gravure en V."));
                return std::vector<FakeContour>{};
            }
            return std::vector<FakeContour>{{shape->id(), previewBuilds[shape->id()]},
                                            {shape->id(), -1}};
        };
        builder.buildZLiftPreview = [this](const ShapeList& shapes, const ShapeList&,
                                           QPointF origin, const FakeBuilt* built) {
            const QString id = shapes.front()->id();
            ++markerBuilds[id];
            std::optional<int> reused;
            if (built != nullptr) {
                EXPECT_EQ(built->shapeId, id);
                reused = built->build;
            }
            return std::vector<FakeMarker>{{id, origin, reused}};
        };
        return builder;
    }

    std::vector<FakeContour> build(const ShapeList& shapes, bool zLifts = false,
                                   QPointF origin = QPointF(0, 650)) {
        return cache.build(
            shapes, all, zLifts,
            [this](const ShapePtr& shape, const QString& error) {
                errors.push_back(shape->id() + QStringLiteral(": ") + error);
            },
            origin, toolpathPreviewSignature);
    }

    ShapePtr addRect(const char* id, const char* group = nullptr) {
        auto shape = std::make_shared<RectItem>(id, QPointF(10, 10), 20, 20);
        if (group != nullptr) {
            shape->contourGroupId = QString::fromLatin1(group);
        }
        all.push_back(shape);
        return shape;
    }

    Cache cache;
    ShapeList all;
    std::map<QString, int> previewBuilds;
    std::map<QString, int> markerBuilds;
    std::vector<QString> errors;
};

TEST_F(PreviewCacheTest, RebuildsOnlyWhenTheSignatureChanges) {
    const ShapePtr a = addRect("a");
    const ShapePtr b = addRect("b");
    const std::vector<FakeContour> first = build({b, a});
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].shapeId, QStringLiteral("b"));
    EXPECT_EQ(first[2].shapeId, QStringLiteral("a"));
    a->name = "renamed";
    a->nameLabelOffsetMm = QPointF(3, 3);
    build({a, b});
    EXPECT_EQ(previewBuilds["a"], 1);
    a->translate(QPointF(1, 0));
    const std::vector<FakeContour> moved = build({a, b});
    EXPECT_EQ(previewBuilds["a"], 2);
    EXPECT_EQ(previewBuilds["b"], 1);
    EXPECT_EQ(moved[0].build, 2);
}

TEST_F(PreviewCacheTest, MovingOneGroupMemberRebuildsTheWholeGroupOnly) {
    const ShapePtr a = addRect("a", "grp_1");
    const ShapePtr b = addRect("b", " grp_1 ");
    const ShapePtr c = addRect("c");
    build(all);
    a->translate(QPointF(0, 2));
    build(all);
    EXPECT_EQ(previewBuilds["a"], 2);
    EXPECT_EQ(previewBuilds["b"], 2);
    EXPECT_EQ(previewBuilds["c"], 1);
}

TEST_F(PreviewCacheTest, DeletedShapesLoseTheirEntries) {
    const ShapePtr a = addRect("a");
    build({a});
    all.clear();
    build({});
    all.push_back(a);
    build({a});
    EXPECT_EQ(previewBuilds["a"], 2);
}

TEST_F(PreviewCacheTest, OriginChangeRecomputesMarkersButNotContours) {
    const ShapePtr a = addRect("a");
    build({a}, true, QPointF(0, 650));
    ASSERT_EQ(cache.zLiftMarkers.size(), 1u);
    build({a}, true, QPointF(0, 650));
    EXPECT_EQ(markerBuilds["a"], 1);
    build({a}, true, QPointF(10, 600));
    EXPECT_EQ(markerBuilds["a"], 2);
    EXPECT_EQ(previewBuilds["a"], 1);
    EXPECT_EQ(cache.zLiftMarkers[0].origin, QPointF(10, 600));
    build({a}, false);
    EXPECT_TRUE(cache.zLiftMarkers.empty());
    build({a}, true, QPointF(10, 600));
    EXPECT_EQ(markerBuilds["a"], 2);
}

TEST_F(PreviewCacheTest, MarkersReuseWhatTheContourBuildLeftOnlyWithinThatBuild) {
    const ShapePtr a = addRect("a");
    const ShapePtr b = addRect("b");
    build({a, b}, true);
    ASSERT_EQ(cache.zLiftMarkers.size(), 2u);
    EXPECT_EQ(cache.zLiftMarkers[0].reusedBuild, 1);
    EXPECT_EQ(cache.zLiftMarkers[1].shapeId, QStringLiteral("b"));
    EXPECT_EQ(cache.zLiftMarkers[1].reusedBuild, 1);
    // Contours kept from an earlier build leave nothing to reuse.
    build({a, b}, true, QPointF(5, 5));
    EXPECT_EQ(cache.zLiftMarkers[0].reusedBuild, std::nullopt);
    build({a}, false);
    a->translate(QPointF(1, 0));
    build({a}, false);
    build({a}, true);
    EXPECT_EQ(previewBuilds["a"], 2);
    EXPECT_EQ(cache.zLiftMarkers[0].reusedBuild, std::nullopt);
    a->translate(QPointF(1, 0));
    build({a}, true);
    EXPECT_EQ(cache.zLiftMarkers[0].reusedBuild, 3);
}

TEST_F(PreviewCacheTest, FailingShapeReportsAtEveryBuildWithoutContoursOrMarkers) {
    const ShapePtr bad = addRect("bad");
    bad->name = "fails";
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(build({bad}, true).empty());
    }
    EXPECT_EQ(previewBuilds["bad"], 1);
    EXPECT_EQ(markerBuilds["bad"], 0);
    EXPECT_TRUE(cache.zLiftMarkers.empty());
    const QString expected = QStringLiteral("bad: Une fraise en V nécessite le mode Gravure en V.");
    EXPECT_EQ(errors, (std::vector<QString>{expected, expected}));
}

TEST_F(PreviewCacheTest, ClearRebuildsEverythingAndExceptionsKeepEarlierEntries) {
    const ShapePtr a = addRect("a");
    const ShapePtr b = addRect("b");
    b->name = "throws";
    EXPECT_THROW(build({a, b}), std::runtime_error);
    build({a});
    EXPECT_EQ(previewBuilds["a"], 1);
    cache.clear();
    build({a});
    EXPECT_EQ(previewBuilds["a"], 2);
}

}  // namespace
}  // namespace quarv
