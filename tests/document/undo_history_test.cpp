#include "document/undo_history.h"
#include "document/history_snapshot_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "document/project_fixture.h"
#include "document/qt_print.h"
#include "document/shape_json.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

// Appends `count` rectangles "rect_100" on, each a step further down the
// plateau than the one before.
void addRectangles(ShapeList& shapes, int count) {
    for (int i = 0; i < count; ++i) {
        shapes.push_back(std::make_shared<RectItem>(QStringLiteral("rect_%1").arg(100 + i),
                                                    QPointF(i, 2 * i), 10, 5));
    }
}

// Records a step at each notification, the execution order first listing
// every shape of the first plateau, as the page keeps it.
void recordWithTheFirstPlateauOrdered(EditorController& c, UndoHistory& history) {
    c.addListener([&c, &history] {
        c.document.executionOrderShapeIds.clear();
        for (const ShapePtr& shape : c.document.foamPlateaus[0]->shapes) {
            c.document.executionOrderShapeIds.push_back(shape->id());
        }
        history.recordHistoryChangeIfNeeded();
    });
}

// An edit of the document, named for the steps of a table.
struct Edit {
    const char* name;
    std::function<void()> run;
};

// The page's wiring of the history: snapshots taken by their changes, and
// read back over the document; `taken` is the text of the last one taken.
// It starts from the document as it stands, the first plateau ordered.
struct ReadBackHistory {
    explicit ReadBackHistory(testing::DocumentFixture& fixture)
        : snapshots(fixture.controller),
          history(
              [this] {
                  HistorySnapshot snapshot = snapshots.encode();
                  taken = snapshot.text();
                  return snapshot;
              },
              [&fixture](const Json& snapshot) { fixture.reader.loadProjectFromMap(snapshot); }) {
        history.setSnapshotApplier([this, &fixture](const HistorySnapshot& s) {
            return snapshots.apply(s, fixture.reader);
        });
        recordWithTheFirstPlateauOrdered(fixture.controller, history);
        fixture.controller.refresh();
        history.resetHistory();
    }

    ControllerSnapshots snapshots;
    std::string taken;
    UndoHistory history;
};

// The page's wiring: every notification records a step when the snapshot
// changed; undo loads snapshots through the reader.
class UndoHistoryTest : public ::testing::Test {
  protected:
    UndoHistoryTest()
        : history([this] { return fixture.snapshot(); },
                  [this](const Json& snapshot) { fixture.reader.loadProjectFromMap(snapshot); },
                  [this](const QString& message) { messages.push_back(message); }) {
        testing::buildGoldenDocument(fixture);
        fixture.controller.addListener([this] { history.recordHistoryChangeIfNeeded(); });
        history.resetHistory();
    }

    ShapePtr firstShape() { return fixture.controller.document.foamPlateaus[0]->shapes.front(); }

    void moveFirstShape(double dx) {
        firstShape()->translate(QPointF(dx, 0));
        fixture.controller.refresh();
    }

    testing::DocumentFixture fixture;
    UndoHistory history;
    std::vector<QString> messages;
};

TEST_F(UndoHistoryTest, UndoAndRedoReturnExactlyToEarlierStates) {
    const std::string original = fixture.snapshot();
    moveFirstShape(5);
    const std::string moved = fixture.snapshot();
    history.undo();
    EXPECT_EQ(fixture.snapshot(), original);
    history.redo();
    EXPECT_EQ(fixture.snapshot(), moved);
    history.undo();
    moveFirstShape(1);
    EXPECT_FALSE(history.canRedo());
    EXPECT_TRUE(messages.empty());
}

// The page records its steps through the caching encoder: undo and redo over
// edits and a reload give back exactly the earlier documents.
TEST(UndoHistoryCachingTest, UndoThroughTheCachingEncoderRestoresExactly) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    HistorySnapshotEncoder encoder;
    UndoHistory history(
        [&] { return encoder.encode(fixture.controller.document, fixture.controller.view); },
        [&](const Json& snapshot) { fixture.reader.loadProjectFromMap(snapshot); });
    fixture.controller.addListener([&] { history.recordHistoryChangeIfNeeded(); });
    history.resetHistory();
    ShapeList& shapes = fixture.controller.document.foamPlateaus[0]->shapes;
    std::vector<std::string> states = {fixture.snapshot()};
    shapes[0]->translate(QPointF(2, 0));
    fixture.controller.refresh();
    states.push_back(fixture.snapshot());
    shapes[1]->machining.depthMm = 4;
    shapes[1]->name = "renamed";
    fixture.controller.refresh();
    states.push_back(fixture.snapshot());
    for (int i = 2; i > 0; --i) {
        history.undo();
        EXPECT_EQ(fixture.snapshot(), states[static_cast<std::size_t>(i - 1)]) << i;
    }
    // The shapes are new objects now; editing one still records a step.
    fixture.controller.document.foamPlateaus[0]->shapes[1]->machining.depthMm = 8;
    fixture.controller.refresh();
    EXPECT_TRUE(history.canUndo());
    history.undo();
    EXPECT_EQ(fixture.snapshot(), states[0]);
    EXPECT_EQ(encoder.encode(fixture.controller.document, fixture.controller.view).text(),
              states[0]);
}

