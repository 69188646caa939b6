/*
 * Holds what the user types, clicks and imports for one foam stock, and turns it into a result on
 * confirmation. Fields stay as raw text and are parsed whenever a size or colour is needed, so
 * half-typed input is kept as it is. Path points are fractions of the preview frame, independent
 * of the size in millimetres. Actions that change the state end in changed(), mostly through
 * setError, which also replaces the last outline message. While an import runs, point edits, a
 * second import and confirmation are refused.
 */
#include "foam/foam_setup_model.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "utils/json_text.h"
#include "utils/number_format.h"

namespace quarv {
namespace {

constexpr QSizeF kDefaultSizeMm(420, 650);

QString fixed3(double value) {
    return QString::fromStdString(formatFixed(value, 3));
}

QString realText(double value) {
    return QString::fromStdString(formatJsonReal(value));
}

}  // namespace

const std::vector<QRgb>& FoamSetupModel::swatches() {
    static const std::vector<QRgb> colors{0xFF080808, 0xFFB01820, 0xFF2563EB,
                                          0xFF169B82, 0xFFFFCB3D, 0xFFE5E7EB};
    return colors;
}

std::optional<double> FoamSetupModel::readNumber(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<QRgb> FoamSetupModel::readColor(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch()) {
        return std::nullopt;
    }
    // The pattern has already ensured six hexadecimal digits, so the conversion cannot fail and
    // its status is not asked for.
    return 0xFF000000u | t.mid(1).toUInt(nullptr, 16);
}

QString FoamSetupModel::colorCode(QRgb color) {
    // The mask removes alpha and the padding keeps leading zeros: 0xFF080808 gives "#080808".
    return QStringLiteral("#%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

QRectF FoamSetupModel::frameFor(QSizeF area, QSizeF stockSizeMm) {
    const double w = area.width();
    const double h = area.height();
    // Example: a 400 × 300 area has a margin of 24, since 300 / 8 = 37.5 is above the cap. A 420 ×
    // 650 stock then gets k = min(352 / 420, 240 / 650) ≈ 0.369 and a frame about 155 × 240, from
    // y = 24 to y = 264.
    const double margin = std::min(std::min(w, h) / 8, 24.0);
    const double k = std::min((w - 2 * margin) / stockSizeMm.width(),
                              (h - 2 * margin - 12) / stockSizeMm.height());
    const QSizeF frame = stockSizeMm * k;
    // The 6 is half of the 12 px kept free at the bottom; the two must change together or the
    // frame leaves its margins.
    const QPointF centre(w / 2, h / 2 - 6);
    return QRectF(centre - QPointF(frame.width() / 2, frame.height() / 2), frame);
}

std::optional<QPointF> FoamSetupModel::framePoint(QRectF frame, QPointF click) {
    // Written as a negated "inside" test so that NaN coordinates are refused too. A frame without
    // width or height contains no click, so the divisions below never meet a zero.
    if (!(frame.left() <= click.x() && click.x() < frame.right() && frame.top() <= click.y() &&
          click.y() < frame.bottom())) {
        return std::nullopt;
    }
    // Example: 51.4 px into a frame 200 px wide is 0.257, stored as 0.26. Rounding can still give
    // exactly 1 for a click just inside the right or bottom edge.
    auto snap = [](double fraction) { return std::round(fraction * 100) / 100; };
    return QPointF(snap((click.x() - frame.left()) / frame.width()),
                   snap((click.y() - frame.top()) / frame.height()));
}

FoamSetupModel::FoamSetupModel(const std::optional<FoamSetupResult>& initialFoam,
                               OutlineReader readOutlines, QObject* parent)
    : QObject(parent), readOutlines_(std::move(readOutlines)) {
    creating_ = !initialFoam.has_value();
    if (initialFoam) {
        shape_ = initialFoam->stock.shape();
        points_ = initialFoam->stock.points();
        // The order must follow FoamField, whose values index this array; the same holds for the
        // defaults below.
        texts_ = {realText(initialFoam->sizeMm.width()), realText(initialFoam->sizeMm.height()),
                  realText(initialFoam->thicknessMm), colorCode(initialFoam->stock.topColor()),
                  colorCode(initialFoam->stock.coreColor())};
    } else {
        texts_ = {QStringLiteral("420"), QStringLiteral("650"), QStringLiteral("18"),
                  QStringLiteral("#080808"), QStringLiteral("#B01820")};
    }
}

QString FoamSetupModel::title() const {
    return creating_ ? QStringLiteral("Créer ma mousse") : QStringLiteral("Modifier ma mousse");
}

QString FoamSetupModel::confirmText() const {
    return creating_ ? QStringLiteral("Créer la mousse")
                     : QStringLiteral("Appliquer les modifications");
}

std::optional<QRgb> FoamSetupModel::color(bool top) const {
    return readColor(text(top ? FoamField::topColor : FoamField::coreColor));
}

QString FoamSetupModel::widthCaption() const {
    return shape_ == FoamStockShape::round ? QStringLiteral("Diamètre") : QStringLiteral("Largeur");
}

QString FoamSetupModel::pointCountText() const {
    return QString::number(points_.size()) + QStringLiteral(" points");
}

QString FoamSetupModel::importText() const {
    return importing_ ? QStringLiteral("Lecture…") : QStringLiteral("Importer DXF/SVG");
}

QString FoamSetupModel::previewName() const {
    return drawsPath() ? QStringLiteral("Zone de dessin du contour de la mousse")
                       : QStringLiteral("Aperçu de la mousse");
}

QSizeF FoamSetupModel::stockSize() const {
    auto side = [this](FoamField field, double fallback) {
        const std::optional<double> value = readNumber(text(field));
        // NaN would pass through std::clamp unchanged, so it takes the fallback; infinities clamp
        // to a bound.
        if (!value || std::isnan(*value)) {
            return fallback;
        }
        return std::clamp(*value, kMinSizeMm, kMaxSizeMm);
    };
    const double w = side(FoamField::width, kDefaultSizeMm.width());
    // A round stock reads its height from the width field, so a stale text in the hidden height
    // field has no effect.
    const double h = side(shape_ == FoamStockShape::round ? FoamField::width : FoamField::height,
                          kDefaultSizeMm.height());
    return QSizeF(w, h);
}

void FoamSetupModel::changed() {
    if (onChanged_) {
        onChanged_();
    }
}

void FoamSetupModel::setError(std::optional<QString> error) {
    error_ = std::move(error);
    changed();
}

void FoamSetupModel::setText(FoamField field, const QString& text) {
    // An unchanged text triggers no callback, so a widget that writes back the text it was just
    // given starts no further redraw.
    if (texts_[index(field)] != text) {
        texts_[index(field)] = text;
        changed();
    }
}

void FoamSetupModel::pickSwatch(bool top, QRgb color) {
    setText(top ? FoamField::topColor : FoamField::coreColor, colorCode(color));
}

void FoamSetupModel::setShape(FoamStockShape shape) {
    // Points and texts are left alone, so switching to another shape and back to the path finds
    // the drawn outline again.
    shape_ = shape;
    setError(std::nullopt);
}

void FoamSetupModel::clickPreview(QSizeF area, QPointF position) {
    if (shape_ != FoamStockShape::path || importing_) {
        return;
    }
    // The frame is computed from the current size fields, so it matches the drawing only if the
    // preview was drawn with the same area and size.
    if (const std::optional<QPointF> point = framePoint(frameFor(area, stockSize()), position)) {
        points_.push_back(*point);
        setError(std::nullopt);
    }
}

void FoamSetupModel::undoPoint() {
    if (canEditPoints()) {
        points_.pop_back();
        setError(std::nullopt);
    }
}

void FoamSetupModel::clearPoints() {
    if (canEditPoints()) {
        points_.clear();
        setError(std::nullopt);
    }
}

void FoamSetupModel::importOutline() {
    if (importing_ || shape_ != FoamStockShape::path) {
        return;
    }
    // Set before the reader runs, so that actions arriving through a nested event loop are turned
    // away; the setError call then lets the dialog show the state.
    importing_ = true;
    setError(std::nullopt);
    // The reader and the chooser may run event loops in which the owner of
    // this session goes away.
    const QPointer<FoamSetupModel> self(this);
    std::optional<QString> failure;
    try {
        const std::optional<std::vector<FoamImportedContour>> contours =
            readOutlines_ ? readOutlines_() : std::nullopt;
        // Once the session is gone no member may be touched. The check is repeated after the
        // chooser and after the catch, since either callback may have outlived this object.
        if (!self) {
            return;
        }
        if (contours) {
            std::optional<int> chosen;
            if (contours->empty()) {
                failure = QStringLiteral(
                    "Aucun contour fermé valide. Utilisez un contour sans croisement, avec au plus "
                    "4 096 points.");
            } else if (contours->size() == 1) {
                chosen = 0;
            } else if (chooseContour_) {
                chosen = chooseContour_(*contours);
            }
            // A cancelled choice or an index outside the list changes nothing and leaves no
            // message.
            if (self && chosen && *chosen >= 0 && *chosen < static_cast<int>(contours->size())) {
                const FoamImportedContour& c = (*contours)[static_cast<std::size_t>(*chosen)];
                points_ = FoamStock::normalize(c.points);
                // Written directly rather than through setText, so that the callback does not run
                // with only part of the import applied; setError at the end reports it all at
                // once.
                texts_[index(FoamField::width)] = fixed3(c.bounds.width());
                texts_[index(FoamField::height)] = fixed3(c.bounds.height());
            }
        }
    } catch (const std::exception&) {
        failure = QStringLiteral("Impossible de lire ce contour. Vérifiez le fichier DXF/SVG.");
    }
    if (!self) {
        return;
    }
    importing_ = false;
    setError(failure);
}

bool FoamSetupModel::validateFields() {
    bool valid = true;
    // The loop never stops at a bad field, so every message is renewed, including clearing those
    // of fields since corrected.
    for (FoamField field : {FoamField::width, FoamField::height, FoamField::thickness}) {
        const bool thickness = field == FoamField::thickness;
        const double min = thickness ? kMinThicknessMm : kMinSizeMm;
        const double max = thickness ? kMaxThicknessMm : kMaxSizeMm;
        // The hidden height of a round stock counts as valid whatever its text, otherwise the user
        // would be blocked by a field they cannot see.
        const bool shown = field != FoamField::height || heightShown();
        const std::optional<double> value = readNumber(text(field));
        const bool ok =
            !shown || (value && std::isfinite(*value) && *value >= min && *value <= max);
        // "Entre 0,1 et 10000 mm": the bounds as French writes them.
        const auto bound = [](double v) {
            return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
        };
        messages_[index(field)] =
            ok ? std::nullopt
               : std::optional<QString>(
                     QStringLiteral("Entre %1 et %2 mm").arg(bound(min), bound(max)));
        valid = valid && ok;
    }
    for (FoamField field : {FoamField::topColor, FoamField::coreColor}) {
        const bool ok = readColor(text(field)).has_value();
        messages_[index(field)] =
            ok ? std::nullopt : std::optional<QString>(QStringLiteral("Code couleur : #RRGGBB"));
        valid = valid && ok;
    }
    return valid;
}

bool FoamSetupModel::confirm() {
    if (importing_) {
        return false;
    }
    if (!validateFields()) {
        changed();
        return false;
    }
    if (shape_ == FoamStockShape::path) {
        // Must come before normalize, which needs at least one point and divides by the outline's
        // width and height.
        if (const std::optional<QString> message = FoamStock::contourError(points_)) {
            setError(message);
            return false;
        }
    }
    // Normalizing stretches the drawing to fill the whole size: points clicked between x = 0.2 and
    // 0.8 are spread over 0 to 1, so 0.5 stays 0.5 and 0.2 becomes 0. The colours and the
    // thickness can be dereferenced because validateFields has just parsed the same texts.
    const FoamStock stock(
        shape_,
        shape_ == FoamStockShape::path ? FoamStock::normalize(points_) : std::vector<QPointF>{},
        *color(true), *color(false));
    result_ = FoamSetupResult{stock, stockSize(), *readNumber(text(FoamField::thickness))};
    changed();
    return true;
}

}  // namespace quarv
