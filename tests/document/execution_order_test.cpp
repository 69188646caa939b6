/*
 * Drives an EditorController through edits, undos and plateau switches, and checks that the
 * execution order an ExecutionOrder keeps equals the one orderShapesForExecution builds from
 * nothing. The fixture's listener records the order's ids and then hands the notification to the
 * kept order; expectAsMadeAfresh later replays the sync from those recorded ids. An edit made
 * straight on the document's lists or ids therefore needs a refresh or notifyListeners before that
 * check. Undos are read back while an ExecutionOrder::ReadingSnapshot is alive.
 */
#include "document/execution_order.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <functional>
#include <random>

#include "cam/gcode_export_plan.h"
#include "document/history_snapshot_encoder.h"
#include "document/project_fixture.h"
#include "document/qt_print.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"

namespace quarv {
namespace {

// The kept order, driven as the page drives it, against the order made
// afresh after every notification.
class ExecutionOrderTest : public ::testing::Test {
  protected:
    ExecutionOrderTest() {
        // The ids are copied before documentChanged runs, because the kept order may rewrite them
        // there. With a copy taken afterwards, expectAsMadeAfresh would compare the order's result
        // with itself.
        c.addListener([this] {
            idsAtNotification = c.document.executionOrderShapeIds;
            order.documentChanged();
            order.notificationEnded();
        });
    }

    ShapePtr rect() {
        // Ids count up from r1 in the order of the calls, and the expected orders in the tests are
        // spelled with them.
        return std::make_shared<RectItem>(QStringLiteral("r%1").arg(++made), QPointF(5, 5), 20, 10);
    }
    // The picture is encoded to PNG in memory, so no image file is needed. The counter is shared
    // with rect(): after r1 to r6 the next watermark is w7.
    ShapePtr watermark() {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return std::make_shared<WatermarkItem>(png, QStringLiteral("w%1").arg(++made), QSizeF(2, 2),
                                               QPointF(0, 0), 10, 10, 1.0);
    }

    // The order's ids are those the ids at the notification synced with the
    // shapes make, and the kept order is the one those ids make afresh.
    void expectAsMadeAfresh(const std::string& step) {
        // The first swap puts the recorded ids into the document and the kept order's ids into
        // `synced`. The sync then works on the recorded ids, and the second swap restores the
        // document, leaving the freshly synced ids in `synced` for the comparison.
        std::vector<QString> synced = idsAtNotification;
        std::swap(c.document.executionOrderShapeIds, synced);
        syncExecutionOrderWithShapes(c);
        std::swap(c.document.executionOrderShapeIds, synced);
        ASSERT_EQ(c.document.executionOrderShapeIds, synced) << step;
        ShapeList made;
        const ShapeList& kept = order.current(made);
        // Without this check the comparison below could pass on a list built on the spot, which
        // would say nothing about the kept one.
        ASSERT_TRUE(order.isKept(kept)) << step;
        ASSERT_EQ(kept, orderShapesForExecution(c.shapes(), c.document.executionOrderShapeIds))
            << step;
    }

    // The ids of the kept order, in turn.
    QString keptIds() const {
        // Only a holder for current() to use; the member counter of the same name is hidden here
        // and stays as it was.
        ShapeList made;
        QStringList ids;
        for (const ShapePtr& shape : order.current(made)) {
            ids.push_back(shape->id());
        }
        return ids.join(QLatin1Char(' '));
    }

    // Reads `snapshot` back as an undo does: every shape is read anew.
    void readBack(const std::string& snapshot) {
        // Must be made before the load and outlive it, so that whatever the load notifies reaches
        // the kept order while it knows a snapshot is being read.
        const ExecutionOrder::ReadingSnapshot reading(order);
        fixture.reader.loadProjectFromMap(parseJsonText(snapshot));
    }

