/*
 * Shows a 3D scene built from foam plateaus in an embedded web page, inside a modal dialog. The
 * constructor builds the frame and queues initialize(), which creates profile, scheme handler,
 * page and view, then calls loadScene() to hand the finished page to the handler and load it. The
 * page answers through its title, which takePageReport() turns into state, while a timer covers a
 * page that never answers. Each of these steps ends in refresh(), which derives the visible page
 * and the status text from the flags. An error set by fail() is final for the dialog.
 */
#include "ui/dialogs/foam_3d_simulation_dialog.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <stdexcept>

#include "assets/runtime_assets.h"
#include "foam/foam_scene.h"
#include "ui/foam_page_scheme.h"
#include "ui/material_icon.h"

namespace quarv {
namespace {

const QColor kAccent = QColor::fromRgb(0x20, 0x91, 0x7F);
const QColor kPageBackground = QColor::fromRgb(0x11, 0x16, 0x17);

// The values are the indexes in the stacked widget, so they must follow the order in which
// buildLayout() inserts the pages.
enum BodyPage { spinnerPage, errorPage, viewPage };

// The colour bits a display needs to show the web view's frames.
constexpr int kLeastColourDepth = 24;

QToolButton* headButton(const QString& icon, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(materialIcon(icon));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    return button;
}

// The developer tools of the web view are for working on the page, not for
// users: their button shows only when this variable is set to something.
bool developerToolsRequested() {
    return !qEnvironmentVariableIsEmpty("QUARV_FOAM_DEVTOOLS");
}

QProgressBar* busyBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // An equal minimum and maximum of 0 makes QProgressBar show a moving busy bar instead of a
    // percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace

// The code is only a fallback: an empty message with code 5 ends the text in "5", while a message
// that is present is used alone and the code is dropped.
QString foamWebViewFailureText(const QString& message, int code) {
    return QStringLiteral("Initialisation WebView impossible: ") +
           (message.isEmpty() ? QString::number(code) : message);
}

Foam3DSimulationDialog::Foam3DSimulationDialog(PlateauList foamPlateaus, QWidget* parent,
                                               QString pageDirectory)
    : QDialog(parent),
      foamPlateaus_(std::move(foamPlateaus)),
      pageDirectory_(pageDirectory.isEmpty() ? runtimeAssetsDirectory() + QStringLiteral("/foam3d")
                                             : std::move(pageDirectory)) {
    setWindowTitle(QStringLiteral("Rendu mousse 3D"));
    setModal(true);
    QSize size(kWidth, kHeight);
    if (const QWidget* window = parent != nullptr ? parent->window() : nullptr) {
        // Keeps a margin to the parent's window on each side, then applies a lower bound that wins
        // over it: a bounded size of 250 by 400 opens as 320 by 400. Without a parent the default
        // size stands.
        size = size.boundedTo(window->size() - QSize(2 * kWindowMargin, 2 * kWindowMargin))
                   .expandedTo(QSize(320, 240));
    }
    resize(size);
    buildLayout();
    refresh();
    // The view starts once the dialog is up, so the spinner shows meanwhile.
    QTimer::singleShot(0, this, [this] { initialize(); });
}

Foam3DSimulationDialog::~Foam3DSimulationDialog() {
    // Stop listening, then release the views and their pages before the
    // profile they were made in.
    if (page_ != nullptr) {
        // Deleting the views and the page can still emit page signals, whose handlers would update
        // a dialog that is being destroyed.
        page_->disconnect(this);
    }
    // This view has no parent, so nothing else would delete it. Deleting a null pointer does
    // nothing, so the sequence also holds when initialize() never ran or stopped early.
    delete devToolsView_;
    delete view_;
    delete page_;
    delete profile_;
}

// Builds the head bar and the three body pages, but no web view. viewHolder_ is left with its bar
// and status label, and initialize() adds the view below them.
void Foam3DSimulationDialog::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("foam3dHead"));
    head->setFixedHeight(kHeadHeight);
    head->setStyleSheet(
        QStringLiteral("#foam3dHead { background: white; border-bottom: 1px solid #E1E5EA; }"));
    auto* headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(16, 0, 10, 0);
    auto* cube = new QLabel(head);
    cube->setPixmap(materialIcon(QStringLiteral("view_in_ar"), kAccent).pixmap(24, 24));
    auto* title = new QLabel(QStringLiteral("Rendu mousse 3D"), head);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::ExtraBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    title->setFont(titleFont);
    reloadButton_ =
        headButton(QStringLiteral("refresh"), QStringLiteral("Recharger la scene"), head);
    devToolsButton_ =
        headButton(QStringLiteral("bug_report"), QStringLiteral("Ouvrir les outils WebView"), head);
    devToolsButton_->setVisible(developerToolsRequested());
    closeButton_ = headButton(QStringLiteral("close"), QStringLiteral("Fermer"), head);
    headLayout->addWidget(cube);
    headLayout->addSpacing(8);
    headLayout->addWidget(title);
    headLayout->addStretch(1);
    headLayout->addWidget(reloadButton_);
    headLayout->addWidget(devToolsButton_);
    headLayout->addWidget(closeButton_);
    connect(reloadButton_, &QToolButton::clicked, this, [this] { reload(); });
    connect(devToolsButton_, &QToolButton::clicked, this, [this] { openDeveloperTools(); });
    connect(closeButton_, &QToolButton::clicked, this, &QDialog::reject);
    layout->addWidget(head);

