#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "foam/foam_plateau.h"

class QLabel;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QToolButton;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace quarv {

class FoamPageSchemeHandler;

// The message shown in place of the view when the web view cannot start:
// the platform's message, or its code when it gave none.
QString foamWebViewFailureText(const QString& message, int code);

// The 3D foam preview: the plateaus as slabs with their shapes cut as pockets,
// drawn by the page assets/foam3d/foam_simulation.html in a web view. The
// dialog builds the scene, serves the page with it, reports failures in place
// of the view and offers reloading and, when QUARV_FOAM_DEVTOOLS is set, the
// web view's developer tools. Modal; a click outside does not close it.
// French only.
// Declares no signals or slots of its own, so it needs no meta-object.
class Foam3DSimulationDialog : public QDialog {
  public:
    static constexpr int kWidth = 1180;
    static constexpr int kHeight = 760;
    static constexpr int kWindowMargin = 22;
    static constexpr int kHeadHeight = 52;

    // `pageDirectory` holds foam_simulation.html and the three.js files;
    // empty for the folder among the runtime assets.
    explicit Foam3DSimulationDialog(PlateauList foamPlateaus, QWidget* parent = nullptr,
                                    QString pageDirectory = QString());
    ~Foam3DSimulationDialog() override;

    // The scene has been loaded once: reload and developer tools work.
    bool ready() const { return ready_; }
    // The web view is loading a page.
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    // The page drew its first frame.
    bool rendered() const { return rendered_; }

    // How long the view waits for the page's first frame before it says that
    // none came (software WebGL takes seconds on a large scene).
    static constexpr int kFirstFrameTimeoutMs = 30000;
    void setFirstFrameTimeout(int milliseconds) { firstFrameTimeoutMs_ = milliseconds; }

    // Reads the page again and rebuilds the scene from the same plateaus; a
    // failure leaves the view as it was.
    void reload();
    void openDeveloperTools();

    QToolButton* reloadButton() const { return reloadButton_; }
    QToolButton* devToolsButton() const { return devToolsButton_; }
    QToolButton* closeButton() const { return closeButton_; }
    QLabel* errorLabel() const { return errorLabel_; }
    // The line over the view: "Chargement de la scene 3D..." until the first
    // frame, that none came in time, or that the frame drawn shows nothing
    // and why; hidden once a frame shows the scene.
    QLabel* statusLabel() const { return statusLabel_; }
    // Null until the web view is created.
    QWebEngineView* webView() const { return view_; }

  private:
    void buildLayout();
    void initialize();
    // The page with the scene in place of its token, or the failure's text.
    void loadScene();
    void fail(const QString& text);
    // The page reports through its title: "foam3d:rendered ..." once the
    // first frame is drawn, "foam3d:blank <why>" when that frame shows
    // nothing (a display of 16-bit colour), "foam3d:error <detail>" when it
    // cannot draw (a module that did not load included); other titles say
    // nothing.
    void takePageReport(const QString& title);
    void firstFrameLate();
    // Shows the state: the body's page and the head's buttons.
    void refresh();

    PlateauList foamPlateaus_;
    QString pageDirectory_;
    bool ready_ = false;
    bool loading_ = false;
    bool rendered_ = false;
    bool late_ = false;
    // Why the frame drawn shows nothing, as the page said.
    std::optional<QString> blank_;
    int firstFrameTimeoutMs_ = kFirstFrameTimeoutMs;
    std::optional<QString> error_;

    QWebEngineProfile* profile_ = nullptr;
    FoamPageSchemeHandler* schemeHandler_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QWebEngineView* devToolsView_ = nullptr;

    QToolButton* reloadButton_ = nullptr;
    QToolButton* devToolsButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QTimer* firstFrameTimer_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QWidget* viewHolder_ = nullptr;
    QProgressBar* loadingBar_ = nullptr;
};

}  // namespace quarv
