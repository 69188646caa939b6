/*
 * Ties each font value to two fixed strings: the name stored in projects and the file the outlines
 * come from. Both name conversions read one table, so a stored name leads back to the value it
 * came from. Whether a font uses TrueType is not stored anywhere but follows from its file name
 * being non-empty.
 */
#include "shapes/text_vector_font.h"

#include "utils/enum_names.h"

namespace quarv {
namespace {

// The size is fixed at 12, so a new font needs a larger count here as well as an entry. Changing a
// string affects reading projects that already hold the old name.
constexpr EnumNameTable<TextVectorFont, 12> kFontNames{{
    {TextVectorFont::monoLine, "monoLine"},
    {TextVectorFont::robotoRegular, "robotoRegular"},
    {TextVectorFont::robotoBold, "robotoBold"},
    {TextVectorFont::robotoCondensed, "robotoCondensed"},
    {TextVectorFont::arial, "arial"},
    {TextVectorFont::calibri, "calibri"},
    {TextVectorFont::georgia, "georgia"},
    {TextVectorFont::verdana, "verdana"},
    {TextVectorFont::timesNewRoman, "timesNewRoman"},
    {TextVectorFont::trebuchetMs, "trebuchetMs"},
    {TextVectorFont::tahoma, "tahoma"},
    {TextVectorFont::consolas, "consolas"},
}};

const char* fileNameOf(TextVectorFont font) {
    switch (font) {
        case TextVectorFont::monoLine:
            return "";
        case TextVectorFont::robotoRegular:
            return "roboto-regular.ttf";
        case TextVectorFont::robotoBold:
            return "roboto-bold.ttf";
        case TextVectorFont::robotoCondensed:
            return "robotocondensed-regular.ttf";
        case TextVectorFont::arial:
            return "arial.ttf";
        case TextVectorFont::calibri:
            return "calibri.ttf";
        case TextVectorFont::georgia:
            return "georgia.ttf";
        case TextVectorFont::verdana:
            return "verdana.ttf";
        case TextVectorFont::timesNewRoman:
            return "times-new-roman.ttf";
        case TextVectorFont::trebuchetMs:
            return "trebuchet-ms.ttf";
        case TextVectorFont::tahoma:
            return "tahoma.ttf";
        case TextVectorFont::consolas:
            return "consolas.ttf";
    }
    // Reached only by a value outside the enumerators; it then counts as a font without a file.
    return "";
}

}  // namespace

QString toString(TextVectorFont font) {
    return enumName(kFontNames, font);
}

std::optional<TextVectorFont> textVectorFontFromString(const QString& name) {
    return enumFromName(kFontNames, name);
}

// An empty file name is the only mark of the single-stroke font.
bool usesTtf(TextVectorFont font) {
    return !fontFileName(font).isEmpty();
}

QString fontFileName(TextVectorFont font) {
    return QString::fromLatin1(fileNameOf(font));
}

}  // namespace quarv