// Snapshots share the texts of the shapes an edit left alone: the pieces of
// every other shape are the same objects in both, and only the edited one is
// new.
TEST(UndoHistoryCachingTest, SnapshotsShareTheTextsOfUnchangedShapes) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    ShapeList& shapes = fixture.controller.document.foamPlateaus[0]->shapes;
    addRectangles(shapes, 150);
    HistorySnapshotEncoder encoder;
    const HistorySnapshot before =
        encoder.encode(fixture.controller.document, fixture.controller.view);
    shapes[120]->translate(QPointF(1, 0));
    const HistorySnapshot after =
        encoder.encode(fixture.controller.document, fixture.controller.view);
    EXPECT_EQ(after.text(), fixture.snapshot());
    const std::vector<HistorySnapshot::Piece> a = before.pieces();
    const std::vector<HistorySnapshot::Piece> b = after.pieces();
    ASSERT_EQ(a.size(), b.size());
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            changed.push_back(*b[i]);
        }
    }
    // The edited shape stands in its plateau and in the top-level list.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0], changed[1]);
    EXPECT_EQ(changed[0], encodeJson(serializeShape(*shapes[120]), false));
    // Nothing changed: the same snapshot.
    EXPECT_EQ(encoder.encode(fixture.controller.document, fixture.controller.view).pieces(), b);
}

// Many edits of a larger document, undone one by one and then redone: every
// step gives back the document text byte for byte.
// Edits that name their shapes (a drag, an inspector field) mixed with edits
// that do not: the snapshot the history takes equals the full text after each
// notification, and undo and redo give every text back byte for byte.
TEST(UndoHistoryCachingTest, EditsThatNameTheirShapesGiveTheFullTextAndUndoExactly) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    ShapeList& shapes = c.document.foamPlateaus[0]->shapes;
    addRectangles(shapes, 150);
    const auto snapshots = controllerSnapshots(c);
    std::string taken;
    UndoHistory history(
        [&] {
            HistorySnapshot snapshot = snapshots();
            taken = snapshot.text();
            return snapshot;
        },
        [&](const Json& snapshot) { fixture.reader.loadProjectFromMap(snapshot); });
    recordWithTheFirstPlateauOrdered(c, history);
    c.refresh();
    history.resetHistory();
    const ShapePtr outside = std::make_shared<RectItem>(QStringLiteral("outside"), QPointF(), 1, 1);
    std::vector<std::string> states = {fixture.snapshot()};
    for (int step = 0; step < 30; ++step) {
        ShapeList& now = c.document.foamPlateaus[0]->shapes;
        const ShapePtr a = now[static_cast<std::size_t>(step * 37 % 140)];
        const ShapePtr b = now[static_cast<std::size_t>(step * 11 % 140)];
        switch (step % 5) {
            case 0:  // a drag of two shapes
                a->translate(QPointF(0.25, -1));
                b->translate(QPointF(0.25, -1));
                c.refreshShapes({a, b});
                break;
            case 1:  // a field of one shape; a shape outside the document
                a->machining.depthMm = step;
                outside->machining.depthMm = step;
                c.refreshShapes({a, outside});
                break;
            case 2:  // a shape added, told as any change
                now.push_back(std::make_shared<RectItem>(QStringLiteral("new_%1").arg(step),
                                                         QPointF(step, 1), 3, 4));
                c.refresh();
                break;
            case 3:  // a name, which the snapshot holds
                a->name = QStringLiteral("renamed %1").arg(step);
                c.refreshShapes({a});
                break;
            default:  // a shape removed
                now.erase(now.begin() + step);
                c.refresh();
        }
        ASSERT_EQ(taken, fixture.snapshot()) << step;
        states.push_back(fixture.snapshot());
        // A named edit that changed nothing is no step.
        c.refreshShapes({a});
    }
    ASSERT_EQ(history.undoSnapshots().size(), 30u);
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        history.undo();
        ASSERT_EQ(fixture.snapshot(), states[i - 1]) << i;
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
        history.redo();
        ASSERT_EQ(fixture.snapshot(), states[i]) << i;
    }
}

// Shapes added with a record of them, on both plateaus, mixed with later
// changes of those shapes told by name, told as any change, or through a
// second plateau's list: the snapshot equals the full text after each
// notification, and undo and redo give every text back byte for byte.
TEST(UndoHistoryCachingTest, AdditionsThatNameTheirShapesGiveTheFullTextAndUndoExactly) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    c.addPlateau(QSizeF(300, 200), EditorController::defaultStock(), 30);
    const auto snapshots = controllerSnapshots(c);
    std::string taken;
    UndoHistory history(
        [&] {
            HistorySnapshot snapshot = snapshots();
            taken = snapshot.text();
            return snapshot;
        },
        [&](const Json& snapshot) { fixture.reader.loadProjectFromMap(snapshot); });
    // The execution order lists every shape, as the page keeps it.
    c.addListener([&] {
        c.document.executionOrderShapeIds.clear();
        for (const PlateauPtr& plateau : c.document.foamPlateaus) {
            for (const ShapePtr& shape : plateau->shapes) {
                c.document.executionOrderShapeIds.push_back(shape->id());
            }
        }
        history.recordHistoryChangeIfNeeded();
    });
    c.refresh();
    history.resetHistory();
    std::vector<std::string> states = {fixture.snapshot()};
    ShapeList added;
    for (int step = 0; step < 24; ++step) {
        ShapeList& first = c.document.foamPlateaus[0]->shapes;
        ShapeList& second = c.document.foamPlateaus[1]->shapes;
        switch (step % 6) {
            case 0:    // a drawing on the first plateau, whose shapes the text holds twice
            case 2: {  // one on the second, with the selection on it
                ShapeList& list = step % 6 == 0 ? first : second;
                added.clear();
                for (int i = 0; i < 3; ++i) {
                    added.push_back(std::make_shared<RectItem>(
                        QStringLiteral("drawn_%1_%2").arg(step).arg(i), QPointF(step, i), 3, 2));
                }
                list.insert(list.end(), added.begin(), added.end());
                c.view.selection = added;
                c.refreshAdded(added);
                break;
            }
            case 1:  // an added shape moved, told as any change
            case 3:
                added[1]->translate(QPointF(0.5, -0.25));
                c.refresh();
                break;
            case 4:  // one renamed and told by name
                added[0]->name = QStringLiteral("named %1").arg(step);
                c.refreshShapes({added[0]});
                break;
            default:  // one removed
                second.erase(second.begin());
                c.refresh();
        }
        ASSERT_EQ(taken, fixture.snapshot()) << step;
        states.push_back(fixture.snapshot());
        // Records that changed nothing are no step.
        c.refreshAdded({});
        c.refreshShapes({added[2]});
        c.refresh();
        ASSERT_EQ(taken, fixture.snapshot()) << step;
    }
    ASSERT_EQ(history.undoSnapshots().size(), 24u);
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        history.undo();
        ASSERT_EQ(fixture.snapshot(), states[i - 1]) << i;
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
        history.redo();
        ASSERT_EQ(fixture.snapshot(), states[i]) << i;
    }
}

