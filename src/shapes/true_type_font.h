#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "utils/path2d.h"

namespace quarv {

// One glyph outline in font units with y up, as closed contours of lines and
// quadratic curves, in two forms built from the same commands: a path, and
// the outline text of absolute "M", "L", "Q" and "z" commands (tokens
// separated by spaces, coordinates by commas, every contour ending in "z").
struct GlyphOutline {
    Path2D path;
    QString svgPath;
    // Exact bounds of the curves (not of their control points); empty for a
    // glyph without ink.
    QRectF bounds;
};

// A parsed TrueType font, read through FreeType from bytes held in memory.
// Not copyable; shared between texts through std::shared_ptr. Any thread may
// use it, several at once: its FreeType face serves one thread at a time,
// under a lock of its own, and the others wait for it.
class TrueTypeFont {
  public:
    // The parsed font, or nullptr when the bytes are not a scalable font.
    static std::shared_ptr<TrueTypeFont> parse(QByteArray bytes);
    ~TrueTypeFont();
    TrueTypeFont(const TrueTypeFont&) = delete;
    TrueTypeFont& operator=(const TrueTypeFont&) = delete;

    // The units per em of the font header, as stored.
    std::optional<double> unitsPerEm() const;
    // Every code point that the font's Unicode character map maps to a
    // glyph; nothing when the font has no readable Unicode map.
    std::optional<QSet<char32_t>> characterMapCodePoints() const;
    // The outline of the glyph that the character map gives the code point;
    // nothing when the map lacks it or the glyph cannot be loaded. A mapped
    // glyph without contours (a space) gives an empty outline. The outline
    // text is left empty unless asked for.
    std::optional<GlyphOutline> glyphOutline(char32_t codePoint, bool withOutlineText = true) const;

  private:
    struct Impl;
    explicit TrueTypeFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarv
