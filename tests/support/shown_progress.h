#pragma once

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QTest>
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

}  // namespace quarv::testing
