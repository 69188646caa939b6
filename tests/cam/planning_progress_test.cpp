// A long planning runs on the interface thread and beats as it goes: the
// window that waits on it hears where it stands and may stop it, which ends
// an export (its file left as it was) or leaves one previewed shape without
// its toolpath, with a word.

#include "cam/planning_progress.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "budget_jobs.h"
#include "cam/gcode_exporter.h"
#include "cam/planning_budget.h"
#include "cam/planning_share.h"
#include "cam/toolpath_planner.h"
#include "document/qt_print.h"
#include "file_bytes.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

using std::chrono::milliseconds;

QString english(const QString&, const QString& text) {
    return text;
}

// A pocket whose planning beats many times: a 600 mm square with a 0.5 mm
// tool.
ShapePtr longPocket() {
    ShapePtr pocket = bench::pocketRect(600, 600, 0.5);
    pocket->name = QStringLiteral("Long");
    return pocket;
}

ShapePtr smallPocket() {
    auto rect = std::make_shared<RectItem>(QStringLiteral("rect_0002"), QPointF(700, 60), 40, 30);
    rect->name = QStringLiteral("Small");
    rect->machining.area = CutArea::pocket;
    return rect;
}

TEST(PlanningProgress, TheListenerHearsWhichShapeIsPlannedAndIsNeverCalledFromWithinItself) {
    const ShapeList shapes{smallPocket(), longPocket()};
    std::vector<PlanningProgress::State> heard;
    int depth = 0;
    const PlanningProgress progress(
        [&](const PlanningProgress::State& state) {
            EXPECT_EQ(++depth, 1);
            heard.push_back(state);
            PlanningProgress::pulse();  // a beat from what the listener does
            --depth;
        },
        milliseconds(0));
    exportProgram(ToolpathPlanner(), shapes, shapes, QPointF(0, 1000));
    ASSERT_FALSE(heard.empty());
    // Each shape is named when it starts, then beats while it is planned.
    EXPECT_EQ(heard.front().shape, shapes[0].get());
    EXPECT_EQ(heard.front().count, 2u);
    const auto planningLong = std::count_if(heard.begin(), heard.end(), [&](const auto& state) {
        return state.shape == shapes[1].get() && state.index == 1 &&
               state.stage == PlanningProgress::Stage::planning;
    });
    EXPECT_GT(planningLong, 10);
    EXPECT_EQ(heard.back().stage, PlanningProgress::Stage::writing);
}

// The share of the task moves through one shape's own work, and each shape
// stands for the work it is expected to take: a long pocket planned before
// fifty small circles holds almost all the bar, not a fifty-first of it.
TEST(PlanningProgress, TheShareMovesThroughOneShapesOwnWork) {
    ShapeList shapes{longPocket()};
    for (int i = 0; i < 50; ++i) {
        auto circle = std::make_shared<CircleItem>(QStringLiteral("circle_%1").arg(i + 10),
                                                   QPointF(700 + 50 * (i % 10), 50 * (i / 10)), 10);
        circle->machining.area = CutArea::contourOutside;
        shapes.push_back(circle);
    }
    std::vector<double> duringPocket;
    double afterPocket = -1;
    double last = 0;
    const PlanningProgress progress(
        [&](const PlanningProgress::State& state) {
            const double done = PlanningShare::done(state);
            EXPECT_GE(done, last);
            EXPECT_LE(done, 1.0);
            last = done;
            if (state.index == 0) {
                duringPocket.push_back(done);
            } else if (afterPocket < 0) {
                afterPocket = done;
            }
        },
        milliseconds(0));
    const PlannedJob planned = ToolpathPlanner().planJob(shapes, shapes, QPointF(0, 1000));
    ASSERT_EQ(planned.shapes.size(), shapes.size());
    ASSERT_FALSE(duringPocket.empty());
    EXPECT_EQ(duringPocket.front(), 0);
    // It moved all along, by many steps; the pocket held almost all the bar.
    EXPECT_GT(std::set<double>(duringPocket.begin(), duringPocket.end()).size(), 20u);
    EXPECT_GT(afterPocket, 0.99);
}

TEST(PlanningProgress, AStoppedExportLeavesTheFileItWouldReplaceAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.gcode"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("G0 X0 Y0\n");
    }
    const ShapeList shapes{smallPocket(), longPocket()};
    int beats = 0;
    const PlanningProgress progress(
        [&](const PlanningProgress::State& state) {
            if (state.shape == shapes[1].get() && ++beats == 3) {
                throw PlanningCancelled();
            }
        },
        milliseconds(0));
    // No handler of a shape's failure takes it for one: the export ends.
    EXPECT_THROW(exportProgramToFile(path, ToolpathPlanner(), shapes, shapes, QPointF(0, 1000)),
                 PlanningCancelled);
    EXPECT_EQ(testing::readFileBytes(path), QByteArray("G0 X0 Y0\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("job.gcode")});
}

TEST(PlanningProgress, AStoppedPreviewLeavesThatShapeWithoutToolpathAndSaysSo) {
    const ShapeList shapes{longPocket(), smallPocket()};
    ToolpathPlanner planner;
    planner.tr = english;
    // The preview names no shape of its own (its cache does): the first beat
    // comes while the long pocket is planned.
    bool stopped = false;
    const PlanningProgress progress(
        [&](const PlanningProgress::State&) {
            if (!stopped) {
                stopped = true;
                throw PlanningCancelled();
            }
        },
        milliseconds(0));
    QStringList errors;
    BuiltToolpaths built;
    const auto preview = planner.buildToolpathPreview(
        shapes, shapes,
        [&errors](const ShapeItem& shape, const QString& error) {
            errors << shape.name + QStringLiteral(": ") + error;
        },
        &built);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Long: Preview cancelled: the planning of its "
                                                 "toolpaths was stopped. Edit the shape to plan "
                                                 "it again.")});
    // The next shape is still planned.
    ASSERT_FALSE(preview.empty());
    for (const ToolpathPreviewContour& entry : preview) {
        EXPECT_EQ(entry.shapeId, shapes[1]->id());
    }
    EXPECT_EQ(built.find(*shapes[0]), nullptr);
}

