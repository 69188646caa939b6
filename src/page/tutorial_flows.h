#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "page/page_context.h"
#include "tutorials/tutorial_library.h"
#include "ui/guided_keys.h"
#include "ui/guided_tutorial_overlay.h"

class QWidget;

namespace quarv {

struct InspectorInputs;
struct TutorialsDialogServices;

// The editor page's side of the tutorials: the keys that mark the controls a
// guided step points at, the tutorials dialog, and the guided tutorial that
// plays over the page with its overlay, its forced inspector tab and its
// completion dialog.
class TutorialFlows {
  public:
    // `page` carries the overlay; the context's dialogs show the tutorials and
    // the completion, its rebuild brings the inspector its forced tab (from
    // `fillInspectorInputs`).
    TutorialFlows(const PageContext& context, QWidget* page);
    ~TutorialFlows();

    // Marks the page's bar buttons (found by their command id, none for a
    // command without one) and the canvas with their targets' keys; the page
    // calls it once its bars are built.
    void attachPageKeys(const std::function<QWidget*(std::string_view command)>& commandButton,
                        QWidget* canvasArea);
    // The keys, the tab header keys and the forced tab for the inspector.
    void fillInspectorInputs(InspectorInputs& inputs) const;
    // After every page rebuild: the overlay measures its highlight again.
    void pageRebuilt();

    const GuidedTutorialKeys& keys() const { return keys_; }
    std::optional<int> inspectorTabIndex() const { return inspectorTab_; }
    const std::shared_ptr<const GuidedTutorialSequence>& runningSequence() const {
        return sequence_;
    }
    GuidedTutorialOverlay* overlay() const { return overlay_.get(); }

    // The top bar's tutorials button: the dialog, then the guide it returns.
    void openTutorialsDialog();
    void startGuidedTutorial(GuidedTutorialSequence sequence);
    // The last step's Finish: the guide ends, the completion dialog follows
    // after the next frame and then the tutorials dialog again.
    void finishGuidedTutorial();
    // Exit: the guide ends, nothing follows.
    void closeGuidedTutorial();
    // Forces the inspector tab that holds the target (none outside it).
    void syncGuidedTarget(GuidedTutorialTarget target);
    // The rectangle of the few targets the page works out itself, in the
    // page's coordinates; nothing for the others.
    std::optional<QRect> guidedTargetRect(GuidedTutorialTarget target) const;

  private:
    void clearGuide();
    TutorialsDialogServices tutorialsDialogServices() const;
    void showCompletion(const std::optional<QString>& title);

    PageContext context_;
    QWidget* page_;
    const GuidedTutorialKeys keys_;
    std::shared_ptr<const GuidedTutorialSequence> sequence_;
    std::optional<int> inspectorTab_;
    std::unique_ptr<GuidedTutorialOverlay> overlay_;
    // Ends with the flows, so that late callbacks find nothing to act on.
    std::unique_ptr<QObject> guard_;
};

}  // namespace quarv
