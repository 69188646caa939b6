#include "shapes/true_type_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <mutex>

#include "shapes/text_layout.h"

namespace quarv {
namespace {

// The process-wide FreeType library. FreeType lets threads use the library
// at once only for faces of their own: a face is created and destroyed under
// the library's lock (freeTypeLibraryMutex), and each face is used under a
// lock of its own (TrueTypeFont::Impl::mutex). Texts are outlined on any
// thread: the board's preparation measures them in runs on the pool, the
// preview and the export on threads of their own.
std::mutex& freeTypeLibraryMutex() {
    static std::mutex mutex;
    return mutex;
}

FT_Library freeTypeLibrary() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) {
            lib = nullptr;
        }
        return lib;
    }();
    return library;
}

// Shortest plain decimal text that reads back to the same double ("1024",
// "-3.5"), independent of the locale.
void appendNumber(QString& out, double v) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        result = std::to_chars(buffer, buffer + sizeof buffer, v);
    }
    out += QLatin1String(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

void appendCommand(QString& out, char letter, std::initializer_list<double> numbers) {
    out += QLatin1Char(letter);
    bool first = true;
    for (double v : numbers) {
        if (!first) {
            out += QLatin1Char(',');
        }
        appendNumber(out, v);
        first = false;
    }
    out += QLatin1Char(' ');
}

// Collects one outline as a path and as outline text while FreeType walks it.
struct OutlineSink {
    bool withText = true;
    Path2D path;
    QString svg;
    bool open = false;
    QPointF current;

    void closeContour() {
        if (open) {
            path.close();
            if (withText) {
                svg += QStringLiteral("z ");
            }
            open = false;
        }
    }
    void moveTo(QPointF p) {
        closeContour();
        path.moveTo(p);
        if (withText) {
            appendCommand(svg, 'M', {p.x(), p.y()});
        }
        open = true;
        current = p;
    }
    void lineTo(QPointF p) {
        path.lineTo(p);
        if (withText) {
            appendCommand(svg, 'L', {p.x(), p.y()});
        }
        current = p;
    }
    void quadTo(QPointF c, QPointF p) {
        path.quadTo(c, p);
        if (withText) {
            appendCommand(svg, 'Q', {c.x(), c.y(), p.x(), p.y()});
        }
        current = p;
    }
    // Fonts with cubic outlines (CFF) are served by approximating each cubic
    // with four quadratics, one per quarter of its parameter range.
    void cubicTo(QPointF c1, QPointF c2, QPointF p) {
        const QPointF p0 = current;
        auto at = [&](double t) {
            const double u = 1 - t;
            return p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p * (t * t * t);
        };
        auto derivative = [&](double t) {
            const double u = 1 - t;
            return (c1 - p0) * (3 * u * u) + (c2 - c1) * (6 * u * t) + (p - c2) * (3 * t * t);
        };
        constexpr int kPieces = 4;
        for (int i = 0; i < kPieces; ++i) {
            const double t0 = static_cast<double>(i) / kPieces;
            const double t1 = static_cast<double>(i + 1) / kPieces;
            const QPointF a = at(t0);
            const QPointF b = i == kPieces - 1 ? p : at(t1);
            // Control point where the end tangents meet, taken as the mean of
            // the two one-sided estimates.
            const double dt = t1 - t0;
            const QPointF control =
                ((a + derivative(t0) * (dt / 2)) + (b - derivative(t1) * (dt / 2))) / 2;
            quadTo(control, b);
        }
    }
};

QPointF toPoint(const FT_Vector* v) {
    return QPointF(static_cast<double>(v->x), static_cast<double>(v->y));
}

int onMoveTo(const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->moveTo(toPoint(to));
    return 0;
}
int onLineTo(const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->lineTo(toPoint(to));
    return 0;
}
int onConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->quadTo(toPoint(control), toPoint(to));
    return 0;
}
int onCubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<OutlineSink*>(user)->cubicTo(toPoint(c1), toPoint(c2), toPoint(to));
    return 0;
}

}  // namespace

struct TrueTypeFont::Impl {
    QByteArray bytes;  // FreeType reads the face from this buffer while it lives
    // The face serves one thread at a time: loading a glyph writes in the
    // face's glyph slot, and looking a code point up in its character map
    // may move the map's cache. Every use of `face` after parse() holds it.
    mutable std::mutex mutex;
    FT_Face face = nullptr;
    bool hasUnicodeMap = false;

    ~Impl() {
        if (face != nullptr) {
            const std::lock_guard<std::mutex> lock(freeTypeLibraryMutex());
            FT_Done_Face(face);
        }
    }
};

TrueTypeFont::TrueTypeFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TrueTypeFont::~TrueTypeFont() = default;

std::shared_ptr<TrueTypeFont> TrueTypeFont::parse(QByteArray bytes) {
    FT_Library library = freeTypeLibrary();
    if (library == nullptr || bytes.isEmpty()) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    const auto* data = reinterpret_cast<const FT_Byte*>(impl->bytes.constData());
    {
        const std::lock_guard<std::mutex> lock(freeTypeLibraryMutex());
        if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(impl->bytes.size()), 0,
                               &impl->face) != 0) {
            impl->face = nullptr;
            return nullptr;
        }
    }
    if (!FT_IS_SCALABLE(impl->face)) {
        return nullptr;
    }
    impl->hasUnicodeMap = FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE) == 0;
    return std::shared_ptr<TrueTypeFont>(new TrueTypeFont(std::move(impl)));
}

std::optional<double> TrueTypeFont::unitsPerEm() const {
    const FT_UShort upm = impl_->face->units_per_EM;
    if (upm == 0) {
        return std::nullopt;
    }
    return static_cast<double>(upm);
}

std::optional<QSet<char32_t>> TrueTypeFont::characterMapCodePoints() const {
    if (!impl_->hasUnicodeMap) {
        return std::nullopt;
    }
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    FT_Face face = impl_->face;
    QSet<char32_t> codePoints;
    FT_UInt glyphIndex = 0;
    FT_ULong code = FT_Get_First_Char(face, &glyphIndex);
    while (glyphIndex != 0) {
        codePoints.insert(static_cast<char32_t>(code));
        code = FT_Get_Next_Char(face, code, &glyphIndex);
    }
    return codePoints;
}

std::optional<GlyphOutline> TrueTypeFont::glyphOutline(char32_t codePoint,
                                                       bool withOutlineText) const {
    if (!impl_->hasUnicodeMap) {
        return std::nullopt;
    }
    // Decomposed under the face's lock too: the outline lies in the face's
    // glyph slot, which the next glyph loaded overwrites.
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    FT_Face face = impl_->face;
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, codePoint);
    if (glyphIndex == 0) {
        return std::nullopt;
    }
    if (FT_Load_Glyph(face, glyphIndex,
                      FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return std::nullopt;
    }
    FT_Outline_Funcs funcs{};
    funcs.move_to = onMoveTo;
    funcs.line_to = onLineTo;
    funcs.conic_to = onConicTo;
    funcs.cubic_to = onCubicTo;
    funcs.shift = 0;
    funcs.delta = 0;
    OutlineSink sink;
    sink.withText = withOutlineText;
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) != 0) {
        return std::nullopt;
    }
    sink.closeContour();
    GlyphOutline outline;
    outline.svgPath = sink.svg.trimmed();
    outline.bounds = textPathBounds(sink.path);
    outline.path = std::move(sink.path);
    return outline;
}

}  // namespace quarv