    // Declared first because `c` and `order` are initialised from its controller, and members are
    // initialised in the order of declaration. It is also destroyed after them.
    testing::DocumentFixture fixture;
    EditorController& c = fixture.controller;
    ExecutionOrder order{fixture.controller};
    std::vector<QString> idsAtNotification;
    int made = 0;
};

// Makes 300 random edits over two plateaus and compares after each one that was carried out. The
// step number and the kind of edit go into the failure message, so a mismatch can be traced to the
// edit that caused it.
TEST_F(ExecutionOrderTest, FollowsEveryKindOfEditAsAFreshOrderWould) {
    const PlateauPtr first = c.activePlateau();
    const PlateauPtr second = c.addPlateau(QSizeF(300, 300), std::nullopt, 18);
    c.activatePlateau(first);
    for (int i = 0; i < 12; ++i) {
        c.addShape(rect());
    }
    // A fixed seed makes the run repeat with the same standard library, so a failing step number
    // can be reached again.
    std::mt19937 random(7);
    // `count` must be at least 1: with 0, count - 1 would wrap to the largest size. Callers check
    // for empty lists first, and `snapshots` starts with one entry.
    const auto pick = [&random](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    std::vector<std::string> snapshots{fixture.snapshot()};
    const char* const kinds[] = {"add",  "delete",  "select", "reorder", "undo",
                                 "mark", "plateau", "values", "transfer"};
    for (int step = 0; step < 300; ++step) {
        const std::size_t kind = pick(std::size(kinds));
        const std::string what = std::to_string(step) + " " + kinds[kind];
        const ShapeList& shapes = c.shapes();
        // Held as a shared pointer of its own, so the shape stays alive when the step deletes it
        // or moves it to the other plateau. A `continue` below leaves the whole step, with neither
        // a check nor a new snapshot.
        const ShapePtr any = shapes.empty() ? nullptr : shapes[pick(shapes.size())];
        switch (kind) {
            case 0:
                c.addShape(rect());
                break;
            case 1:
                if (!any) {
                    continue;
                }
                c.select(any);
                c.deleteSelected();
                break;
            case 2:
                if (!any) {
                    continue;
                }
                c.select(any);  // to the top of the drawing order
                break;
            case 3: {
                const ShapeList ordered = orderedShapesForExecution(c);
                if (ordered.size() < 2) {
                    continue;
                }
                const auto from = static_cast<int>(pick(ordered.size()));
                // One more value than there are shapes, so that the place after the last one can
                // be drawn too: with 5 shapes `from` is 0 to 4 and `to` is 0 to 5.
                const auto to = static_cast<int>(pick(ordered.size() + 1));
                // This changes the ids alone; the refresh after it is what lets the kept order
                // learn of the move.
                moveInExecutionOrder(c.document.executionOrderShapeIds, ordered, from, to);
                c.refresh();
                break;
            }
            case 4:
                // Picks one of the last four snapshots, or of fewer near the start: with 10 taken,
                // the index is 9 down to 6. The newest one holds the present state, so reading
                // back without any change is covered as well.
                readBack(snapshots[snapshots.size() - 1 -
                                   pick(std::min<std::size_t>(snapshots.size(), 4))]);
                break;
            case 5:
                c.addShape(watermark());
                break;
            case 6:
                c.activatePlateau(c.activePlateau() == first ? second : first);
                break;
            case 7:
                if (!any) {
                    continue;
                }
                // The shape is changed in place, so neither the lists nor the ids differ and the
                // order should stay as it is.
                any->machining.depthMm += 1;
                c.refreshShapes({any});
                break;
            default:
                if (!any) {
                    continue;
                }
                c.select(any);
                c.transferSelectionTo(c.activePlateau() == first ? second : first);
                break;
        }
        expectAsMadeAfresh(what);
        snapshots.push_back(fixture.snapshot());
    }
}

TEST_F(ExecutionOrderTest, ShapesBroughtBackByAnUndoTakeThePlacesTheirIdsHold) {
    for (int i = 0; i < 6; ++i) {
        c.addShape(rect());
    }
    // r3 first, r1 last.
    c.document.executionOrderShapeIds = {QStringLiteral("r3"), QStringLiteral("r2"),
                                         QStringLiteral("r4"), QStringLiteral("r5"),
                                         QStringLiteral("r6"), QStringLiteral("r1")};
    c.refresh();
    const std::string before = fixture.snapshot();
    // These are r1, r3 and r5, so the first and the last of the execution order are among the
    // shapes deleted, and r2, r4 and r6 remain.
    c.setSelection({c.shapes()[0], c.shapes()[2], c.shapes()[4]});
    c.deleteSelected();
    expectAsMadeAfresh("delete");
    readBack(before);
    expectAsMadeAfresh("undo");
    // The shapes read back are new objects, so their old places can be found only through their
    // ids.
    EXPECT_EQ(keptIds(), QStringLiteral("r3 r2 r4 r5 r6 r1"));
}

// The reader's order path, as the page's undo takes it: a snapshot read back
// over the document of the encoder's last pass hands the kept order the
// change it made to the order's ids, and the kept order follows it to the
// order a fresh one makes. Each edit is undone and redone, then every step
// is read back from the last.
TEST_F(ExecutionOrderTest, AReadBackHandsTheKeptOrderTheChangeItMade) {
    // The reader gives a document without tools the built-in ones.
    fixture.tools.ensureDefaultToolPresets();
    ControllerSnapshots snapshots(c, &order);
    HistorySnapshot taken;
    // Encoding at each notification keeps the encoder's last pass level with the document, which
    // is the state a snapshot is then read back over.
    c.addListener([&] { taken = snapshots.encode(); });
    for (int i = 0; i < 10; ++i) {
        c.addShape(rect());
    }
    const auto move = [this](int from, int to) {
        moveInExecutionOrder(c.document.executionOrderShapeIds, orderedShapesForExecution(c), from,
                             to);
        c.refresh();
    };
    struct Edit {
        const char* name;
        std::function<void()> run;
    };
    // The edits build on one another, since each is redone before the next one runs. The 10 shapes
    // become 8 after the delete, 9 after the add and 10 again with the watermark.
    const Edit edits[] = {
        {"reorder", [&] { move(1, 7); }},
        {"delete",
         [&] {
             c.setSelection({c.shapes()[2], c.shapes()[6]});
             c.deleteSelected();
         }},
        {"add", [&] { c.addShape(rect()); }},
        {"bring to the top", [&] { c.select(c.shapes()[0]); }},
        {"reorder to the end", [&] { move(0, 10); }},
        {"values",
         [&] {
             c.shapes()[3]->machining.depthMm += 1;
             c.refreshShapes({c.shapes()[3]});
         }},
        {"watermark", [&] { c.addShape(watermark()); }},
    };
    const auto readBack = [&](const HistorySnapshot& snapshot, const std::string& step) {
        const ExecutionOrder::ReadingSnapshot reading(order);
        ASSERT_TRUE(snapshots.apply(snapshot, fixture.reader)) << step;
        // Shows that the read back restored the whole document, so that the order is not compared
        // on a document that is only partly undone.
        ASSERT_EQ(fixture.snapshot(), snapshot.text()) << step;
        expectAsMadeAfresh(step);
    };
    std::vector<HistorySnapshot> steps{taken};
    for (const Edit& edit : edits) {
        edit.run();
        // Stored before the undo, because a notification during the read back replaces `taken`.
        steps.push_back(taken);
        readBack(steps[steps.size() - 2], std::string("undo ") + edit.name);
        readBack(steps.back(), std::string("redo ") + edit.name);
    }
    // The document stands at the last step here, so reading starts at the one before it. The test
    // k-- > 0 lowers k before the body: 8 steps give k = 6 down to 0, and the unsigned index never
    // wraps inside the loop.
    for (std::size_t k = steps.size() - 1; k-- > 0;) {
        readBack(steps[k], "back to step " + std::to_string(k));
    }
}

// An undo of a move to the other plateau reads the shape moved anew on the
// plateau it came from: the kept order takes it out (or in) as the shape of
// that id, and a switch to either plateau then orders the shapes each holds.
TEST_F(ExecutionOrderTest, AShapeMovedBackByAnUndoIsOrderedAsAFreshOrderWould) {
    fixture.tools.ensureDefaultToolPresets();
    const PlateauPtr first = c.activePlateau();
    const PlateauPtr second = c.addPlateau(QSizeF(300, 300), std::nullopt, 18);
    c.activatePlateau(first);
    for (int i = 0; i < 5; ++i) {
        c.addShape(rect());
    }
    c.document.executionOrderShapeIds = {QStringLiteral("r4"), QStringLiteral("r2"),
                                         QStringLiteral("r5"), QStringLiteral("r1"),
                                         QStringLiteral("r3")};
    c.refresh();
    ControllerSnapshots snapshots(c, &order);
    // Encoded by hand once, as the listener is added only afterwards and the shapes are already
    // there.
    HistorySnapshot taken = snapshots.encode();
    c.addListener([&] { taken = snapshots.encode(); });
    struct Case {
        const char* name;
        // The plateau active while r2 is on the other one, then undone.
        bool secondActive;
        const char* keptAfterUndo;
    };
    const Case cases[] = {
        {"moved off the active plateau", true, ""},
        {"moved back onto the active plateau", false, "r4 r2 r5 r1 r3"},
    };
    for (const Case& test : cases) {
        c.activatePlateau(test.secondActive ? second : first);
        // Taken with the plateau of the case active, since the undo also restores which plateau is
        // active. The move itself is always made from the first one.
        const HistorySnapshot before = taken;
        c.activatePlateau(first);
        // This is r2 in both cases: the undo at the end of the first case puts it back at its
        // place in the list.
        c.select(c.shapes()[1]);
        ASSERT_TRUE(c.transferSelectionTo(second)) << test.name;
        c.activatePlateau(test.secondActive ? second : first);
        expectAsMadeAfresh(std::string(test.name) + ", moved");
        {
            const ExecutionOrder::ReadingSnapshot reading(order);
            ASSERT_TRUE(snapshots.apply(before, fixture.reader)) << test.name;
        }
        ASSERT_EQ(c.activePlateau(), test.secondActive ? second : first) << test.name;
        expectAsMadeAfresh(std::string(test.name) + ", undone");
        EXPECT_EQ(keptIds(), QString::fromLatin1(test.keptAfterUndo)) << test.name;
        // Each plateau is entered twice, so an order put aside when leaving is also taken up
        // again. The last switch ends on the first plateau, whose order is expected below.
        for (const PlateauPtr& plateau : {second, first, second, first}) {
            c.activatePlateau(plateau);
            expectAsMadeAfresh(std::string(test.name) + ", switched");
        }
        EXPECT_EQ(keptIds(), QStringLiteral("r4 r2 r5 r1 r3")) << test.name;
    }
}

// A plateau switched away from and back to takes its order back, unless its
// list changed in between.
TEST_F(ExecutionOrderTest, APlateauSwitchedBackToAfterItsListChangedHasAFreshOrder) {
    const PlateauPtr first = c.activePlateau();
    for (int i = 0; i < 5; ++i) {
        c.addShape(rect());
    }
    const PlateauPtr second = c.addPlateau(QSizeF(300, 300), std::nullopt, 18);
    // The new plateau is active now, but the ids listed are of shapes on the first one: one list
    // of ids serves the whole document.
    c.document.executionOrderShapeIds = {QStringLiteral("r5"), QStringLiteral("r1"),
                                         QStringLiteral("r2"), QStringLiteral("r3"),
                                         QStringLiteral("r4")};
    c.refresh();
    c.activatePlateau(first);
    expectAsMadeAfresh("first");
    c.activatePlateau(second);
    expectAsMadeAfresh("second");
    c.activatePlateau(first);
    expectAsMadeAfresh("first again");
    c.activatePlateau(second);
    // Taken out of the list of the plateau left.
    first->shapes.erase(first->shapes.begin() + 1);
    c.notifyListeners();
    expectAsMadeAfresh("removed");
    c.activatePlateau(first);
    expectAsMadeAfresh("back");
    EXPECT_EQ(keptIds(), QStringLiteral("r5 r1 r3 r4"));
}

// The order of a plateau left is taken back while its list holds the same
// shapes and the order's ids did not change; whatever changed while it was
// left, the order switched back to is the one made afresh.
TEST_F(ExecutionOrderTest, APlateauSwitchedBackToHasTheOrderAFreshOrderWouldHave) {
    struct Case {
        const char* name;
        // Changes the plateau left while the other one is active.
        std::function<void(const PlateauPtr& left, const PlateauPtr& active)> change;
        // The ids expected in the order of the plateau left, once it is active again.
        const char* ids;
    };
    // Puts another object with the same id into the slot, as reading a snapshot does. `was` refers
    // to that very slot, so its id has to be read before the slot is overwritten.
    const auto same = [](const PlateauPtr& left, int place) {
        const ShapePtr& was = left->shapes[static_cast<std::size_t>(place)];
        left->shapes[static_cast<std::size_t>(place)] =
            std::make_shared<RectItem>(was->id(), QPointF(7, 7), 20, 10);
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](const PlateauPtr&, const PlateauPtr&) {}, "r5 r1 r2 r3 r4"},
        {"a shape removed",
         [this](const PlateauPtr& left, const PlateauPtr&) {
             left->shapes.erase(left->shapes.begin() + 1);
             c.notifyListeners();
         },
         "r5 r1 r3 r4"},
        {"its list turned about",
         [this](const PlateauPtr& left, const PlateauPtr&) {
             // Turning the list about leaves the expected order alone, because the ids decide the
             // places.
             std::reverse(left->shapes.begin(), left->shapes.end());
             c.notifyListeners();
         },
         "r5 r1 r2 r3 r4"},
        {"a shape read anew in its place",
         [&](const PlateauPtr& left, const PlateauPtr&) {
             same(left, 2);
             c.notifyListeners();
         },
         "r5 r1 r2 r3 r4"},
        {"a shape of the active plateau moved to it",
         [this](const PlateauPtr& left, const PlateauPtr& active) {
             // r6 goes to the front of the list, yet is expected between r2 and r3, where the ids
             // have it.
             left->shapes.insert(left->shapes.begin(), active->shapes.front());
             active->shapes.erase(active->shapes.begin());
             c.notifyListeners();
         },
         "r5 r1 r2 r6 r3 r4"},
        {"a shape moved to the active plateau and back",
         [this](const PlateauPtr& left, const PlateauPtr& active) {
             // The list ends as it began, but the notification in between shows it without r5, so
             // an order put aside earlier has to survive or be rebuilt.
             const ShapePtr moved = left->shapes.back();
             left->shapes.pop_back();
             active->shapes.push_back(moved);
             c.notifyListeners();
             active->shapes.pop_back();
             left->shapes.push_back(moved);
             c.notifyListeners();
         },
         "r5 r1 r2 r3 r4"},
        {"the order's ids reordered",
         [this](const PlateauPtr&, const PlateauPtr&) {
             // The ids become r4 r3 r6 r2 r1 r5; without r6, which lies on the other plateau, that
             // gives the order expected.
             std::reverse(c.document.executionOrderShapeIds.begin(),
                          c.document.executionOrderShapeIds.end());
             c.notifyListeners();
         },
         "r4 r3 r2 r1 r5"},
    };
    for (const Case& test : cases) {
        // Each case starts on a new document, with the selection of the old one dropped and the
        // counter back at 0 so that the ids are r1 to r6 again. `order` is not made anew and so
        // meets known ids on new shapes.
        c.document = Document();
        c.view.selection.clear();
        c.addFirstPlateau();
        made = 0;
        c.refresh();
        const PlateauPtr first = c.activePlateau();
        for (int i = 0; i < 5; ++i) {
            c.addShape(rect());
        }
        const PlateauPtr second = c.addPlateau(QSizeF(300, 300), std::nullopt, 18);
        c.addShape(rect());
        c.document.executionOrderShapeIds = {QStringLiteral("r5"), QStringLiteral("r1"),
                                             QStringLiteral("r2"), QStringLiteral("r6"),
                                             QStringLiteral("r3"), QStringLiteral("r4")};
        c.refresh();
        // Visiting the first plateau and leaving it lets its order be made and put aside under the
        // ids just set, before the case changes anything.
        c.activatePlateau(first);
        c.activatePlateau(second);
        expectAsMadeAfresh(std::string(test.name) + ", left");
        test.change(first, second);
        expectAsMadeAfresh(std::string(test.name) + ", changed");
        c.activatePlateau(first);
        expectAsMadeAfresh(std::string(test.name) + ", back");
        EXPECT_EQ(keptIds(), QString::fromLatin1(test.ids)) << test.name;
        c.activatePlateau(second);
        expectAsMadeAfresh(std::string(test.name) + ", left again");
    }
}

TEST_F(ExecutionOrderTest, ListsChangedSinceTheLastNotificationGiveAFreshOrder) {
    for (int i = 0; i < 4; ++i) {
        c.addShape(rect());
    }
    ShapeList made;
    // Holding the shape keeps it alive after the erase, so no other shape can take its address and
    // the count at the end is meaningful.
    const ShapePtr taken = c.shapes()[1];
    // Taken out of its list without a notification yet.
    c.shapes().erase(c.shapes().begin() + 1);
    const ShapeList& now = order.current(made);
    // The kept order still stands for the four shapes of the last notification, so current() has
    // to see the difference by itself and give another list.
    EXPECT_FALSE(order.isKept(now));
    EXPECT_EQ(now, orderShapesForExecution(c.shapes(), c.document.executionOrderShapeIds));
    EXPECT_EQ(std::count(now.begin(), now.end(), taken), 0);
}

TEST_F(ExecutionOrderTest, AnIdListedTwiceInTheListsIsOrderedAsAFreshOrderWould) {
    c.addShape(rect());
    c.addShape(rect());
    // A second shape under the id of the first.
    c.addShape(std::make_shared<RectItem>(QStringLiteral("r1"), QPointF(40, 40), 5, 5));
    expectAsMadeAfresh("twin");
    // One of the two shapes named r1 is selected and then deleted, so an order that looked shapes
    // up by id alone could take the wrong one.
    c.select(c.shapes()[0]);
    expectAsMadeAfresh("select");
    c.deleteSelected();
    expectAsMadeAfresh("delete");
}

}  // namespace
}  // namespace quarv