TEST(UndoHistoryCachingTest, UndoAndRedoOverManyEditsRestoreEveryTextExactly) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    ShapeList& shapes = fixture.controller.document.foamPlateaus[0]->shapes;
    addRectangles(shapes, 200);
    HistorySnapshotEncoder encoder;
    UndoHistory history(
        [&] { return encoder.encode(fixture.controller.document, fixture.controller.view); },
        [&](const Json& snapshot) { fixture.reader.loadProjectFromMap(snapshot); });
    recordWithTheFirstPlateauOrdered(fixture.controller, history);
    fixture.controller.refresh();
    history.resetHistory();
    std::vector<std::string> states = {fixture.snapshot()};
    for (int step = 0; step < 40; ++step) {
        ShapeList& now = fixture.controller.document.foamPlateaus[0]->shapes;
        const std::size_t at = static_cast<std::size_t>(step * 37 % 190);
        switch (step % 4) {
            case 0:
                now[at]->translate(QPointF(0.25, -1));
                break;
            case 1:
                now[at]->machining.depthMm = step;
                break;
            case 2:
                now.erase(now.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            default:
                now.insert(now.begin() + static_cast<std::ptrdiff_t>(at),
                           std::make_shared<RectItem>(QStringLiteral("new_%1").arg(step),
                                                      QPointF(step, 1), 3, 4));
        }
        fixture.controller.refresh();
        states.push_back(fixture.snapshot());
    }
    ASSERT_EQ(history.undoSnapshots().size(), 40u);
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        history.undo();
        ASSERT_EQ(fixture.snapshot(), states[i - 1]) << i;
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
        history.redo();
        ASSERT_EQ(fixture.snapshot(), states[i]) << i;
    }
    EXPECT_FALSE(history.canRedo());
}

// Shapes reordered at large, so that following a list beside its last
// version finds most of them by its map: each snapshot equals the full
// text, and undo and redo, read back over the document as the page does,
// give every text back and keep the shapes that only moved.
TEST(UndoHistoryCachingTest, ListsReorderedAtLargeUndoExactlyAndKeepTheirShapes) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    ShapeList& shapes = c.document.foamPlateaus[0]->shapes;
    addRectangles(shapes, 60);
    ReadBackHistory wired(fixture);
    std::string& taken = wired.taken;
    UndoHistory& history = wired.history;
    const auto rectangles = [](const ShapeList& list) {
        std::vector<const ShapeItem*> found;
        for (const ShapePtr& shape : list) {
            if (shape->type() == ShapeType::rect) {
                found.push_back(shape.get());
            }
        }
        return found;
    };
    const auto reverse = [&](std::size_t from, std::size_t to) {
        ShapeList& now = c.document.foamPlateaus[0]->shapes;
        std::reverse(now.begin() + static_cast<std::ptrdiff_t>(from),
                     now.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const std::vector<Edit> edits = {
        {"a range reversed",
         [&] {
             reverse(5, 45);
             c.refresh();
         }},
        {"a block moved to the back",
         [&] {
             ShapeList& now = c.document.foamPlateaus[0]->shapes;
             std::rotate(now.begin(), now.begin() + 20, now.end());
             c.refresh();
         }},
        {"shapes added amid a reversal, told as added",
         [&] {
             reverse(10, 40);
             ShapeList& now = c.document.foamPlateaus[0]->shapes;
             ShapeList drawn;
             drawn.push_back(
                 std::make_shared<RectItem>(QStringLiteral("drawn"), QPointF(1, 1), 3, 2));
             now.insert(now.begin() + 25, drawn.front());
             c.refreshAdded(drawn);
         }},
        {"everything reversed",
         [&] {
             reverse(0, c.document.foamPlateaus[0]->shapes.size());
             c.refresh();
         }},
    };
    std::vector<std::string> states = {fixture.snapshot()};
    std::vector<ShapeList> lists;
    lists.push_back(shapes);
    for (const Edit& edit : edits) {
        edit.run();
        ASSERT_EQ(taken, fixture.snapshot()) << edit.name;
        states.push_back(fixture.snapshot());
        lists.push_back(c.document.foamPlateaus[0]->shapes);
    }
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        history.undo();
        ASSERT_EQ(fixture.snapshot(), states[i - 1]) << edits[i - 1].name;
        // Every rectangle, which its text holds whole, is the one the list
        // held then, taken as it stood.
        EXPECT_EQ(rectangles(c.document.foamPlateaus[0]->shapes), rectangles(lists[i - 1]))
            << edits[i - 1].name;
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
        history.redo();
        ASSERT_EQ(fixture.snapshot(), states[i]) << edits[i - 1].name;
    }
}

