#include "ui/dialogs/long_work_progress.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include "cam/planning_progress.h"

namespace quarv {
namespace {

// A window that closes while its task runs takes the progress dialog with
// it: the task stops at its next beat, and nothing touches the dialog again.
TEST(LongWorkProgress, AWindowGoneUnderItsProgressStopsTheTask) {
    QPointer<QWidget> window = new QWidget;
    window->resize(400, 300);
    window->show();
    bool stopped = false;
    bool dialogShown = false;
    {
        const LongWorkProgress progress(window, nullptr, std::chrono::milliseconds(0));
        // Once the dialog shows, its window goes.
        QTimer close;
        close.setInterval(10);
        QObject::connect(&close, &QTimer::timeout, [&] {
            if (window && window->findChild<QProgressDialog*>() != nullptr) {
                dialogShown = true;
                delete window.data();
            }
        });
        close.start();
        try {
            for (std::size_t i = 0; i < 100'000'000; ++i) {
                PlanningProgress::share(PlanningProgress::Stage::importing, i, 100'000'000);
            }
        } catch (const PlanningCancelled&) {
            stopped = true;
        }
    }
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace quarv
