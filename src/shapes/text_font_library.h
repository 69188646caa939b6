#pragma once

#include <QFuture>
#include <QSet>
#include <QString>
#include <memory>

#include "shapes/text_vector_font.h"
#include "shapes/true_type_font.h"

namespace quarv {

// The TrueType fonts of vector text, from the font files under the assets
// folder. Start-up only registers where each file lies; a font file is read
// and parsed the first time a text asks for that font, then kept for the
// life of the process. A font whose file is missing, unreadable or not a font
// simply stays absent, and its texts are outlined in the single-stroke font.
// All state is static; every function may be called from any thread (the
// preview and the export outline texts on worker threads).
class TextFontLibrary {
  public:
    // Registers the font files of the current assets folder on the first
    // call and returns that same operation, already complete, to every later
    // call. No file is read here.
    static QFuture<void> ensureInitialized();

    // Whether the font's character map covers a code point (the font is
    // read if this is its first use).
    static bool supportsRune(TextVectorFont font, char32_t rune);
    // The font, read on its first use; nullptr before `ensureInitialized`
    // and when its file cannot be read. Two threads asking for a font that
    // is not read yet get the one font object: the second waits for the
    // first to parse it.
    static std::shared_ptr<const TrueTypeFont> fontFor(TextVectorFont font);
    // The code points of the font, read on its first use (empty when absent).
    static QSet<char32_t> supportedRunes(TextVectorFont font);

    // Every code point of the font's Unicode character map; empty when the
    // font has none.
    static QSet<char32_t> extractSupportedRunes(const TrueTypeFont& font);

    // The folder that holds "fonts/"; by default "assets" next to the
    // executable (or in the working directory when there is no application
    // object). Set it before the first ensureInitialized.
    static void setAssetsDirectory(const QString& directory);
    static QString assetsDirectory();

    // Test support: how many font files have been read since start-up or
    // the last reset.
    static int fontFilesRead();
    // Test support: forgets every registered and read font and the
    // registration, so the next ensureInitialized registers again (from the
    // current folder).
    static void resetForTesting();
};

}  // namespace quarv
