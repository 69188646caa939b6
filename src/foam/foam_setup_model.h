#pragma once

#include <QObject>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "foam/foam_imported_contour.h"
#include "foam/foam_plateau.h"
#include "foam/foam_setup_result.h"

namespace quarv {

// The text fields of the foam stock form.
enum class FoamField { width, height, thickness, topColor, coreColor };

// The session of the foam stock dialog without its widgets: the outline
// (rectangle, round or a polygon clicked in the preview or imported from a
// drawing), the field texts as typed, the messages, and the stock the user
// confirmed. Every action calls the change callback; the dialog redraws
// from the state. Without a starting value it creates a stock, with one it
// modifies it.
class FoamSetupModel : public QObject {
  public:
    // The outlines of the drawing the user picks; nothing when the user
    // cancels; throws when the file cannot be read.
    using OutlineReader = std::function<std::optional<std::vector<FoamImportedContour>>()>;
    // Picks one of several outlines; nothing when the user cancels.
    using ContourChooser =
        std::function<std::optional<int>(const std::vector<FoamImportedContour>&)>;

    // The bounds of a plateau wherever one is set (the settings, the
    // inspector, the project reader), so that a plateau they took can be
    // modified here without being shrunk.
    static constexpr double kMinSizeMm = plateau_limits::kMinSideMm;
    static constexpr double kMaxSizeMm = plateau_limits::kMaxSideMm;
    static constexpr double kMinThicknessMm = plateau_limits::kMinThicknessMm;
    static constexpr double kMaxThicknessMm = plateau_limits::kMaxThicknessMm;
    // The six swatches of both colour fields.
    static const std::vector<QRgb>& swatches();

    // A field's number: "," read as ".", blanks around allowed.
    static std::optional<double> readNumber(const QString& text);
    // "#RRGGBB" (either case) as an opaque colour.
    static std::optional<QRgb> readColor(const QString& text);
    // "#" and six upper-case hexadecimal digits.
    static QString colorCode(QRgb color);
    // The rectangle in which a stock of that size is drawn in an area: kept
    // in proportion, a margin of an eighth of the shorter side (at most 24
    // px), 12 px left free at the bottom, centred 6 px above the middle.
    static QRectF frameFor(QSizeF area, QSizeF stockSizeMm);
    // The point a click puts in the frame, snapped to hundredths; nothing
    // outside the frame (its right and bottom edges excluded).
    static std::optional<QPointF> framePoint(QRectF frame, QPointF click);

    FoamSetupModel(const std::optional<FoamSetupResult>& initialFoam, OutlineReader readOutlines,
                   QObject* parent = nullptr);

    void setContourChooser(ContourChooser chooser) { chooseContour_ = std::move(chooser); }
    void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

    // The state.
    bool creating() const { return creating_; }
    QString title() const;
    QString confirmText() const;
    const QString& text(FoamField field) const { return texts_[index(field)]; }
    // The colour of a colour field; nothing while its text is no colour.
    std::optional<QRgb> color(bool top) const;
    // The message under a field, set by the last confirmation.
    const std::optional<QString>& fieldMessage(FoamField field) const {
        return messages_[index(field)];
    }
    FoamStockShape shape() const { return shape_; }
    bool drawsPath() const { return shape_ == FoamStockShape::path; }
    // "Diamètre" for a round slab, which has no height field, else "Largeur".
    QString widthCaption() const;
    bool heightShown() const { return shape_ != FoamStockShape::round; }
    const std::vector<QPointF>& points() const { return points_; }
    QString pointCountText() const;
    bool canEditPoints() const { return !points_.empty() && !importing_; }
    bool importing() const { return importing_; }
    QString importText() const;
    QString previewName() const;
    // The size the preview and the result use: unreadable fields fall back
    // to 420 × 650 mm, values clamp to the plateau's side bounds.
    QSizeF stockSize() const;
    QString error() const { return error_.value_or(QString()); }
    bool hasError() const { return error_.has_value(); }
    const std::optional<FoamSetupResult>& result() const { return result_; }

    // The user's actions.
    void setText(FoamField field, const QString& text);
    void pickSwatch(bool top, QRgb color);
    void setShape(FoamStockShape shape);
    // A click at `position` in a preview of size `area`.
    void clickPreview(QSizeF area, QPointF position);
    void undoPoint();
    void clearPoints();
    void importOutline();
    // Checks the fields and the outline; true when `result` now holds the stock.
    bool confirm();

  private:
    static std::size_t index(FoamField field) { return static_cast<std::size_t>(field); }
    bool validateFields();
    void setError(std::optional<QString> error);
    void changed();

    OutlineReader readOutlines_;
    ContourChooser chooseContour_;
    std::function<void()> onChanged_;
    bool creating_ = true;
    std::array<QString, 5> texts_;
    std::array<std::optional<QString>, 5> messages_;
    FoamStockShape shape_ = FoamStockShape::rectangle;
    std::vector<QPointF> points_;
    std::optional<QString> error_;
    bool importing_ = false;
    std::optional<FoamSetupResult> result_;
};

}  // namespace quarv
