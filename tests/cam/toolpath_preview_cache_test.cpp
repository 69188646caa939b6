/*
 * Checks when a toolpath preview cache calls its builder again and when it answers from what it
 * kept. The cache is instantiated with small fake types, so call counters and build numbers show
 * what was made anew. Tests put shapes into the fixture's list, usually alter something between
 * two builds, and then compare the counters, the returned contours, the cache's markers and the
 * collected errors. The counters run on from build to build, so an added build or edit shifts the
 * numbers expected after it.
 */
#include "cam/toolpath_preview_cache.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "document/qt_print.h"
#include "document/shape_json.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

// The build number ties a contour to the builder call that made it: one served from the cache
// still shows its old number.
struct FakeContour {
    QString shapeId;
    int build;
};
struct FakeMarker {
    QString shapeId;
    QPointF origin;
    std::optional<int> reusedBuild;  // the preview build whose leftovers it got
};
// What a contour build leaves for the marker build: the first fake lambda fills it through a
// reference, the second reads it through a pointer that may be null.
struct FakeBuilt {
    QString shapeId;
    int build = 0;
};

// Counts the builder's calls per shape; shapes named "fails" report an
// error and give no contour, shapes named "throws" make the builder throw.
class PreviewCacheTest : public ::testing::Test {
  protected:
    using Cache = BasicToolpathPreviewCache<FakeContour, FakeMarker, FakeBuilt>;

    // The cache is declared before the counters and so is constructed before them. This works
    // because makeBuilder only stores `this` in the lambdas, which touch the counters when a build
    // runs.
    PreviewCacheTest() : cache(makeBuilder()) {}

    Cache::Builder makeBuilder() {
        Cache::Builder builder;
        // Looks at the first shape only, so the counts per shape rest on the cache asking for one
        // shape at a time.
        builder.buildToolpathPreview = [this](const ShapeList& shapes, const ShapeList&,
                                              const Cache::Builder::ErrorSink& onError,
                                              FakeBuilt& built) {
            const ShapePtr& shape = shapes.front();
            // Counted before the throw and the error return below, so failed attempts count as
            // well.
            ++previewBuilds[shape->id()];
            built = {shape->id(), previewBuilds[shape->id()]};
            if (shape->name == QLatin1String("throws")) {
                throw std::runtime_error("exporter failed");
            }
            if (shape->name == QLatin1String("fails")) {
                onError(QStringLiteral("Une fraise en V nécessite le mode Gravure en V."));
                return std::vector<FakeContour>{};
            }
            // Two contours per shape, so the second shape of a result starts at index 2. The -1
            // tells the second of a pair from the first.
            return std::vector<FakeContour>{{shape->id(), previewBuilds[shape->id()]},
                                            {shape->id(), -1}};
        };
        builder.buildZLiftPreview = [this](const ShapeList& shapes, const ShapeList&,
                                           QPointF origin, const FakeBuilt* built) {
            const QString id = shapes.front()->id();
            ++markerBuilds[id];
            std::optional<int> reused;
            if (built != nullptr) {
                // Leftovers handed over with another shape would give markers for the wrong
                // contours.
                EXPECT_EQ(built->shapeId, id);
                reused = built->build;
            }
            return std::vector<FakeMarker>{{id, origin, reused}};
        };
        return builder;
    }

    // Hands the whole list `all` to the cache beside the shapes shown, so that a shape can be in
    // the document without being shown. With `edited` null the cache gets no hint about what
    // changed.
    std::vector<FakeContour> build(const ShapeList& shapes, bool zLifts = false,
                                   QPointF origin = QPointF(0, 650),
                                   const ShapeList* edited = nullptr) {
        return cache.build(
            shapes, all, zLifts,
            [this](const ShapePtr& shape, const QString& error) {
                errors.push_back(shape->id() + QStringLiteral(": ") + error);
            },
            origin, toolpathPreviewSignature, edited);
    }

    // Adds the shape to `all` only; it is previewed once a test also passes it to build().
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
    // Reading with operator[] adds a missing id with count 0, which matters where a test compares
    // the whole map.
    std::map<QString, int> previewBuilds;
    std::map<QString, int> markerBuilds;
    // Grows over all builds of a test unless the test clears it.
    std::vector<QString> errors;
};

// The name and the label offset are not part of the signature, so changing them leaves the count
// at 1. A move of 1 mm is, and it rebuilds a but not b.
TEST_F(PreviewCacheTest, RebuildsOnlyWhenTheSignatureChanges) {
    const ShapePtr a = addRect("a");
    const ShapePtr b = addRect("b");
    const std::vector<FakeContour> first = build({b, a});
    ASSERT_EQ(first.size(), 4u);
    // The result follows the order passed in, {b, a}, not the order in which the shapes were
    // added.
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
    // The spaces around the id must not matter: were b taken for a member of another group, its
    // count would stay at 1.
    const ShapePtr b = addRect("b", " grp_1 ");
    const ShapePtr c = addRect("c");
    build(all);
    a->translate(QPointF(0, 2));
    build(all);
    EXPECT_EQ(previewBuilds["a"], 2);
    EXPECT_EQ(previewBuilds["b"], 2);
    EXPECT_EQ(previewBuilds["c"], 1);
}