// Edits across two plateaus, undone and redone through the read-back as the
// page wires it: the step recorded after each undo or redo is the full text
// of the document, and where the read-back took the lists over, it is the
// snapshot read back, chunk for chunk.
TEST(UndoHistoryCachingTest, ReadBackStepsRecordTheFullTextAndShareTheSnapshotRead) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    addRectangles(c.document.foamPlateaus[0]->shapes, 150);
    // Linked shapes all along: the read-back names each one it keeps, at
    // its place in the list it makes.
    for (std::size_t i = 2; i < c.document.foamPlateaus[0]->shapes.size(); i += 3) {
        c.document.toolLibrary.front().applyTo(c.document.foamPlateaus[0]->shapes[i]->machining);
    }
    const PlateauPtr second = c.addPlateau(QSizeF(600, 400), EditorController::defaultStock(), 30);
    c.activatePlateau(c.document.foamPlateaus[0], false);
    for (int i = 0; i < 80; ++i) {
        second->shapes.push_back(
            std::make_shared<RectItem>(QStringLiteral("other_%1").arg(i), QPointF(i, i), 4, 4));
    }
    ReadBackHistory wired(fixture);
    std::string& taken = wired.taken;
    UndoHistory& history = wired.history;
    const auto list = [&](std::size_t plateau) -> ShapeList& {
        return c.document.foamPlateaus[plateau]->shapes;
    };
    const auto at = [](ShapeList& shapes, std::size_t place) {
        return shapes.begin() + static_cast<std::ptrdiff_t>(place);
    };
    const std::vector<Edit> edits = {
        {"a value edited",
         [&] {
             list(0)[70]->translate(QPointF(2, 0));
             c.refreshShapes({list(0)[70]});
         }},
        {"a shape deleted",
         [&] {
             list(0).erase(at(list(0), 30));
             c.refresh();
         }},
        {"a shape brought to the top",
         [&] {
             std::rotate(at(list(0), 90), at(list(0), 91), list(0).end());
             c.refresh();
         }},
        {"a shape moved to the other plateau",
         [&] {
             list(1).insert(at(list(1), 40), list(0)[12]);
             list(0).erase(at(list(0), 12));
             c.refresh();
         }},
        {"a shape drawn, told as added",
         [&] {
             ShapeList drawn{
                 std::make_shared<RectItem>(QStringLiteral("drawn"), QPointF(5, 5), 3, 2)};
             list(1).insert(at(list(1), 7), drawn.front());
             c.refreshAdded(drawn);
         }},
        {"the linked tool preset changed",
         [&] {
             c.document.toolLibrary.front().feedRateMmMin = 1500;
             fixture.tools.syncAllLinkedShapesWithToolPresets();
             c.refresh();
         }},
        {"a plateau added",
         [&] { c.addPlateau(QSizeF(300, 300), EditorController::defaultStock(), 20); }},
    };
    std::vector<std::string> states = {fixture.snapshot()};
    for (const Edit& edit : edits) {
        edit.run();
        ASSERT_TRUE(taken == fixture.snapshot()) << edit.name;
        states.push_back(fixture.snapshot());
    }
    ASSERT_EQ(history.undoSnapshots().size(), edits.size());
    // Whether the step recorded holds the lists of the snapshot read back.
    std::size_t sharing = 0;
    const auto step = [&](bool undo, std::size_t to, const char* name) {
        const HistorySnapshot read =
            undo ? history.undoSnapshots().back() : history.redoSnapshots().back();
        undo ? history.undo() : history.redo();
        ASSERT_TRUE(fixture.snapshot() == states[to]) << name;
        ASSERT_TRUE(taken == fixture.snapshot()) << name;
        const HistorySnapshot& recorded = history.currentSnapshot();
        // The plateaus' lists; the top-level one repeats the first.
        bool shares = read.lists().size() == recorded.lists().size();
        for (std::size_t l = 0; shares && l + 1 < read.lists().size(); ++l) {
            shares = read.lists()[l].chunks == recorded.lists()[l].chunks;
        }
        sharing += shares ? 1 : 0;
    };
    for (std::size_t i = edits.size(); i > 0; --i) {
        step(true, i - 1, edits[i - 1].name);
    }
    for (std::size_t i = 1; i <= edits.size(); ++i) {
        step(false, i, edits[i - 1].name);
    }
    EXPECT_EQ(sharing, 2 * edits.size());
}

// A list of shapes that all read back as they are is made over the list it
// replaces: undone and redone, each edit gives the list it held, of the very
// shapes it held, and the step recorded is the snapshot read, its linked
// shapes named at their places.
TEST(UndoHistoryCachingTest, AListMadeOverTheOneItReplacesHoldsItsOwnShapes) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    ShapeList& shapes = c.document.foamPlateaus[0]->shapes;
    shapes.clear();
    addRectangles(shapes, 200);
    for (std::size_t i = 1; i < shapes.size(); i += 3) {
        c.document.toolLibrary.front().applyTo(shapes[i]->machining);
    }
    ReadBackHistory wired(fixture);
    UndoHistory& history = wired.history;
    const auto at = [&shapes](std::size_t place) {
        return shapes.begin() + static_cast<std::ptrdiff_t>(place);
    };
    const std::vector<Edit> edits = {
        {"a shape brought to the top",
         [&] {
             std::rotate(at(40), at(41), shapes.end());
             c.refresh();
         }},
        {"the last shape taken to the bottom",
         [&] {
             std::rotate(shapes.begin(), shapes.end() - 1, shapes.end());
             c.refresh();
         }},
        {"a shape deleted near the end",
         [&] {
             shapes.erase(at(190));
             c.refresh();
         }},
        {"the first shape deleted",
         [&] {
             shapes.erase(shapes.begin());
             c.refresh();
         }},
        {"two shapes swapped",
         [&] {
             std::swap(shapes[20], shapes[150]);
             c.refresh();
         }},
    };
    std::vector<ShapeList> lists = {shapes};
    std::vector<std::string> states = {fixture.snapshot()};
    for (const Edit& edit : edits) {
        edit.run();
        lists.push_back(shapes);
        states.push_back(fixture.snapshot());
    }
    const auto step = [&](bool undo, std::size_t to, const char* name) {
        const HistorySnapshot read =
            undo ? history.undoSnapshots().back() : history.redoSnapshots().back();
        std::unordered_map<QString, const ShapeItem*> held;
        for (const ShapePtr& shape : shapes) {
            held.emplace(shape->id(), shape.get());
        }
        undo ? history.undo() : history.redo();
        // Every shape the list held is the one it holds now; only a shape
        // deleted is read again.
        ASSERT_EQ(shapes.size(), lists[to].size()) << name;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            ASSERT_EQ(shapes[i]->id(), lists[to][i]->id()) << name << ", shape " << i;
            const auto found = held.find(shapes[i]->id());
            ASSERT_TRUE(found == held.end() || found->second == shapes[i].get())
                << name << ", shape " << i;
        }
        EXPECT_TRUE(fixture.snapshot() == states[to]) << name;
        EXPECT_TRUE(wired.taken == states[to]) << name;
        EXPECT_EQ(read.lists().front().chunks, history.currentSnapshot().lists().front().chunks)
            << name;
    };
    for (std::size_t i = edits.size(); i > 0; --i) {
        step(true, i - 1, edits[i - 1].name);
    }
    for (std::size_t i = 1; i <= edits.size(); ++i) {
        step(false, i, edits[i - 1].name);
    }
}

