#pragma once

#include <QString>
#include <array>
#include <optional>

namespace quarv {

// The fonts a text can be set in: the built-in single-stroke font and eleven
// TrueType fonts read from files under the application's assets. Stored by
// name in project files.
enum class TextVectorFont {
    monoLine,
    robotoRegular,
    robotoBold,
    robotoCondensed,
    arial,
    calibri,
    georgia,
    verdana,
    timesNewRoman,
    trebuchetMs,
    tahoma,
    consolas,
};

// Every value in declaration order.
constexpr std::array<TextVectorFont, 12> kAllTextVectorFonts{
    TextVectorFont::monoLine,        TextVectorFont::robotoRegular, TextVectorFont::robotoBold,
    TextVectorFont::robotoCondensed, TextVectorFont::arial,         TextVectorFont::calibri,
    TextVectorFont::georgia,         TextVectorFont::verdana,       TextVectorFont::timesNewRoman,
    TextVectorFont::trebuchetMs,     TextVectorFont::tahoma,        TextVectorFont::consolas,
};

QString toString(TextVectorFont font);
std::optional<TextVectorFont> textVectorFontFromString(const QString& name);

// True for the fonts outlined from a TrueType file.
bool usesTtf(TextVectorFont font);

// The bare file name inside the fonts folder ("roboto-regular.ttf"); empty
// for the single-stroke font.
QString fontFileName(TextVectorFont font);

}  // namespace quarv
