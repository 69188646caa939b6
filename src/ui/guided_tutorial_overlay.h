#pragma once

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "tutorials/tutorial_library.h"
#include "ui/guided_keys.h"

class QScrollArea;
class QToolButton;

namespace quarv {

// The dimmed layer of a running guide: black at 42 % over the whole host,
// with a hole cut around the highlighted control and a ring around the
// hole. It takes no pointer input.
class GuidedTutorialPainter : public QWidget {
    Q_OBJECT
  public:
    explicit GuidedTutorialPainter(QWidget* parent);
    // Repaints only when the highlight differs from the last one.
    void setHighlight(const std::optional<QRect>& highlight);
    const std::optional<QRect>& highlight() const { return highlight_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<QRect> highlight_;
};

// The floating card of the current step: the tutorial's title, the step
// counter, the step's title, text and location, and the buttons to go back,
// go on, finish or leave.
class GuidePanel : public QFrame {
    Q_OBJECT
  public:
    GuidePanel(const Translate& tr, QWidget* parent);
    // `onPrevious` empty on the first step.
    void showStep(const GuidedTutorialSequence& sequence, int stepIndex,
                  std::function<void()> onClose, std::function<void()> onPrevious,
                  std::function<void()> onNext);

    QLabel* counter() const { return counter_; }
    QLabel* stepTitle() const { return stepTitle_; }
    QLabel* location() const { return location_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextButton() const { return next_; }
    QToolButton* closeButton() const { return close_; }

  private:
    Translate tr_;
    QLabel* title_;
    QToolButton* close_;
    QLabel* counter_;
    QLabel* stepTitle_;
    QLabel* body_;
    QLabel* location_;
    QScrollArea* scroll_;
    QPushButton* previous_;
    QPushButton* next_;
    std::function<void()> onClose_;
    std::function<void()> onPrevious_;
    std::function<void()> onNext_;
};

// What the page gives the overlay.
struct GuidedOverlayHooks {
    Translate tr;
    // Leave the guide; finish it (on the last step).
    std::function<void()> onClose;
    std::function<void()> onFinish;
    // The page opens the inspector tab that holds the target.
    std::function<void(GuidedTutorialTarget)> syncTarget;
    // A rectangle the page works out itself for a few targets, in the
    // host's coordinates; nothing for the others.
    std::function<std::optional<QRect>(GuidedTutorialTarget)> targetRect;
};

// A guided tutorial played over the live window. The overlay covers its host
// (the page) and lets every pointer event through; only its step panel, a
// sibling stacked above it, takes input. Its widgets are children of the
// host; its owner deletes it, and them with it. When a step becomes current the
// inspector is switched to the step's tab in one frame and the control is
// scrolled into view in the next, after which the highlight is measured
// again.
class GuidedTutorialOverlay : public QObject {
    Q_OBJECT
  public:
    GuidedTutorialOverlay(QWidget* host, const GuidedTutorialKeys& keys, GuidedOverlayHooks hooks);
    ~GuidedTutorialOverlay() override;

    // Another sequence object restarts at its first step; the same one only
    // measures the highlight again.
    void setSequence(std::shared_ptr<const GuidedTutorialSequence> sequence);
    // Fits the host, measures the highlight and places the panel.
    void rebuild();
    void goToStep(int index);

    int stepIndex() const { return stepIndex_; }
    const GuidedTutorialStep& step() const { return sequence_->steps[stepIndex_]; }
    // The rectangle to highlight for a target, in the host's coordinates.
    std::optional<QRect> targetRect(GuidedTutorialTarget target) const;

    GuidedTutorialPainter* painter() const { return painter_; }
    GuidePanel* panel() const { return panel_; }

    // The scrolling that brings a control into view.
    static constexpr double kScrollAlignment = 0.32;
    static constexpr int kScrollMs = 220;

  private:
    void prepareTarget(GuidedTutorialTarget target);
    void scrollIntoView(GuidedTutorialTarget target);

    QWidget* host_;
    const GuidedTutorialKeys& keys_;
    GuidedOverlayHooks hooks_;
    std::shared_ptr<const GuidedTutorialSequence> sequence_;
    int stepIndex_ = 0;
    QPointer<GuidedTutorialPainter> painter_;
    QPointer<GuidePanel> panel_;
};

// Runs `callback` once, after the next frame drawn for any reason (in
// practice once the events already queued, layouts among them, are done).
// Nothing runs when `guard` is gone by then.
void afterNextFrame(QObject* guard, std::function<void()> callback);

}  // namespace quarv
