#pragma once

#include <QFuture>
#include <QSet>
#include <QString>
#include <memory>

#include "shapes/text_vector_font.h"
#include "shapes/true_type_font.h"

namespace quarv {

// The TrueType fonts of vector text, loaded once per process from the font
// files under the assets folder. A font whose file is missing, unreadable or
// not a font simply stays absent, and its texts are outlined in the
// single-stroke font. All state is static and used on the user-interface
// thread only.
class TextFontLibrary {
  public:
    // Starts the loading on the first call and returns that same operation to
    // every later call. The fonts are read one per event-loop turn, so the
    // editor opens without waiting; without a running application object
    // they are read at once. The operation always completes without error.
    static QFuture<void> ensureInitialized();

    // Whether the loaded font's character map covers a code point.
    static bool supportsRune(TextVectorFont font, char32_t rune);
    // The loaded font, or nullptr while it is not (or cannot be) loaded.
    static std::shared_ptr<const TrueTypeFont> fontFor(TextVectorFont font);
    // The code points of a loaded font (empty when absent).
    static QSet<char32_t> supportedRunes(TextVectorFont font);

    // Every code point of the font's Unicode character map; empty when the
    // font has none.
    static QSet<char32_t> extractSupportedRunes(const TrueTypeFont& font);

    // The folder that holds "fonts/"; by default "assets" next to the
    // executable (or in the working directory when there is no application
    // object). Set it before the first ensureInitialized.
    static void setAssetsDirectory(const QString& directory);
    static QString assetsDirectory();

    // Test support: forgets every loaded font and the loading operation, so
    // the next ensureInitialized loads again (from the current folder).
    static void resetForTesting();

  private:
    static QFuture<void> loadAll();
};

}  // namespace quarv