// A kept shape linked to a tool preset is synced with the preset when read
// back: where that changes it, the step recorded is still the full text.
TEST(UndoHistoryCachingTest, AKeptLinkedShapeTheReadBackSyncsIsRecordedAsItIsNow) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    ShapeList& shapes = c.document.foamPlateaus[0]->shapes;
    addRectangles(shapes, 20);
    const ShapePtr circle = shapes[1];
    ReadBackHistory wired(fixture);
    std::string& taken = wired.taken;
    UndoHistory& history = wired.history;
    // The preset changes behind its linked circle.
    c.document.toolLibrary.front().feedRateMmMin = 1500;
    c.refresh();
    history.resetHistory();
    shapes.erase(shapes.begin() + 10);
    c.refresh();
    history.undo();
    EXPECT_EQ(c.document.foamPlateaus[0]->shapes.size(), 24u);
    EXPECT_EQ(circle->machining.feedRateMmMin, 1500);
    EXPECT_TRUE(taken == fixture.snapshot());
    history.redo();
    EXPECT_TRUE(taken == fixture.snapshot());
}

// Undo and redo over a list of several chunks, whose linked shapes and
// texts to read stand amid runs of shapes kept: every shape kept is the one
// the list held, and the listeners hear of the shapes read, then of the kept
// shapes linked to a tool preset, each in list order.
TEST(UndoHistoryCachingTest, ReadBackNamesTheShapesReadAndTheKeptLinkedShapes) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    ShapeList& shapes = c.document.foamPlateaus[0]->shapes;
    addRectangles(shapes, 300);
    for (std::size_t i = 7; i < shapes.size(); i += 9) {
        c.document.toolLibrary[0].applyTo(shapes[i]->machining);
    }
    // A text, read each time, amid the runs.
    shapes.insert(shapes.begin() + 150,
                  std::make_shared<TextItem>("text_amid", QPointF(4, 4), "amid", 6,
                                             TextVectorFont::robotoBold, false));
    ReadBackHistory wired(fixture);
    UndoHistory& history = wired.history;
    std::uint64_t syncedAt = 0;
    ShapeList named;
    c.addListener([&] {
        bool added = false;
        const ShapeList* changed = c.changedSince(syncedAt, added);
        named = changed != nullptr && added ? *changed : ShapeList{};
    });
    c.refresh();
    history.resetHistory();
    std::vector<std::string> states = {fixture.snapshot()};
    shapes[201]->translate(QPointF(1, 0));
    c.refresh();
    states.push_back(fixture.snapshot());
    // Steps the history to `state`, and gives the ids of the shapes read.
    const auto step = [&](const std::function<void()>& run, const std::string& state) {
        const ShapeList before = c.document.foamPlateaus[0]->shapes;
        run();
        EXPECT_EQ(fixture.snapshot(), state);
        const ShapeList& now = c.document.foamPlateaus[0]->shapes;
        EXPECT_EQ(now.size(), before.size());
        ShapeList read;
        ShapeList linked;
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
            if (now[i] != before[i]) {
                read.push_back(now[i]);
                ids.push_back(now[i]->id().toStdString());
            } else if (now[i]->machining.toolPresetId) {
                linked.push_back(now[i]);
            }
        }
        ShapeList expected = read;
        expected.insert(expected.end(), linked.begin(), linked.end());
        EXPECT_EQ(named, expected);
        return ids;
    };
    // Undo reads the edited rectangle and the texts, and keeps every other
    // shape.
    EXPECT_EQ(step([&] { history.undo(); }, states[0]),
              (std::vector<std::string>{"text_0004", "text_amid", "rect_296"}));
    step([&] { history.redo(); }, states[1]);
}