    body_ = new QStackedWidget(this);
    auto* spinnerHolder = new QWidget(body_);
    auto* spinnerLayout = new QVBoxLayout(spinnerHolder);
    spinner_ = busyBar(spinnerHolder);
    spinner_->setFixedWidth(160);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    errorLabel_ = new QLabel(body_);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errorLabel_->setContentsMargins(24, 24, 24, 24);
    viewHolder_ = new QWidget(body_);
    auto* viewLayout = new QVBoxLayout(viewHolder_);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    loadingBar_ = busyBar(viewHolder_);
    loadingBar_->setFixedHeight(3);
    viewLayout->addWidget(loadingBar_);
    statusLabel_ = new QLabel(viewHolder_);
    statusLabel_->setAlignment(Qt::AlignCenter);
    statusLabel_->setWordWrap(true);
    statusLabel_->setContentsMargins(12, 6, 12, 6);
    statusLabel_->setStyleSheet(QStringLiteral("background: #111617; color: #DFE7E5;"));
    viewLayout->addWidget(statusLabel_);
    firstFrameTimer_ = new QTimer(this);
    firstFrameTimer_->setSingleShot(true);
    // The timer is only prepared here; loadScene() starts it afresh for each load.
    connect(firstFrameTimer_, &QTimer::timeout, this, [this] { firstFrameLate(); });
    body_->insertWidget(spinnerPage, spinnerHolder);
    body_->insertWidget(errorPage, errorLabel_);
    body_->insertWidget(viewPage, viewHolder_);
    layout->addWidget(body_, 1);
}

// Runs once from the event loop. On a refusal it returns before any web object is created, so the
// other methods must expect those pointers to be null.
void Foam3DSimulationDialog::initialize() {
    if (const std::optional<QString> refusal = webEngineStartRefusal()) {
        fail(foamWebViewFailureText(*refusal, 0));
        return;
    }
    // An off-the-record profile of the dialog's own, so that the page's
    // scheme handler lives and dies with the dialog.
    profile_ = new QWebEngineProfile();
    schemeHandler_ = new FoamPageSchemeHandler(pageDirectory_, profile_);
    // The handler has to be installed before the first load, otherwise the profile could not
    // resolve the page's scheme.
    profile_->installUrlSchemeHandler(kFoamPageScheme, schemeHandler_);
    // A page refuses pop-up windows unless it is given a way to open them.
    page_ = new QWebEnginePage(profile_);
    page_->setBackgroundColor(kPageBackground);
    connect(page_, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                // Only a started load counts as loading; finished, stopped and failed all clear
                // the flag. A failed load raises no error here, so the first-frame timer is what
                // then informs the user.
                loading_ = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
                refresh();
            });
    connect(page_, &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { takePageReport(title); });
    connect(
        page_, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
            // A normal end of the render process is no failure; a crash, a kill or an abnormal
            // exit replaces the view with the error page.
            if (status != QWebEnginePage::NormalTerminationStatus) {
                fail(foamWebViewFailureText(
                    QStringLiteral("le processus de rendu s'est arrêté (code %1)").arg(exitCode),
                    exitCode));
            }
        });
    view_ = new QWebEngineView(viewHolder_);
    view_->setPage(page_);
    viewHolder_->layout()->addWidget(view_);
    // This runs from a timer callback, and exceptions must not travel through Qt's event loop, so
    // they become the error page here.
    try {
        loadScene();
    } catch (const std::exception& failure) {
        fail(QStringLiteral("Rendu 3D impossible: ") + QString::fromUtf8(failure.what()));
        return;
    }
    // Set only after the first load was started, which is what allows reload() and
    // openDeveloperTools() to use the web objects without null checks.
    ready_ = true;
    refresh();
}

// Reads the page template and places the scene in it anew on each call. Everything that can throw
// here comes before the first change of state, so a failure leaves the handler's page, the flags
// and the timer untouched.
void Foam3DSimulationDialog::loadScene() {
    QFile file(pageDirectory_ + QStringLiteral("/foam_simulation.html"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            (file.fileName() + QStringLiteral(": ") + file.errorString()).toStdString());
    }
    schemeHandler_->setPage(
        placeFoamSceneInPage(file.readAll(), buildPlateausFoamScenePayload(foamPlateaus_)));
    // Clears the outcome of the previous load, so that after a reload the status line shows the
    // loading text again until the new page reports.
    rendered_ = false;
    late_ = false;
    blank_.reset();
    // start() on a running timer restarts it, so a reload during the wait gets the full time.
    firstFrameTimer_->start(firstFrameTimeoutMs_);
    page_->load(QUrl(foamPageUrl()));
    refresh();
}

