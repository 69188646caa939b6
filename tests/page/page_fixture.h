#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "page/editor_page.h"
#include "page/fake_dialogs.h"

namespace quarv {

// A sequence tile, every field, in test failure messages.
inline void PrintTo(const ExecutionTrajectoryTileData& tile, std::ostream* out) {
    *out << '{' << tile.shapeId.toStdString() << ", \"" << tile.title.toStdString() << "\", "
         << tile.typeLabel.toStdString() << ", " << (tile.machiningEnabled ? "on" : "off") << ", D "
         << tile.toolDiameterMm << ", Z " << tile.depthMm << '}';
}

// An editor page over its own preference file, shown at a fixed size with
// a plain view: 2 pixels per millimetre, world origin at the canvas origin.
struct PageFixture : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    // The page's questions; the real dialogs when none is set before SetUp.
    FlowDialogs* flowDialogs = nullptr;
    std::unique_ptr<EditorPage> page;

    void SetUp() override {
        page = std::make_unique<EditorPage>(nullptr, &settings, nullptr, flowDialogs);
        page->resize(1200, 800);
        page->setPrimaryShortcutOverride(false);
        EditorController& c = page->controller();
        c.view.ppm = 2;
        c.view.pan = QPointF(0, 0);
        c.view.cameraInitialized = true;
    }

    EditorController& controller() { return page->controller(); }

    // A canvas point for a world point of the active plateau.
    QPointF px(QPointF world) const {
        const EditorController& c = page->controller();
        return world * c.view.ppm + c.view.pan;
    }

    static CanvasPointerEvent event(QPointF position, int buttons = 1) {
        CanvasPointerEvent e;
        e.buttons = buttons;
        e.positionPx = position;
        return e;
    }

    void press(QPointF world, int buttons = 1) { page->onPointerDown(event(px(world), buttons)); }
    void moveTo(QPointF world, int buttons = 1) { page->onPointerMove(event(px(world), buttons)); }
    void release(QPointF world) { page->onPointerUp(event(px(world), 0)); }
    void drag(QPointF from, QPointF to) {
        press(from);
        moveTo((from + to) / 2);
        moveTo(to);
        release(to);
    }
};

// An editor page shown at window size, over its own preference file, whose
// file dialogs and questions are answered by the test.
struct ShownPageFixture : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    testing::FakeFileDialogs files;
    testing::FakeFlowDialogs questions;
    std::unique_ptr<EditorPage> page;

    void SetUp() override {
        page = std::make_unique<EditorPage>(nullptr, &settings, &files, &questions);
        page->resize(1400, 900);
        page->show();
        QCoreApplication::processEvents();
    }
};

}  // namespace quarv