// A perforated plate: every hole is a member of the plate's contour group,
// so the group's signature holds every member's. Its members' entries keep
// one copy of it between them, not one each (300 members of 4 KB signatures
// held 360 MB).
TEST_F(PreviewCacheTest, AGroupsMembersShareOneCopyOfItsSignature) {
    constexpr int kMembers = 300;
    for (int i = 0; i < kMembers; ++i) {
        addRect(QStringLiteral("hole_%1").arg(i).toLatin1().constData(), "grp_1");
    }
    // About 4 KB per member, so one group signature comes to 300 x 4 KB = 1.2 MB. Only x goes into
    // it, which is why the move below is along x.
    const auto signature = [](const ShapeItem& shape) {
        return (shape.id() + QString::number(shape.position.x())).toStdString() +
               std::string(4000, 'x');
    };
    const auto buildAll = [&] { cache.build(all, all, false, {}, QPointF(0, 650), signature); };
    // Read after the shapes exist, so that their own memory is not counted as growth.
    const std::size_t before = mallinfo2().uordblks;
    buildAll();
    const std::size_t grown = mallinfo2().uordblks - before;
    // 20 << 20 is 20,971,520 bytes: ample for a few copies of the 1.2 MB signature, far too little
    // for one per member.
    EXPECT_LT(grown, 20u << 20) << "bytes held after one build: " << grown;
    // The entries still stand for the group as it is.
    buildAll();
    EXPECT_EQ(previewBuilds["hole_7"], 1);
    // Moves hole_0 but checks hole_7: the change has to reach the other members through the shared
    // signature.
    all.front()->translate(QPointF(1, 0));
    buildAll();
    EXPECT_EQ(previewBuilds["hole_7"], 2);
}

TEST_F(PreviewCacheTest, DeletedShapesLoseTheirEntries) {
    const ShapePtr a = addRect("a");
    build({a});
    all.clear();
    // This empty build is what drops a's entry. Without it the last build would meet an unchanged
    // signature and the count would stay at 1.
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
    // Runs without markers and with the default origin (0, 650). It empties the visible markers,
    // but those kept for (10, 600) must outlast it, as the unchanged count of 2 below shows.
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
    // The second contour build happens in a build without markers. The markers asked for one build
    // later must not get its leftovers, though the contours are still current.
    a->translate(QPointF(1, 0));
    build({a}, false);
    build({a}, true);
    EXPECT_EQ(previewBuilds["a"], 2);
    EXPECT_EQ(cache.zLiftMarkers[0].reusedBuild, std::nullopt);
    // Contours and markers are now made in the same build, so the leftovers of the third contour
    // build are passed on.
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
    // One builder call for two builds: the second takes the failure from the cache and still
    // reports it.
    EXPECT_EQ(previewBuilds["bad"], 1);
    EXPECT_EQ(markerBuilds["bad"], 0);
    EXPECT_TRUE(cache.zLiftMarkers.empty());
    const QString expected = QStringLiteral("bad: Une fraise en V nécessite le mode Gravure en V.");
    EXPECT_EQ(errors, (std::vector<QString>{expected, expected}));
}