TEST(PlanningProgress, WithoutOneOpenEveryCallDoesNothing) {
    EXPECT_FALSE(PlanningProgress::running());
    PlanningProgress::pulse();
    PlanningProgress::step(PlanningProgress::Stage::planning, 0, 1, *smallPocket());
    EXPECT_EQ(PlanningProgress::current().shape, nullptr);
}

// One computation that gives no beat of its own (a clipping of large
// outlines) runs aside while the task waits and beats: a stop is heard
// while it runs, and the computation ends alone afterwards.
TEST(PlanningProgress, WorkRunAsideIsStoppedWithoutWaitingForItsEnd) {
    const auto release = std::make_shared<std::atomic<bool>>(false);
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    int heard = 0;
    bool stopped = false;
    {
        const PlanningProgress progress(
            [&](const PlanningProgress::State&) {
                if (++heard == 3) {
                    throw PlanningCancelled{};
                }
            },
            milliseconds(0));
        try {
            PlanningProgress::runAside([release, ended] {
                while (!*release) {
                    std::this_thread::sleep_for(milliseconds(1));
                }
                *ended = true;
                return 0;
            });
        } catch (const PlanningCancelled&) {
            stopped = true;
        }
    }
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(*ended);  // the work still waits for its release
    *release = true;
    while (!*ended) {
        std::this_thread::sleep_for(milliseconds(1));
    }
}

// Works stopped again and again (a preview restarted at every edit) do not
// pile up threads: at most kMostAside run at once, a new one waiting for
// one before to end, and the program's exit waits for those still running.
TEST(PlanningProgress, WorkRunAsideIsBoundedAndWaitedForAtTheEnd) {
    PlanningProgress::waitForWorkAside();
    const auto release = std::make_shared<std::atomic<bool>>(false);
    const auto running = std::make_shared<std::atomic<int>>(0);
    const auto most = std::make_shared<std::atomic<int>>(0);
    const auto ended = std::make_shared<std::atomic<int>>(0);
    int stopped = 0;
    for (int restart = 0; restart < 6; ++restart) {
        int heard = 0;
        const PlanningProgress progress(
            [&](const PlanningProgress::State&) {
                if (++heard == 3) {
                    throw PlanningCancelled{};
                }
            },
            milliseconds(0));
        try {
            PlanningProgress::runAside([release, running, most, ended] {
                const int now = ++*running;
                int seen = most->load();
                while (now > seen && !most->compare_exchange_weak(seen, now)) {
                }
                while (!*release) {
                    std::this_thread::sleep_for(milliseconds(1));
                }
                --*running;
                ++*ended;
                return 0;
            });
        } catch (const PlanningCancelled&) {
            ++stopped;
        }
    }
    EXPECT_EQ(stopped, 6);
    EXPECT_LE(most->load(), PlanningProgress::kMostAside);
    EXPECT_GE(most->load(), 1);
    // Released a while after the wait began: the wait lasts until they end.
    std::thread releaser([release] {
        std::this_thread::sleep_for(milliseconds(50));
        *release = true;
    });
    PlanningProgress::waitForWorkAside();
    EXPECT_TRUE(release->load());
    EXPECT_EQ(running->load(), 0);
    EXPECT_GE(ended->load(), 1);
    releaser.join();
}

TEST(PlanningProgress, WorkRunAsideGivesItsResultOrItsError) {
    int heard = 0;
    const PlanningProgress progress([&](const PlanningProgress::State&) { ++heard; },
                                    milliseconds(0));
    EXPECT_EQ(PlanningProgress::runAside([] {
                  std::this_thread::sleep_for(milliseconds(50));
                  return std::string("clipped");
              }),
              "clipped");
    EXPECT_GT(heard, 0);
    EXPECT_THROW(PlanningProgress::runAside([]() -> int { throw std::range_error("range"); }),
                 std::range_error);
}

TEST(PlanningProgress, WithoutOneOpenWorkRunsWhereItIsCalled) {
    const std::thread::id here = std::this_thread::get_id();
    EXPECT_EQ(PlanningProgress::runAside([] { return std::this_thread::get_id(); }), here);
}

}  // namespace
}  // namespace quarv