// A snapshot is read back by what it shares with the document only over the
// document of the last snapshot taken: elsewhere the read-back declines and
// changes nothing (the history then reads the whole text).
TEST(UndoHistoryCachingTest, ReadBackOverAnotherDocumentDeclinesAndChangesNothing) {
    struct Case {
        const char* name;
        // Changes the document after the snapshot was taken, behind the
        // encoder's back, and gives the snapshot to read back.
        std::function<HistorySnapshot(EditorController&, const HistorySnapshot&)> change;
    };
    const std::vector<Case> cases = {
        {"a snapshot of one text",
         [](EditorController&, const HistorySnapshot& taken) {
             return HistorySnapshot(taken.text());
         }},
        {"a shape added to a list",
         [](EditorController& c, const HistorySnapshot& taken) {
             addRectangles(c.document.foamPlateaus[0]->shapes, 1);
             return taken;
         }},
        {"a shape replaced by an equal one at its place",
         [](EditorController& c, const HistorySnapshot& taken) {
             ShapePtr& third = c.document.foamPlateaus[0]->shapes[2];
             third = deserializeShape(serializeShape(*third));
             return taken;
         }},
    };
    for (const Case& test : cases) {
        testing::DocumentFixture fixture;
        testing::buildGoldenDocument(fixture);
        EditorController& c = fixture.controller;
        addRectangles(c.document.foamPlateaus[0]->shapes, 6);
        ControllerSnapshots snapshots(c);
        const HistorySnapshot taken = snapshots.encode();
        const HistorySnapshot snapshot = test.change(c, taken);
        const std::string before = fixture.snapshot();
        const ShapeList shapes = c.document.foamPlateaus[0]->shapes;
        EXPECT_FALSE(snapshots.apply(snapshot, fixture.reader)) << test.name;
        EXPECT_EQ(fixture.snapshot(), before) << test.name;
        EXPECT_EQ(c.document.foamPlateaus[0]->shapes, shapes) << test.name;
    }
}

// A read-back's lists that would take a place of the last pass twice (a
// shape its list holds twice, kept at its place at the front and taken
// again at the back) are not taken over: the pass after the notification
// follows the lists itself, and every later snapshot is the full text.
TEST(UndoHistoryCachingTest, ExpectedListsThatTakeAPlaceTwiceAreNotTakenOver) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    const Document& document = fixture.controller.document;
    const ViewState& view = fixture.controller.view;
    ShapeList& shapes = fixture.controller.document.foamPlateaus[0]->shapes;
    ASSERT_EQ(shapes.size(), 4u);
    shapes.push_back(shapes.front());
    HistorySnapshotEncoder encoder;
    const HistorySnapshot last = encoder.encode(document, view);
    using Run = HistorySnapshotEncoder::Run;
    encoder.expect(last, {{Run{nullptr, 0, 0, 4}, Run{nullptr, 0, 0, 1}}}, {}, std::nullopt);
    const ShapeList none;
    EXPECT_EQ(encoder.encode(document, view, nullptr, &none).text(), fixture.snapshot());
    shapes[1]->translate(QPointF(2, 0));
    EXPECT_EQ(encoder.encode(document, view).text(), fixture.snapshot());
}

TEST_F(UndoHistoryTest, ASnapshotTheApplierDeclinesIsReadWholeAndOneItCannotReadIsReported) {
    int applied = 0;
    history.setSnapshotApplier([&](const HistorySnapshot&) {
        ++applied;
        return false;
    });
    const std::string before = fixture.snapshot();
    moveFirstShape(5);
    history.undo();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(fixture.snapshot(), before);

    history.setSnapshotApplier([](const HistorySnapshot&) -> bool {
        throw JsonTextError(QStringLiteral("Unexpected end."), JsonTextError::Kind::syntax);
    });
    history.redo();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back(), QStringLiteral("Undo failed: Invalid history snapshot."));
    EXPECT_EQ(fixture.snapshot(), before);
}

TEST_F(UndoHistoryTest, DragInOneTransactionIsOneStepAndAReturnTripIsNone) {
    {
        HistoryTransaction drag(history);
        moveFirstShape(5);
        moveFirstShape(-5);
    }
    EXPECT_FALSE(history.canUndo());
    {
        HistoryTransaction drag(history);
        for (int i = 0; i < 10; ++i) {
            moveFirstShape(1);
        }
        HistoryTransaction nested(history);  // ignored: the outermost wins
    }
    EXPECT_EQ(history.undoSnapshots().size(), 1u);
    EXPECT_FALSE(history.transactionOpen());
}

TEST_F(UndoHistoryTest, InnerTransactionLeavesTheOuterOneOpenSoOneEditIsOneStep) {
    const std::string original = fixture.snapshot();
    {
        HistoryTransaction outer(history);
        moveFirstShape(2);
        {
            HistoryTransaction inner(history);
            moveFirstShape(3);
        }
        EXPECT_TRUE(history.transactionOpen());
        moveFirstShape(4);
    }
    EXPECT_FALSE(history.transactionOpen());
    ASSERT_EQ(history.undoSnapshots().size(), 1u);
    history.undo();
    EXPECT_EQ(fixture.snapshot(), original);
}

TEST_F(UndoHistoryTest, UndoDuringADragRecordsTheDragThenUndoesIt) {
    const std::string original = fixture.snapshot();
    history.beginHistoryTransaction();
    moveFirstShape(3);
    history.undo();
    EXPECT_FALSE(history.transactionOpen());
    EXPECT_EQ(fixture.snapshot(), original);
    EXPECT_TRUE(history.canRedo());
}

TEST_F(UndoHistoryTest, OnlyTheLast100ChangesCanBeUndone) {
    for (int i = 0; i < 101; ++i) {
        moveFirstShape(1);
    }
    EXPECT_EQ(history.undoSnapshots().size(), 100u);
    for (int i = 0; i < 100; ++i) {
        history.undo();
    }
    EXPECT_FALSE(history.canUndo());
    EXPECT_DOUBLE_EQ(firstShape()->position.x(), 101);
}

