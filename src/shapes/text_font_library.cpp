#include "shapes/text_font_library.h"

#include <QCoreApplication>
#include <QFile>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace quarv {
namespace {

// A parsed font with the code points its character map covers.
struct ReadFont {
    std::shared_ptr<const TrueTypeFont> font;
    QSet<char32_t> supportedRunes;
};

// One font of the library. Its lock is held while the file is read, so a
// second caller of the same font waits for the first one's result instead of
// parsing the file again; callers of other fonts do not wait.
struct FontSlot {
    std::mutex mutex;
    QString path;  // empty while not registered
    bool read = false;
    std::shared_ptr<const ReadFont> result;  // null when unread or unreadable
};

struct LibraryState {
    // Guards the folder and the registration; taken before a slot's lock,
    // never after it.
    std::mutex mutex;
    QString assetsDirectory;
    std::optional<QFuture<void>> registration;
    // Indexed by the font's declaration order, as `kAllTextVectorFonts`.
    std::array<FontSlot, kAllTextVectorFonts.size()> fonts;
    std::atomic<int> filesRead{0};
};

LibraryState& state() {
    static LibraryState s;
    return s;
}

constexpr bool valuesAreDeclarationIndices() {
    for (std::size_t i = 0; i < kAllTextVectorFonts.size(); ++i) {
        if (static_cast<std::size_t>(kAllTextVectorFonts[i]) != i) {
            return false;
        }
    }
    return true;
}
static_assert(valuesAreDeclarationIndices(), "a font's value indexes its slot");

FontSlot& slotOf(TextVectorFont font) {
    return state().fonts[static_cast<std::size_t>(font)];
}

QString defaultAssetsDirectory() {
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
    }
    return QStringLiteral("assets");  // relative to the working directory
}

// Reads and parses one font file; any failure leaves the font absent.
std::shared_ptr<const ReadFont> readFontFile(const QString& path) {
    state().filesRead.fetch_add(1, std::memory_order_relaxed);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    std::shared_ptr<const TrueTypeFont> parsed = TrueTypeFont::parse(file.readAll());
    if (!parsed) {
        return nullptr;
    }
    QSet<char32_t> runes = TextFontLibrary::extractSupportedRunes(*parsed);
    return std::make_shared<const ReadFont>(ReadFont{std::move(parsed), std::move(runes)});
}

// The font, read from its registered file by the first caller.
std::shared_ptr<const ReadFont> readFont(TextVectorFont font) {
    if (!usesTtf(font)) {
        return nullptr;
    }
    FontSlot& slot = slotOf(font);
    const std::lock_guard lock(slot.mutex);
    if (!slot.read && !slot.path.isEmpty()) {
        slot.result = readFontFile(slot.path);
        slot.read = true;
    }
    return slot.result;
}

}  // namespace

QFuture<void> TextFontLibrary::ensureInitialized() {
    LibraryState& s = state();
    const std::lock_guard lock(s.mutex);
    if (!s.registration) {
        const QString folder =
            (s.assetsDirectory.isEmpty() ? defaultAssetsDirectory() : s.assetsDirectory) +
            QStringLiteral("/fonts/");
        for (TextVectorFont font : kAllTextVectorFonts) {
            if (usesTtf(font)) {
                FontSlot& slot = slotOf(font);
                const std::lock_guard slotLock(slot.mutex);
                slot.path = folder + fontFileName(font);
            }
        }
        s.registration = QtFuture::makeReadyFuture();
    }
    return *s.registration;
}

bool TextFontLibrary::supportsRune(TextVectorFont font, char32_t rune) {
    const std::shared_ptr<const ReadFont> read = readFont(font);
    return read && read->supportedRunes.contains(rune);
}

std::shared_ptr<const TrueTypeFont> TextFontLibrary::fontFor(TextVectorFont font) {
    const std::shared_ptr<const ReadFont> read = readFont(font);
    return read ? read->font : nullptr;
}

QSet<char32_t> TextFontLibrary::supportedRunes(TextVectorFont font) {
    const std::shared_ptr<const ReadFont> read = readFont(font);
    return read ? read->supportedRunes : QSet<char32_t>();
}

QSet<char32_t> TextFontLibrary::extractSupportedRunes(const TrueTypeFont& font) {
    return font.characterMapCodePoints().value_or(QSet<char32_t>());
}

void TextFontLibrary::setAssetsDirectory(const QString& directory) {
    const std::lock_guard lock(state().mutex);
    state().assetsDirectory = directory;
}

QString TextFontLibrary::assetsDirectory() {
    const std::lock_guard lock(state().mutex);
    const QString& directory = state().assetsDirectory;
    return directory.isEmpty() ? defaultAssetsDirectory() : directory;
}

int TextFontLibrary::fontFilesRead() {
    return state().filesRead.load(std::memory_order_relaxed);
}

void TextFontLibrary::resetForTesting() {
    LibraryState& s = state();
    const std::lock_guard lock(s.mutex);
    for (FontSlot& slot : s.fonts) {
        const std::lock_guard slotLock(slot.mutex);
        slot.path.clear();
        slot.read = false;
        slot.result.reset();
    }
    s.registration.reset();
    s.filesRead.store(0, std::memory_order_relaxed);
}

}  // namespace quarv