// A build told which shapes an edit changed gives what a build looking at
// every shape gives, and leaves nothing for that build to do.
TEST_F(PreviewCacheTest, ABuildAfterANamedEditEqualsAFullOne) {
    struct Case {
        const char* name;
        // Runs between the two builds, may change the shown list, and returns the shapes to be
        // named as edited.
        std::function<ShapeList(ShapeList& shown)> edit;
        // Compared as a whole map. The id "hidden" is in none of them, so building that shape
        // fails the case.
        std::map<QString, int> builds;  // the preview builds after the edit
    };
    // Searches when called, because each case fills `all` with new shapes.
    const auto find = [this](const char* id) {
        for (const ShapePtr& shape : all) {
            if (shape->id() == QLatin1String(id)) {
                return shape;
            }
        }
        return ShapePtr();
    };
    const std::vector<Case> cases = {
        {"one shape moved",
         [&](ShapeList&) {
             find("b")->translate(QPointF(1, 0));
             return ShapeList{find("b")};
         },
         {{"a", 1}, {"b", 2}, {"c", 1}, {"g1", 1}, {"g2", 1}, {"bad", 1}}},
        {"nothing changed",
         [&](ShapeList&) { return ShapeList{find("b")}; },
         {{"a", 1}, {"b", 1}, {"c", 1}, {"g1", 1}, {"g2", 1}, {"bad", 1}}},
        {"a shape not shown",
         [&](ShapeList&) {
             find("hidden")->translate(QPointF(1, 0));
             return ShapeList{find("hidden")};
         },
         {{"a", 1}, {"b", 1}, {"c", 1}, {"g1", 1}, {"g2", 1}, {"bad", 1}}},
        {"a group member moved",
         [&](ShapeList&) {
             find("g1")->translate(QPointF(1, 0));
             return ShapeList{find("g1")};
         },
         {{"a", 1}, {"b", 1}, {"c", 1}, {"g1", 2}, {"g2", 2}, {"bad", 1}}},
        {"a shape joins a group",
         [&](ShapeList&) {
             // Only c is named, yet g1 and g2 must follow, since their group's signature now
             // includes c.
             find("c")->contourGroupId = QStringLiteral("grp");
             return ShapeList{find("c")};
         },
         {{"a", 1}, {"b", 1}, {"c", 2}, {"g1", 2}, {"g2", 2}, {"bad", 1}}},
        {"the failing shape moved",
         [&](ShapeList&) {
             find("bad")->translate(QPointF(1, 0));
             return ShapeList{find("bad")};
         },
         {{"a", 1}, {"b", 1}, {"c", 1}, {"g1", 1}, {"g2", 1}, {"bad", 2}}},
        {"a shown shape left the list",
         [&](ShapeList& shown) {
             // The removed shape a is not named as edited; the cache has to drop its contours from
             // the result unprompted.
             shown.erase(shown.begin());
             find("b")->translate(QPointF(1, 0));
             return ShapeList{find("b")};
         },
         {{"a", 1}, {"b", 2}, {"c", 1}, {"g1", 1}, {"g2", 1}, {"bad", 1}}},
    };
    for (const Case& c : cases) {
        cache.clear();
        all.clear();
        previewBuilds.clear();
        markerBuilds.clear();
        for (const char* id : {"a", "b", "c", "hidden"}) {
            addRect(id);
        }
        addRect("g1", "grp");
        addRect("g2", "grp");
        addRect("bad")->name = "fails";
        ShapeList shown = all;
        // Index 3 is "hidden", so this depends on the order of the ids above.
        shown.erase(shown.begin() + 3);
        build(shown, true);
        const ShapeList edited = c.edit(shown);
        errors.clear();
        const std::vector<FakeContour> told = build(shown, true, QPointF(0, 650), &edited);
        // Copied, because the full build below replaces the cache's markers.
        const std::vector<FakeMarker> toldMarkers = cache.zLiftMarkers;
        const std::vector<QString> toldErrors = errors;
        EXPECT_EQ(previewBuilds, c.builds) << c.name;
        errors.clear();
        // Without an edit list every shape is looked at. Unchanged counts mean the told build had
        // missed nothing.
        const std::vector<FakeContour> full = build(shown, true);
        EXPECT_EQ(previewBuilds, c.builds) << c.name;
        ASSERT_EQ(told.size(), full.size()) << c.name;
        for (std::size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].shapeId, full[i].shapeId) << c.name;
            EXPECT_EQ(told[i].build, full[i].build) << c.name;
        }
        ASSERT_EQ(toldMarkers.size(), cache.zLiftMarkers.size()) << c.name;
        for (std::size_t i = 0; i < toldMarkers.size(); ++i) {
            EXPECT_EQ(toldMarkers[i].shapeId, cache.zLiftMarkers[i].shapeId) << c.name;
        }
        EXPECT_EQ(toldErrors, errors) << c.name;
        EXPECT_EQ(toldErrors.size(), 1u) << c.name;
    }
}

// A build after a named edit that throws leaves the next one to look at
// every shape again.
TEST_F(PreviewCacheTest, AFailedBuildAfterANamedEditIsFollowedByAFullOne) {
    const ShapePtr a = addRect("a");
    const ShapePtr b = addRect("b");
    build(all);
    // The name is not part of the signature; it takes the move on the next line to make the
    // builder run and throw.
    b->name = "throws";
    b->translate(QPointF(1, 0));
    const ShapeList edited = {b};
    EXPECT_THROW(build(all, false, QPointF(0, 650), &edited), std::runtime_error);
    b->name = "";
    // Names only a, although b's build failed. Were the list relied on, b would stay at 2; its
    // third call shows that every shape was checked.
    const ShapeList none = {a};
    build(all, false, QPointF(0, 650), &none);
    EXPECT_EQ(previewBuilds["b"], 3);
}

TEST_F(PreviewCacheTest, ClearRebuildsEverythingAndExceptionsKeepEarlierEntries) {
    const ShapePtr a = addRect("a");
    const ShapePtr b = addRect("b");
    b->name = "throws";
    EXPECT_THROW(build({a, b}), std::runtime_error);
    build({a});
    // a was built before b threw, and its entry was kept: the build after the exception did not
    // call the builder for it again.
    EXPECT_EQ(previewBuilds["a"], 1);
    cache.clear();
    build({a});
    EXPECT_EQ(previewBuilds["a"], 2);
}

}  // namespace
}  // namespace quarv
