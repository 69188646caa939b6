#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRectF>
#include <QToolButton>
#include <functional>
#include <optional>
#include <vector>

#include "document/foam_contour_import.h"
#include "foam/foam_setup_result.h"

class QBoxLayout;
class QScrollArea;

namespace quarv {

// Draws a stock outline in a preview area: the rounded background, for a
// drawn outline the white frame with its 10 × 10 grid, the outline (filled
// unless a path has fewer than three points) and, while editing, the points.
struct FoamPreviewPainter {
    FoamStockShape shape = FoamStockShape::rectangle;
    std::vector<QPointF> points;  // fractions 0..1 of the frame
    QSizeF stockSizeMm;
    bool editing = false;

    // The rectangle in which a stock of that size is drawn in an area: kept
    // in proportion, a margin of an eighth of the shorter side (at most 24
    // px), 12 px left free at the bottom, centred 6 px above the middle.
    static QRectF frameFor(QSizeF area, QSizeF stockSizeMm);
    void paint(QPainter& painter, QSizeF area) const;
};

// The foam stock dialog: outline (rectangle, round or a polygon clicked in
// the preview or imported from DXF/SVG), size, thickness and the two
// colours of the 3D preview. Without a starting value it creates a stock,
// with one it modifies it. It changes nothing itself: `result` holds what
// the user confirmed. French only.
class FoamSetupDialog : public QDialog {
    Q_OBJECT

  public:
    // Asks for the drawing to import; nothing when the user cancels.
    using FilePicker = std::function<std::optional<QString>()>;
    // Picks one of several outlines; nothing when the user cancels.
    using ContourChooser =
        std::function<std::optional<int>(const std::vector<FoamImportedContour>&)>;

    static constexpr double kMaxSizeMm = 10000;
    static constexpr double kMaxThicknessMm = 200;
    // The six swatches of both colour fields.
    static const std::vector<QRgb>& swatches();

    FoamSetupDialog(const std::optional<FoamSetupResult>& initialFoam, FilePicker pickFile,
                    QWidget* parent = nullptr);

    void setContourChooser(ContourChooser chooser) { chooseContour_ = std::move(chooser); }
    const std::optional<FoamSetupResult>& setupResult() const { return result_; }

    // A field's number: "," read as ".", blanks around allowed.
    static std::optional<double> readNumber(const QString& text);
    // "#RRGGBB" (either case) as an opaque colour.
    static std::optional<QRgb> readColor(const QString& text);
    // "#" and six upper-case hexadecimal digits.
    static QString colorCode(QRgb color);
    // The point a click puts in the frame, snapped to hundredths; nothing
    // outside the frame (its right and bottom edges excluded).
    static std::optional<QPointF> framePoint(QRectF frame, QPointF click);

    // The size the preview and the result use: unreadable fields fall back
    // to 420 × 650 mm, values clamp to 1 .. 10000 mm.
    QSizeF stockSize() const;
    FoamStockShape shape() const { return shape_; }
    const std::vector<QPointF>& points() const { return points_; }
    QString error() const { return error_.value_or(QString()); }

    // The operations behind the controls, for the controls and for tests.
    void setShape(FoamStockShape shape);
    void clickPreview(QPointF position);
    void undoPoint();
    void clearPoints();
    void importOutline();
    void confirm();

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
    struct NumberField {
        QLineEdit* edit;
        QLabel* message;
        double max;
    };
    QWidget* buildForm();
    QWidget* buildPreviewColumn();
    QLineEdit* addNumberField(QBoxLayout* layout, QLabel** caption, double max);
    QLineEdit* addColorField(QBoxLayout* layout, const QString& label, bool top);
    bool validateFields();
    void refresh();
    void setError(std::optional<QString> error);

    FilePicker pickFile_;
    ContourChooser chooseContour_;
    std::optional<FoamSetupResult> result_;
    FoamStockShape shape_ = FoamStockShape::rectangle;
    std::vector<QPointF> points_;
    std::optional<QString> error_;
    bool importing_ = false;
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
    std::vector<NumberField> numberFields_;
    std::vector<QLabel*> colorMessages_;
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
