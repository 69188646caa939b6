#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "cam/planning_progress.h"

class QProgressDialog;
class QWidget;

namespace quarv {

// The window's side of a long planning task (an export, a preview) that
// runs on the interface thread. Open for as long as the task runs: once it
// has run `showAfter`, a modal progress dialog over `window` shows the share
// done and the shape being planned, the window keeps painting, and Cancel or
// Escape stops the task: the planning then throws PlanningCancelled, at its
// next beat. A task shorter than `showAfter` shows nothing. Escape is heard
// from the start of the task, before the dialog shows, wherever the focus is;
// meanwhile the window takes no other key or pointer input, as it takes
// none once the modal dialog shows.
class LongWorkProgress {
  public:
    using Translate = std::function<QString(const QString& french, const QString& english)>;

    static constexpr std::chrono::milliseconds kShowAfter{500};

    LongWorkProgress(QWidget* window, Translate tr,
                     std::chrono::milliseconds showAfter = kShowAfter);
    ~LongWorkProgress();
    LongWorkProgress(const LongWorkProgress&) = delete;
    LongWorkProgress& operator=(const LongWorkProgress&) = delete;

    // Whether the user stopped the task.
    bool cancelled() const { return cancelled_; }

    // The task goes on past the point where it could still be stopped (an
    // opening putting the document it read in place): from here no beat is
    // heard, the work running as it runs outside a task
    // (PlanningProgress::running() is false), and Cancel and Escape do
    // nothing. Once the task has run `showAfter`, the dialog shows the words
    // `french` / `english` at its end, without a Cancel button, until this
    // ends; the window takes no input meanwhile.
    void finishing(const QString& french, const QString& english);

  private:
    class EscapeWatch;

    void show(const PlanningProgress::State& state);
    void makeDialog();
    QString label(const PlanningProgress::State& state) const;
    QString text(const QString& french, const QString& english) const;

    QPointer<QWidget> window_;
    Translate tr_;
    std::chrono::milliseconds showAfter_;
    QElapsedTimer clock_;
    // Gone with the window it belongs to, should the window close while the
    // task runs.
    QPointer<QProgressDialog> dialog_;
    bool stopAsked_ = false;
    bool cancelled_ = false;
    std::unique_ptr<EscapeWatch> escapeWatch_;
    std::optional<PlanningProgress> progress_;
};

}  // namespace quarv