// A path of a million points held about 24 MB a step, and a hundred steps
// gigabytes: the steps kept hold at most their bound of memory, the newest
// always, and the user hears once that old steps go.
TEST(UndoHistoryMemoryTest, StepsAreKeptWithinTheirMemoryAndTheDropIsToldOnce) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    std::vector<QPointF> points;
    for (int i = 0; i < 250'000; ++i) {
        points.emplace_back(i * 0.01, (i % 2) * 0.5);
    }
    ShapeList& shapes = fixture.controller.document.foamPlateaus[0]->shapes;
    shapes.push_back(PathItem::fromWorldPoints(QStringLiteral("path_big"), points, false));
    const ShapePtr path = shapes.back();
    ReadBackHistory wired(fixture);
    int told = 0;
    wired.history.setStepsDroppedNotice([&told] { ++told; });
    const std::size_t stepBytes = encodeJson(serializeShape(*path), false).size();
    ASSERT_GT(stepBytes, std::size_t(5) << 20);
    const int drags = 60;
    for (int i = 0; i < drags; ++i) {
        path->translate(QPointF(1, 0));
        fixture.controller.refresh();
    }
    const std::size_t kept = wired.history.undoSnapshots().size();
    EXPECT_LT(kept, std::size_t(drags));
    EXPECT_GE(kept * stepBytes, UndoHistory::kMaxSnapshotBytes - 2 * stepBytes);
    EXPECT_LE(kept * stepBytes, UndoHistory::kMaxSnapshotBytes);
    EXPECT_EQ(told, 1);
    while (wired.history.canUndo()) {
        wired.history.undo();
    }
    EXPECT_EQ(wired.taken, wired.history.currentSnapshot().text());
    const auto undone = std::dynamic_pointer_cast<PathItem>(
        fixture.controller.document.foamPlateaus[0]->shapes.back());
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->id(), QStringLiteral("path_big"));
    EXPECT_DOUBLE_EQ(undone->worldPointAt(0).x(), double(drags) - double(kept));
}

// Each step's bytes are carried from the count of the step before: after
// every edit, undo and redo they equal a count of the step made afresh.
TEST(UndoHistoryMemoryTest, TheBytesCarriedOfEachStepEqualAFreshCount) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    addRectangles(c.document.foamPlateaus[0]->shapes, 300);
    const PlateauPtr other = c.addPlateau(QSizeF(300, 300), std::nullopt, 30);
    c.view.activePlateauId = c.document.foamPlateaus[0]->id;
    ReadBackHistory wired(fixture);
    UndoHistory& history = wired.history;
    const auto shapeAt = [&c](std::size_t place) {
        return c.document.foamPlateaus[0]->shapes[place];
    };
    const Edit edits[] = {
        {"move",
         [&] {
             shapeAt(5)->translate(QPointF(1, 0));
             c.refresh();
         }},
        {"depth",
         [&] {
             shapeAt(200)->machining.depthMm = 7;
             c.refresh();
         }},
        {"add",
         [&] {
             c.addShape(std::make_shared<RectItem>(QStringLiteral("added"), QPointF(3, 3), 4, 4));
         }},
        {"add told as any change",
         [&] {
             c.document.foamPlateaus[0]->shapes.push_back(
                 std::make_shared<RectItem>(QStringLiteral("told"), QPointF(5, 1), 3, 4));
             c.refresh();
         }},
        {"delete",
         [&] {
             c.select(shapeAt(40));
             c.deleteSelected();
         }},
        {"to other plateau",
         [&] {
             c.select(shapeAt(120));
             ASSERT_TRUE(c.transferSelectionTo(other));
         }},
        {"undo", [&] { history.undo(); }},
        {"undo again", [&] { history.undo(); }},
        {"redo", [&] { history.redo(); }},
        {"edit over the redo steps",
         [&] {
             shapeAt(0)->translate(QPointF(0, 2));
             c.refresh();
         }},
        {"undo to the start",
         [&] {
             while (history.canUndo()) {
                 history.undo();
             }
         }},
        {"redo to the end",
         [&] {
             while (history.canRedo()) {
                 history.redo();
             }
         }},
    };
    const auto freshCounts = [](const std::deque<HistorySnapshot>& steps) {
        std::deque<std::size_t> counts;
        for (const HistorySnapshot& step : steps) {
            counts.push_back(snapshotBytes(step));
        }
        return counts;
    };
    for (const Edit& edit : edits) {
        edit.run();
        EXPECT_EQ(history.undoStepBytes(), freshCounts(history.undoSnapshots())) << edit.name;
        EXPECT_EQ(history.redoStepBytes(), freshCounts(history.redoSnapshots())) << edit.name;
    }
    EXPECT_GE(history.undoSnapshots().size(), 5u);
    EXPECT_FALSE(history.canRedo());
}

TEST_F(UndoHistoryTest, ViewChangesRecordNothingAndAreNoUnsavedChange) {
    fixture.controller.setPpm(QPointF(0, 0), 7);
    fixture.controller.panBy(QPointF(5, 5));
    fixture.controller.addShape(std::make_shared<RectItem>("rect_0050", QPointF(), 5, 5));
    history.resetHistory();
    fixture.controller.setSelection({});
    fixture.controller.addPlateau(QSizeF(100, 100), std::nullopt, 5);
    history.resetHistory();
    fixture.controller.activatePlateau(fixture.controller.document.foamPlateaus[0]);
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.hasUnsavedProjectChanges());
}

