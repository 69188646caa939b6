#pragma once

#include <optional>

#include "shapes/shape_item.h"
#include "shapes/text_vector_font.h"

namespace quarv {

// A text set in a vector font and machined along its glyph outlines. Only
// the four fields below are stored; every outline is derived from them and
// the fonts. `position` is the centre of the text block.
//
// Two outline forms: the local path (unrotated, centred, curves kept),
// cached for painting, bounds and hit tests, and world polylines rebuilt at
// each call for toolpaths, V-carving and DXF. A TrueType text without its
// font, or that its font draws nothing of, is set in the single-stroke font.
// Thread rule: runs on the pool outline texts, several at once; the cache is
// made and read under a lock of the text's, the fields changed on one thread.
class TextItem : public ShapeItem {
  public:
    TextItem(QString id, QPointF position, QString text, double heightMm,
             TextVectorFont fontFamily = TextVectorFont::monoLine, bool italic = false,
             double rotationDeg = 0);

    ShapeType type() const override { return ShapeType::text; }
    QRectF localBounds() const override;
    void paint(QPainter& painter, const ShapePaint& paint) const override;
    bool hitTestOutline(QPointF worldPoint, double tolerance) const override;
    bool containsPoint(QPointF worldPoint) const override;
    // Keeps the aspect ratio: only `heightMm` changes, clamped to 1..10000.
    void resize(ResizeHandle handle, QPointF worldDelta) override;
    Path2D outlinePathWorld() const override;
    std::vector<PolylineContour> outlinePolylines(double step) const override;
    // The world polylines at a step that follows the text height (height /
    // 160, at least 0.05 mm and at most `stepMm`): small letters keep their
    // curves, large ones are not sampled finer than needed.
    std::vector<PolylineContour> machiningOutlinePolylines(double stepMm) const override;

    // The glyph contours with their curves cut every 0.1 mm: straight runs
    // are single edges already, and such chords stay within the V-carve chord
    // tolerance on every curve longer than a quarter of a millimetre.
    std::vector<PolylineContour> vCarveOutlinePolylines() const override;

    // The glyph contours in world millimetres, TrueType curves cut at `step`.
    std::vector<PolylineContour> toWorldPolylines(double step) const;

    void updateText(const QString& value);
    // A height that is not a finite number above 0 becomes 1.
    void updateHeight(double value);
    void updateItalic(bool value);
    void updateFontFamily(TextVectorFont value);

    // Stored fields. Change them through the update operations; a direct
    // write is still picked up, since the cached path remembers the values it
    // was built from.
    QString text;
    // Single-stroke: height of the capitals; TrueType: the em size.
    double heightMm;
    bool italic;
    TextVectorFont fontFamily;

  private:
    struct CacheKey {
        QString text;
        double heightMm = 0;
        bool italic = false;
        TextVectorFont fontFamily = TextVectorFont::monoLine;
        bool operator==(const CacheKey& other) const;
    };

    // The cached local path (and its bounds), rebuilt when dropped or when a
    // stored field no longer matches it; made under the text's cache lock.
    const Path2D& path() const;
    Path2D buildPath() const;
    // The uncentred path of the whole text in the current font.
    Path2D buildPathForCurrentFont(const QString& normalizedText) const;
    Path2D applyItalicToPath(const Path2D& path) const;
    std::vector<PolylineContour> centerAndTransformTextContours(
        const std::vector<PolylineContour>& contours, const QString& normalizedText) const;
    std::vector<PolylineContour> sampledWorldPolylines(double step) const;
    bool hasUsableHeight() const;
    void invalidate();

    mutable std::optional<Path2D> pathCache_;
    mutable std::optional<QRectF> boundsCache_;
    mutable CacheKey cacheKey_;
};

}  // namespace quarv
