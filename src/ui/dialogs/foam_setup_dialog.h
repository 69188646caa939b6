#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRectF>
#include <QToolButton>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "foam/foam_setup_model.h"
#include "ui/dialogs/long_work_progress.h"

class QBoxLayout;
class QScrollArea;

namespace quarv {

// Draws a stock outline in a preview area: the rounded background, for a
// drawn outline the white frame with its 10 × 10 grid, the outline (filled
// unless a path has fewer than three points) and, while editing, the points.
// The frame is FoamSetupModel::frameFor.
struct FoamPreviewPainter {
    FoamStockShape shape = FoamStockShape::rectangle;
    std::vector<QPointF> points;  // fractions 0..1 of the frame
    QSizeF stockSizeMm;
    bool editing = false;

    void paint(QPainter& painter, QSizeF area) const;
};

// The foam stock dialog: draws a FoamSetupModel and hands it the user's
// actions. It changes nothing itself: `setupResult` holds what the user
// confirmed. French only.
class FoamSetupDialog : public QDialog {
    Q_OBJECT

  public:
    // Asks for the drawing to import; nothing when the user cancels.
    using FilePicker = std::function<std::optional<QString>()>;

    // A drawing whose reading runs past `progressAfter` shows its progress
    // with Cancel over the dialog; a cancelled reading changes nothing, as a
    // file not picked.
    FoamSetupDialog(const std::optional<FoamSetupResult>& initialFoam, FilePicker pickFile,
                    QWidget* parent = nullptr,
                    std::chrono::milliseconds progressAfter = LongWorkProgress::kShowAfter);

    FoamSetupModel& model() const { return *model_; }
    const std::optional<FoamSetupResult>& setupResult() const { return model_->result(); }

    // Test access.
    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    QLineEdit* thicknessField() const { return thickness_; }
    QLineEdit* topColorField() const { return topColor_; }
    QLineEdit* coreColorField() const { return coreColor_; }
    QLabel* fieldMessage(QLineEdit* field) const;
    QLabel* errorLabel() const { return errorLabel_; }
    QLabel* titleLabel() const { return title_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* chip(FoamStockShape shape) const;
    QPushButton* importButton() const { return import_; }
    QPushButton* undoPointButton() const { return undoPoint_; }
    QPushButton* clearButton() const { return clear_; }
    QLabel* pointCount() const { return pointCount_; }
    QWidget* preview() const { return preview_; }
    // The swatch buttons of the top (or core) colour field, in order.
    std::vector<QToolButton*> swatchButtons(bool top) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* buildForm();
    QWidget* buildPreviewColumn();
    QLineEdit* addNumberField(QBoxLayout* layout, QLabel** caption, FoamField field);
    QLineEdit* addColorField(QBoxLayout* layout, const QString& label, bool top);
    void confirm();
    void refresh();

    FoamSetupModel* model_ = nullptr;
    bool wide_ = true;

    QLabel* title_ = nullptr;
    QBoxLayout* body_ = nullptr;
    QScrollArea* formScroll_ = nullptr;
    QWidget* previewColumn_ = nullptr;
    std::vector<QPushButton*> chips_;
    QLabel* widthCaption_ = nullptr;
    QLabel* heightCaption_ = nullptr;
    QWidget* heightBox_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QLineEdit* thickness_ = nullptr;
    QLineEdit* topColor_ = nullptr;
    QLineEdit* coreColor_ = nullptr;
    // The field of each FoamField, and the message under it.
    std::array<QLineEdit*, 5> fields_{};
    std::array<QLabel*, 5> messages_{};
    std::vector<QLabel*> colorDots_;
    std::vector<QToolButton*> topSwatches_;
    std::vector<QToolButton*> coreSwatches_;
    QLabel* previewTitle_ = nullptr;
    QPushButton* import_ = nullptr;
    QLabel* pathHint_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* pointRow_ = nullptr;
    QLabel* pointCount_ = nullptr;
    QPushButton* undoPoint_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

}  // namespace quarv