// The display flags live in the view but travel in the snapshot, so undo
// restores them; the camera, the selection and the canvas modes do not.
TEST(UndoHistoryViewTest, DisplayFlagsAreUndoneAndTheRestOfTheViewIsNot) {
    const struct Case {
        const char* name;
        std::function<void(ViewState&, const ShapePtr&)> change;
        bool recorded;
    } cases[] = {
        {"zoom", [](ViewState& v, const ShapePtr&) { v.ppm = 5; }, false},
        {"pan", [](ViewState& v, const ShapePtr&) { v.pan = QPointF(7, 8); }, false},
        {"selection", [](ViewState& v, const ShapePtr& shape) { v.selection = {shape}; }, false},
        {"origin mode", [](ViewState& v, const ShapePtr&) { v.settingGcodeOrigin = true; }, false},
        {"camera", [](ViewState& v, const ShapePtr&) { v.cameraInitialized = false; }, false},
        {"grid step", [](ViewState& v, const ShapePtr&) { v.gridStepMm = 25; }, true},
        {"tolerance", [](ViewState& v, const ShapePtr&) { v.selectionTolerancePx = 20; }, true},
        {"zone", [](ViewState& v, const ShapePtr&) { v.showSelectionZone = !v.showSelectionZone; },
         true},
        {"grid", [](ViewState& v, const ShapePtr&) { v.showGrid = !v.showGrid; }, true},
        {"snap", [](ViewState& v, const ShapePtr&) { v.snapToGrid = !v.snapToGrid; }, true},
        {"names", [](ViewState& v, const ShapePtr&) { v.showShapeNames = !v.showShapeNames; },
         true},
        {"depths", [](ViewState& v, const ShapePtr&) { v.showShapeDepths = !v.showShapeDepths; },
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DocumentFixture fixture;
        testing::buildGoldenDocument(fixture);
        EditorController& c = fixture.controller;
        c.view.cameraInitialized = true;
        UndoHistory history(
            [&] { return fixture.snapshot(); },
            [&](const Json& snapshot) { fixture.reader.loadProjectFromMap(snapshot); });
        c.addListener([&] { history.recordHistoryChangeIfNeeded(); });
        history.resetHistory();
        const std::string original = fixture.snapshot();
        const ViewState before = c.view;

        test.change(c.view, c.document.foamPlateaus[0]->shapes.front());
        c.refresh();
        EXPECT_EQ(history.canUndo(), test.recorded);
        EXPECT_EQ(history.hasUnsavedProjectChanges(), test.recorded);
        if (test.recorded) {
            history.undo();
            EXPECT_EQ(fixture.snapshot(), original);
            EXPECT_EQ(c.view.gridStepMm, before.gridStepMm);
            EXPECT_EQ(c.view.selectionTolerancePx, before.selectionTolerancePx);
            EXPECT_EQ(c.view.showSelectionZone, before.showSelectionZone);
            EXPECT_EQ(c.view.showGrid, before.showGrid);
            EXPECT_EQ(c.view.snapToGrid, before.snapToGrid);
            EXPECT_EQ(c.view.showShapeNames, before.showShapeNames);
            EXPECT_EQ(c.view.showShapeDepths, before.showShapeDepths);
        } else {
            EXPECT_EQ(fixture.snapshot(), original);
        }
    }
}

TEST_F(UndoHistoryTest, UndoingBackToTheSavedStateClearsUnsavedChanges) {
    history.markSaved();
    moveFirstShape(2);
    EXPECT_TRUE(history.hasUnsavedProjectChanges());
    history.undo();
    EXPECT_FALSE(history.hasUnsavedProjectChanges());
}

TEST_F(UndoHistoryTest, UndoKeepsZoomActivePlateauAndLayoutOrigin) {
    EditorController& c = fixture.controller;
    const PlateauPtr second = c.addPlateau(QSizeF(100, 100), std::nullopt, 5);
    c.setPpm(QPointF(0, 0), 4);
    const QPointF layoutOrigin = c.view.pan - c.activeOffset() * c.view.ppm;
    moveFirstShape(1);
    history.undo();
    EXPECT_EQ(c.view.ppm, 4);
    EXPECT_EQ(c.activePlateau()->id, second->id);
    EXPECT_EQ(c.view.pan - c.activeOffset() * c.view.ppm, layoutOrigin);
}

TEST_F(UndoHistoryTest, FailedSnapshotReportsAndKeepsTheHistoryConsistent) {
    bool refuse = false;
    UndoHistory failing([this] { return fixture.snapshot(); },
                        [&refuse, this](const Json& snapshot) {
                            if (refuse) {
                                throw FormatError(QStringLiteral("Plateau invalide."));
                            }
                            fixture.reader.loadProjectFromMap(snapshot);
                        },
                        [this](const QString& message) { messages.push_back(message); });
    failing.resetHistory();
    firstShape()->translate(QPointF(1, 0));
    failing.recordHistoryChangeIfNeeded();
    refuse = true;
    failing.undo();
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Undo failed: Plateau invalide.")});
    EXPECT_FALSE(failing.canUndo());
    EXPECT_TRUE(failing.canRedo());
}

// A step holding values beyond their bounds (left by an older road) is
// undone and redone: the values come back at their bounds, without a word,
// since the program wrote that step itself.
TEST_F(UndoHistoryTest, StepsHoldingValuesBeyondTheirBoundsUndoAndRedo) {
    const std::string original = fixture.snapshot();
    firstShape()->machining.feedRateMmMin = 1e9;
    firstShape()->machining.toolDiameterMm = 1e-320;
    firstShape()->translate(QPointF(3e7, 0));
    fixture.controller.refresh();
    moveFirstShape(-1);

    history.undo();
    EXPECT_EQ(firstShape()->machining.feedRateMmMin, 300000);
    EXPECT_EQ(firstShape()->machining.toolDiameterMm, 0.01);
    EXPECT_LE(firstShape()->worldBounds().right(), 1e7);
    history.undo();
    EXPECT_EQ(fixture.snapshot(), original);
    history.redo();
    history.redo();
    EXPECT_EQ(firstShape()->machining.feedRateMmMin, 300000);
    EXPECT_LE(firstShape()->worldBounds().right(), 1e7);
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

TEST_F(UndoHistoryTest, TransactionIsNotOpenedWhileASnapshotIsApplied) {
    bool openedDuringLoad = true;
    UndoHistory* self = nullptr;
    UndoHistory probing([this] { return fixture.snapshot(); },
                        [&](const Json& snapshot) {
                            self->beginHistoryTransaction();
                            openedDuringLoad = self->transactionOpen();
                            fixture.reader.loadProjectFromMap(snapshot);
                        });
    self = &probing;
    probing.resetHistory();
    firstShape()->translate(QPointF(1, 0));
    probing.recordHistoryChangeIfNeeded();
    probing.undo();
    EXPECT_FALSE(openedDuringLoad);
}

}  // namespace
}  // namespace quarv
