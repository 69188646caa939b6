#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <optional>

#include "cam/planning_progress.h"

namespace quarv::testing {

// The progress of a long task as it shows over the window now.
struct ShownProgress {
    QString label;
    // Whether it can still be cancelled by its button.
    bool cancelButton = false;
    // Whether the task still beats (and so hears a cancel).
    bool beats = false;
};

// The progress dialog shown now, if any, then an Escape pressed on it.
inline std::optional<ShownProgress> seeProgressAndPressEscape() {
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) {
        return std::nullopt;
    }
    ShownProgress now{dialog->labelText(), false, PlanningProgress::running()};
    for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
        now.cancelButton = now.cancelButton || button->isVisible();
    }
    QTest::keyClick(dialog, Qt::Key_Escape);
    return now;
}

// While it lives, looks at the window every 20 ms; the first time a progress
// dialog shows, keeps its label and presses Escape on it.
class EscapeOnceShown {
  public:
    EscapeOnceShown() {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (const std::optional<ShownProgress> shown = seeProgressAndPressEscape()) {
                label_ = shown->label;
                poll_.stop();
                sinceEscape_.start();
            }
        });
        poll_.start();
    }

    // The label of the progress Escape was pressed on; empty if none showed.
    const QString& label() const { return label_; }

    // Notes, as the test's property "escapeHeardAfterMs", the time from the
    // key to now (-1 without a key): a figure to read, never a check.
    void noteHeard() const {
        ::testing::Test::RecordProperty(
            "escapeHeardAfterMs",
            static_cast<int>(sinceEscape_.isValid() ? sinceEscape_.elapsed() : -1));
    }

  private:
    QTimer poll_;
    QString label_;
    QElapsedTimer sinceEscape_;
};

}  // namespace quarv::testing
