#pragma once

#include <QStringView>
#include <cstdint>

namespace quarv {

// Looks over the text of an SVG file as it is handed to the XML parser, piece
// by piece and before the parser reads it, and refuses a tag of more
// attributes, or an attribute value of more characters, than a drawing has:
// the parser compares each attribute of a tag with every other one (100 000
// attributes took 20 s) and holds a value in several copies. The markup of
// the document type's declarations counts as well: an entity's text can
// hold a tag. Text, comments, character data and processing instructions
// are passed over as the parser passes over them.
class SvgMarkupBounds {
  public:
    // Far more than any element of a drawing has (a view's settings take
    // about thirty).
    static constexpr int kMaxAttributes = 256;
    // Characters of one attribute value. Path data of a long outline takes
    // megabytes; beyond this it holds more segments than one element may
    // make, and the parser takes seconds over it (about 3 s for 10 MB).
    static constexpr std::int64_t kMaxValueChars = std::int64_t(16) << 20;
    // Characters of one run of text between tags, one comment, one block of
    // character data or one processing instruction: a style sheet holding
    // its fonts takes megabytes, and the parser holds such a run whole,
    // in several copies (a comment of 250 MB took 1.8 GB).
    static constexpr std::int64_t kMaxRunChars = kMaxValueChars;
    // Characters of the document type's declarations: drawings declare a
    // few entities at most, and the parser keeps each one (2 million of them
    // took 800 MB).
    static constexpr std::int64_t kMaxDeclarationChars = std::int64_t(1) << 20;

    // The next piece of the text, in order. Throws FormatError ("Invalid
    // SVG: a tag of more than 256 attributes.", "Invalid SVG: an attribute
    // value of more than 16777216 characters.", "Invalid SVG: a text,
    // comment or instruction of more than 16777216 characters.", "Invalid
    // SVG: a document type declaration of more than 1048576 characters.").
    void check(QStringView piece);

  private:
    enum class State {
        text,         // between tags
        open,         // after "<"
        bang,         // after "<!": a comment, character data or a declaration
        tag,          // inside a start tag, outside its values
        value,        // inside a quoted value of a tag or a declaration
        endTag,       // inside an end tag
        comment,      // inside "<!--"
        cdata,        // inside "<![CDATA["
        instruction,  // inside "<?"
        declaration,  // inside "<!DOCTYPE" and the declarations it holds
    };

    void countAttribute();
    // Counts `chars` more characters of the run of text, comment, character
    // data or instruction being read, and of the declaration holding it.
    void countRun(std::int64_t chars);
    // Where a comment, an instruction or a value ends up once it ends.
    State afterInner() const { return inDeclaration_ ? State::declaration : State::text; }

    State state_ = State::text;
    bool inDeclaration_ = false;
    char16_t quote_ = 0;
    // Attributes of the tag being read ("=" outside its values); in a
    // declaration, the "=" of the quoted text being read.
    int attributes_ = 0;
    std::int64_t valueChars_ = 0;
    // Characters of the run being read, and of the declaration being read.
    std::int64_t runChars_ = 0;
    std::int64_t declarationChars_ = 0;
    // The characters after "<!" read so far, up to "[CDATA[".
    int bangChars_ = 0;
    // The nesting of "[" in a declaration.
    int declarationDepth_ = 0;
    // The characters of the closing "-->", "]]>" or "?>" seen so far.
    int closing_ = 0;
};

}  // namespace quarv