// The page has no other channel to the dialog than its title. Prefixes select the report and the
// trimmed rest is the detail: "foam3d:blank no pixels" stores "no pixels". Titles with none of the
// three prefixes, such as the document's ordinary one, are ignored.
void Foam3DSimulationDialog::takePageReport(const QString& title) {
    static const QString rendered = QStringLiteral("foam3d:rendered");
    static const QString error = QStringLiteral("foam3d:error");
    static const QString blank = QStringLiteral("foam3d:blank");
    if (title.startsWith(rendered)) {
        firstFrameTimer_->stop();
        // On a display of fewer than 24 colour bits the view shows the
        // page's frames black: that frame is no image for the user.
        const QScreen* screen = view_ != nullptr ? view_->screen() : nullptr;
        // With a depth of 16 the text becomes "affichage en couleurs 16 bits" and rendered_ stays
        // false, so the status line remains to explain the black picture. A depth of 24 or more
        // counts as rendered.
        if (screen != nullptr && screen->depth() < kLeastColourDepth) {
            blank_ = QStringLiteral("affichage en couleurs %1 bits").arg(screen->depth());
        } else {
            rendered_ = true;
            // A good frame can follow a blank one, and must then withdraw the message.
            blank_.reset();
        }
        refresh();
    } else if (title.startsWith(blank)) {
        // A frame came, and shows nothing: said in place of the wait.
        blank_ = title.mid(blank.size()).trimmed();
        firstFrameTimer_->stop();
        refresh();
    } else if (title.startsWith(error)) {
        firstFrameTimer_->stop();
        fail(QStringLiteral("Rendu 3D impossible: ") + title.mid(error.size()).trimmed());
    }
}

void Foam3DSimulationDialog::firstFrameLate() {
    // The error test is needed because fail() does not stop the timer, for instance when the
    // render process dies during the wait.
    if (rendered_ || blank_ || error_) {
        return;
    }
    // This is only a notice: the page keeps running, and a frame that arrives later still sets
    // rendered_ and hides the status line.
    late_ = true;
    refresh();
}

// Does nothing before the first load has succeeded or after an error, since ready_ is false in
// both cases.
void Foam3DSimulationDialog::reload() {
    if (!ready_) {
        return;
    }
    try {
        loadScene();
    } catch (const std::exception&) {
        // A failed reload leaves the page as it was.
    }
}

void Foam3DSimulationDialog::openDeveloperTools() {
    if (!ready_) {
        return;
    }
    // The tools window is created on first use and then reused. Closing it only hides it, as no
    // deletion on close is requested, so show() brings the same one back.
    if (devToolsView_ == nullptr) {
        devToolsView_ = new QWebEngineView(profile_, nullptr);
        devToolsView_->setWindowTitle(QStringLiteral("Outils WebView"));
        devToolsView_->resize(900, 640);
        page_->setDevToolsPage(devToolsView_->page());
    }
    devToolsView_->show();
    devToolsView_->raise();
}

// Keeps the first error, since later ones are often just its consequences. Clearing ready_ also
// disables reload, so no path leads back from the error page.
void Foam3DSimulationDialog::fail(const QString& text) {
    if (error_) {
        return;
    }
    error_ = text;
    ready_ = false;
    refresh();
}

// Derives the whole display from the flags, so callers set their flags first and then call it. An
// error takes precedence over the view.
void Foam3DSimulationDialog::refresh() {
    reloadButton_->setEnabled(ready_);
    devToolsButton_->setEnabled(ready_);
    if (error_) {
        errorLabel_->setText(*error_);
        body_->setCurrentIndex(errorPage);
    } else if (view_ == nullptr) {
        // No view and no error means that initialize() has not got that far yet.
        body_->setCurrentIndex(spinnerPage);
    } else {
        body_->setCurrentIndex(viewPage);
    }
    loadingBar_->setVisible(loading_);
    // Blank is tested before late because both can be set when a blank frame arrives after the
    // timeout, and the blank text gives the more exact cause.
    if (blank_) {
        statusLabel_->setText(QStringLiteral("Aucune image visible de la scene 3D (") + *blank_ +
                              QStringLiteral(") : WebGL demande un affichage en couleurs 24 "
                                             "bits."));
    } else if (late_) {
        // Milliseconds are shown as seconds with at most three significant digits: 15000 gives
        // "15" and 2500 gives "2.5".
        statusLabel_->setText(
            QStringLiteral("Aucune image de la scene 3D apres %1 s : WebGL est peut-etre "
                           "indisponible sur cet affichage.")
                .arg(firstFrameTimeoutMs_ / 1000.0, 0, 'g', 3));
    } else {
        statusLabel_->setText(QStringLiteral("Chargement de la scene 3D..."));
    }
    // The label is hidden only once a visible frame has been reported, whatever text was chosen
    // above.
    statusLabel_->setVisible(!rendered_);
}

}  // namespace quarv
