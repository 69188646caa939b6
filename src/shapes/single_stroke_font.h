#pragma once

#include <QHash>
#include <QPointF>
#include <QString>
#include <utility>
#include <vector>

#include "utils/path2d.h"
#include "utils/polyline_contour.h"

namespace quarv {

// The built-in single-stroke engraving font: every glyph is a few open
// polylines that the tool follows along their centre lines. It needs no file,
// so it is always there and serves as the fallback of the TrueType fonts.
//
// Glyph frame: x from 0 (left) to 1 (right) of the cell, y from 0 at the top
// of the capitals to 1 at the baseline, growing downward. A glyph x is scaled
// by the glyph width 0.62 * height, a glyph y by the height; every character
// advances the pen by 1.18 glyph widths and lines are 1.35 heights apart.
using SingleStrokeStroke = std::vector<QPointF>;
using SingleStrokeGlyph = std::vector<SingleStrokeStroke>;

class SingleStrokeGlyphTable {
  public:
    // The table in its fixed order: the space, the marks, A to Z, 0 to 9.
    const std::vector<std::pair<QString, SingleStrokeGlyph>>& entries() const { return entries_; }
    // The strokes of a key; the strokes of "?" for a key the table lacks.
    const SingleStrokeGlyph& glyphFor(const QString& key) const;
    bool contains(const QString& key) const { return index_.contains(key); }

  private:
    friend const SingleStrokeGlyphTable& singleStrokeGlyphs();
    SingleStrokeGlyphTable() = default;
    void add(const QString& key, const std::vector<std::vector<double>>& strokes);

    std::vector<std::pair<QString, SingleStrokeGlyph>> entries_;
    QHash<QString, std::size_t> index_;
};

// The process-wide table, built on first use and never changed.
const SingleStrokeGlyphTable& singleStrokeGlyphs();

// The table key that draws one character (a code point as a string): the
// one-to-one upper case, accented Latin capitals folded to their base letter,
// "?" for an empty string or for anything that is not one UTF-16 unit.
QString normalizeSingleStrokeChar(const QString& character);

// The italic lean in the glyph frame: the top moves 0.28 cell widths toward
// +x, the baseline stays.
QPointF italicizeSingleStroke(QPointF glyphPoint, bool italic);

// The whole (line-break normalised) text laid out from x = 0 at the left of
// every line and y = 0 at the top of the first line, y downward, as open
// subpaths / open polylines with exactly the table's points.
Path2D buildMonoLinePath(const QString& text, double heightMm, bool italic);
std::vector<PolylineContour> buildMonoLinePolylines(const QString& text, double heightMm,
                                                    bool italic);

}  // namespace quarv
