#include "shapes/text_font_library.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPromise>
#include <QTimer>
#include <optional>

namespace quarv {
namespace {

struct LibraryState {
    QHash<TextVectorFont, std::shared_ptr<const TrueTypeFont>> fonts;
    QHash<TextVectorFont, QSet<char32_t>> supportedRunes;
    std::optional<QFuture<void>> loading;
    // Raised by a reset so that steps of an abandoned loading stop.
    int generation = 0;
    QString assetsDirectory;
};

LibraryState& state() {
    static LibraryState s;
    return s;
}

// One loading in progress: the fonts still to read and the promise that
// completes when the last one is done.
struct LoadingRun {
    QPromise<void> promise;
    std::size_t next = 0;
    int generation = 0;
};

// Reads and parses one font file; any failure leaves the font absent.
void loadFont(TextVectorFont font) {
    QFile file(TextFontLibrary::assetsDirectory() + QStringLiteral("/fonts/") + fontFileName(font));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    std::shared_ptr<const TrueTypeFont> parsed = TrueTypeFont::parse(file.readAll());
    if (!parsed) {
        return;
    }
    state().supportedRunes.insert(font, TextFontLibrary::extractSupportedRunes(*parsed));
    state().fonts.insert(font, std::move(parsed));
}

void runSteps(const std::shared_ptr<LoadingRun>& run, bool deferred);

void scheduleNext(const std::shared_ptr<LoadingRun>& run) {
    QTimer::singleShot(0, QCoreApplication::instance(), [run] { runSteps(run, true); });
}

// Reads the next font and schedules the one after it; without an event loop
// reads them all now.
void runSteps(const std::shared_ptr<LoadingRun>& run, bool deferred) {
    while (run->next < kAllTextVectorFonts.size() && run->generation == state().generation) {
        const TextVectorFont font = kAllTextVectorFonts[run->next++];
        if (!usesTtf(font)) {
            continue;
        }
        loadFont(font);
        if (deferred && QCoreApplication::instance() != nullptr) {
            scheduleNext(run);
            return;
        }
    }
    run->promise.finish();
}

}  // namespace

QFuture<void> TextFontLibrary::ensureInitialized() {
    LibraryState& s = state();
    if (!s.loading) {
        s.loading = loadAll();
    }
    return *s.loading;
}

QFuture<void> TextFontLibrary::loadAll() {
    auto run = std::make_shared<LoadingRun>();
    run->generation = state().generation;
    run->promise.start();
    QFuture<void> future = run->promise.future();
    if (QCoreApplication::instance() != nullptr) {
        scheduleNext(run);
    } else {
        runSteps(run, false);
    }
    return future;
}

bool TextFontLibrary::supportsRune(TextVectorFont font, char32_t rune) {
    const auto it = state().supportedRunes.constFind(font);
    return it != state().supportedRunes.constEnd() && it->contains(rune);
}

std::shared_ptr<const TrueTypeFont> TextFontLibrary::fontFor(TextVectorFont font) {
    return state().fonts.value(font);
}

QSet<char32_t> TextFontLibrary::supportedRunes(TextVectorFont font) {
    return state().supportedRunes.value(font);
}

QSet<char32_t> TextFontLibrary::extractSupportedRunes(const TrueTypeFont& font) {
    return font.characterMapCodePoints().value_or(QSet<char32_t>());
}

void TextFontLibrary::setAssetsDirectory(const QString& directory) {
    state().assetsDirectory = directory;
}

QString TextFontLibrary::assetsDirectory() {
    const LibraryState& s = state();
    if (!s.assetsDirectory.isEmpty()) {
        return s.assetsDirectory;
    }
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
    }
    return QStringLiteral("assets");  // relative to the working directory
}

void TextFontLibrary::resetForTesting() {
    LibraryState& s = state();
    s.fonts.clear();
    s.supportedRunes.clear();
    s.loading.reset();
    ++s.generation;
}

}  // namespace quarv
