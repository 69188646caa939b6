#include "ui/dialogs/long_work_progress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QWidget>

#include "cam/planning_share.h"
#include "cam/toolpath_planner.h"

namespace quarv {
namespace {

constexpr int kSteps = 1000;

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Watches the application's events for as long as the task runs: an Escape
// pressed anywhere asks the task to stop, and before the dialog shows the
// window's other input is held back (the window is busy), so that an Escape
// pressed then is not taken by the window for one of its own shortcuts.
class LongWorkProgress::EscapeWatch : public QObject {
  public:
    explicit EscapeWatch(LongWorkProgress& owner) : owner_(owner) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EscapeWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            owner_.stopAsked_ = true;
            event->accept();
            return true;
        }
        return owner_.dialog_.isNull() && watched->isWidgetType() && isUserInput(type);
    }

  private:
    LongWorkProgress& owner_;
};

LongWorkProgress::LongWorkProgress(QWidget* window, Translate tr,
                                   std::chrono::milliseconds showAfter)
    : window_(window), tr_(std::move(tr)), showAfter_(showAfter) {
    progress_.emplace([this](const PlanningProgress::State& state) { show(state); });
    clock_.start();
    if (QCoreApplication::instance() != nullptr) {
        escapeWatch_ = std::make_unique<EscapeWatch>(*this);
    }
}

LongWorkProgress::~LongWorkProgress() {
    escapeWatch_.reset();
    delete dialog_;
}

void LongWorkProgress::show(const PlanningProgress::State& state) {
    if (cancelled_) {
        throw PlanningCancelled();
    }
    if (dialog_.isNull()) {
        if (clock_.elapsed() < showAfter_.count()) {
            // The window paints and an Escape pressed already is heard.
            QCoreApplication::processEvents();
            if (stopAsked_) {
                cancelled_ = true;
                throw PlanningCancelled();
            }
            return;
        }
        makeDialog();
    }
    dialog_->setLabelText(label(state));
    dialog_->setValue(static_cast<int>(PlanningShare::done(state) * kSteps));
    if (!dialog_->isVisible()) {
        dialog_->show();
    }
    // The window paints, and the dialog takes Cancel and Escape. A window
    // closed meanwhile took its dialog with it: the task stops.
    QCoreApplication::processEvents();
    if (dialog_.isNull() || stopAsked_ || dialog_->wasCanceled()) {
        cancelled_ = true;
        if (!dialog_.isNull()) {
            dialog_->hide();
        }
        throw PlanningCancelled();
    }
}

void LongWorkProgress::makeDialog() {
    dialog_ = new QProgressDialog(window_.data());
    dialog_->setWindowTitle(text(QStringLiteral("Calcul en cours"), QStringLiteral("Working")));
    dialog_->setCancelButtonText(text(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    dialog_->setRange(0, kSteps);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    dialog_->setMinimumWidth(420);
    // Escape rejects the dialog; Cancel cancels it: both stop the task.
    QObject::connect(dialog_, &QDialog::rejected, [this] { stopAsked_ = true; });
    QObject::connect(dialog_, &QProgressDialog::canceled, [this] { stopAsked_ = true; });
}

void LongWorkProgress::finishing(const QString& french, const QString& english) {
    progress_.reset();
    if (dialog_.isNull() && clock_.elapsed() >= showAfter_.count()) {
        makeDialog();
    }
    if (dialog_.isNull()) {
        return;
    }
    // Without its button, the dialog cannot be cancelled any more.
    dialog_->setCancelButton(nullptr);
    dialog_->setLabelText(text(french, english));
    dialog_->setValue(kSteps);
    dialog_->show();
    // Painted with its new words before the work goes on without a beat.
    QCoreApplication::processEvents();
}

QString LongWorkProgress::text(const QString& french, const QString& english) const {
    return tr_ ? tr_(french, english) : french;
}

QString LongWorkProgress::label(const PlanningProgress::State& state) const {
    const QString name =
        state.shape != nullptr ? ToolpathPlanner::shapeLabel(*state.shape) : QString();
    if (state.stage == PlanningProgress::Stage::reading ||
        state.stage == PlanningProgress::Stage::importing) {
        const qint64 percent =
            state.count > 0 ? qint64(state.index) * 100 / qint64(state.count) : qint64(0);
        if (state.stage == PlanningProgress::Stage::importing) {
            return text(QStringLiteral("Import du dessin : %1 %"),
                        QStringLiteral("Importing the drawing: %1 %"))
                .arg(percent);
        }
        return text(QStringLiteral("Ouverture du projet : %1 %"),
                    QStringLiteral("Opening the project: %1 %"))
            .arg(percent);
    }
    const QString count = QStringLiteral("%1 / %2").arg(state.index + 1).arg(state.count);
    if (state.stage == PlanningProgress::Stage::writing) {
        return text(QString::fromUtf8("Écriture du G-code : %1 (%2)"),
                    QStringLiteral("Writing the G-code: %1 (%2)"))
            .arg(name, count);
    }
    return text(QStringLiteral("Calcul des trajectoires : %1 (%2)"),
                QStringLiteral("Planning the toolpaths: %1 (%2)"))
        .arg(name, count);
}

}  // namespace quarv
