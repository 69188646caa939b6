/*
 * Walks the markup through a small state machine and throws FormatError once a count passes its
 * bound. check() moves from state to state, and the counting helpers add up and throw. The state
 * and the counters live in the object, so a token cut by the end of one piece goes on in the next;
 * the pieces of one text must therefore reach the same object in order. Only sizes are judged
 * here: broken or unfinished markup raises nothing by itself.
 */
#include "svg/svg_markup_bounds.h"

#include <QString>
#include <string_view>

#include "utils/format_error.h"

namespace quarv {

// The count is raised before the test, so 256 attributes pass and the 257th throws. check() sets
// it back to zero where a tag, or a quoted text of a declaration, begins.
void SvgMarkupBounds::countAttribute() {
    if (++attributes_ > kMaxAttributes) {
        throw FormatError(
            QStringLiteral("Invalid SVG: a tag of more than %1 attributes.").arg(kMaxAttributes));
    }
}

void SvgMarkupBounds::countRun(std::int64_t chars) {
    runChars_ += chars;
    // Inside a declaration the characters count towards two totals. A comment in it starts a new
    // run, but the declaration's total goes on, so many short comments still add up. That bound is
    // the smaller of the two and is tested first, so it is the one that throws there.
    if (inDeclaration_) {
        declarationChars_ += chars;
        if (declarationChars_ > kMaxDeclarationChars) {
            throw FormatError(
                QStringLiteral(
                    "Invalid SVG: a document type declaration of more than %1 characters.")
                    .arg(kMaxDeclarationChars));
        }
    }
    if (runChars_ > kMaxRunChars) {
        throw FormatError(
            QStringLiteral(
                "Invalid SVG: a text, comment or instruction of more than %1 characters.")
                .arg(kMaxRunChars));
    }
}

void SvgMarkupBounds::check(QStringView piece) {
    static constexpr std::u16string_view kComment = u"--";
    static constexpr std::u16string_view kCdata = u"[CDATA[";
    const qsizetype n = piece.size();
    qsizetype i = 0;
    // A case that ends in `continue` has either moved i itself or wants the same character read
    // again in the new state. A case that ends in `break` has used up one character, which the ++i
    // at the bottom steps over.
    while (i < n) {
        const char16_t c = piece[i].unicode();
        switch (state_) {
            case State::text: {
                // Takes the whole run at once: in "ab<g>" the "<" is at 2, so two characters are
                // counted and reading goes on at 3. Without a "<" the run stays open for the next
                // piece.
                const qsizetype at = piece.indexOf(u'<', i);
                countRun((at < 0 ? n : at) - i);
                i = at < 0 ? n : at + 1;
                if (at >= 0) {
                    state_ = State::open;
                    runChars_ = 0;
                }
                continue;
            }
            case State::open:
                if (inDeclaration_ && (c == u'!' || c == u'?')) {
                    countRun(1);
                }
                if (c == u'!') {
                    state_ = State::bang;
                    bangChars_ = 0;
                } else if (c == u'?') {
                    state_ = State::instruction;
                    closing_ = 0;
                    runChars_ = 0;
                } else if (inDeclaration_) {
                    // Any other "<" of a declaration is its own text.
                    state_ = State::declaration;
                    continue;
                } else if (c == u'/') {
                    state_ = State::endTag;
                } else {
                    state_ = State::tag;
                    attributes_ = 0;
                    continue;
                }
                break;
            case State::bang: {
                const bool comment = bangChars_ < 2 && c == kComment[std::size_t(bangChars_)];
                // bangChars_ is at most 6 here, since the seventh match leaves for the cdata
                // state, so the index stays inside "[CDATA[".
                const bool cdata = !inDeclaration_ && c == kCdata[std::size_t(bangChars_)];
                if (!comment && !cdata) {
                    // A declaration: this character is its first.
                    if (!inDeclaration_) {
                        // Only the outermost declaration starts the counts. One nested in it, such
                        // as an entity, must keep the depth and the total of its parent.
                        inDeclaration_ = true;
                        declarationDepth_ = 0;
                        declarationChars_ = 0;
                    }
                    state_ = State::declaration;
                    continue;
                }
                ++bangChars_;
                if (inDeclaration_) {
                    countRun(1);
                }
                if (comment && bangChars_ == 2) {
                    state_ = State::comment;
                    closing_ = 0;
                    runChars_ = 0;
                } else if (cdata && bangChars_ == int(kCdata.size())) {
                    state_ = State::cdata;
                    closing_ = 0;
                    runChars_ = 0;
                }
                break;
            }
            case State::tag:
                if (c == u'"' || c == u'\'') {
                    state_ = State::value;
                    quote_ = c;
                    valueChars_ = 0;
                } else if (c == u'=') {
                    countAttribute();
                } else if (c == u'>') {
                    state_ = State::text;
                }
                break;
            case State::value: {
                // Up to the closing quote; in a declaration, each "=" of an
                // entity's text may be an attribute of a tag it holds.
                qsizetype at = piece.indexOf(quote_, i);
                const qsizetype end = at < 0 ? n : at;
                if (inDeclaration_) {
                    countRun((at < 0 ? n : at + 1) - i);
                    for (qsizetype k = i; k < end; ++k) {
                        if (piece[k] == u'=') {
                            countAttribute();
                        }
                    }
                }
                // Adds up over pieces, without the closing quote. A value cut by the end of a
                // piece stays in this state, with quote_ telling which mark ends it.
                valueChars_ += end - i;
                if (valueChars_ > kMaxValueChars) {
                    throw FormatError(
                        QStringLiteral(
                            "Invalid SVG: an attribute value of more than %1 characters.")
                            .arg(kMaxValueChars));
                }
                if (at < 0) {
                    i = n;
                    continue;
                }
                state_ = inDeclaration_ ? State::declaration : State::tag;
                i = at + 1;
                continue;
            }
            case State::endTag:
                if (c == u'>') {
                    state_ = State::text;
                }
                break;
            case State::comment:
                countRun(1);
                // Counts the dashes in a row, so "--->" closes as well. It starts at zero after
                // "<!--", so the dashes of the opening never serve for the closing: "<!-->" is
                // still open.
                if (c == u'>' && closing_ >= 2) {
                    state_ = afterInner();
                    runChars_ = 0;
                } else {
                    closing_ = c == u'-' ? closing_ + 1 : 0;
                }
                break;
            case State::cdata:
                countRun(1);
                if (c == u'>' && closing_ >= 2) {
                    state_ = State::text;
                    runChars_ = 0;
                } else {
                    closing_ = c == u']' ? closing_ + 1 : 0;
                }
                break;
            case State::instruction:
                countRun(1);
                // The "?" of the opening does not count either, so "<?>" stays open.
                if (c == u'>' && closing_ > 0) {
                    state_ = afterInner();
                    runChars_ = 0;
                } else {
                    closing_ = c == u'?' ? 1 : 0;
                }
                break;
            case State::declaration:
                countRun(1);
                // Quoted text is read apart so that a ">" or a bracket inside it neither ends the
                // declaration nor changes its depth.
                if (c == u'"' || c == u'\'') {
                    state_ = State::value;
                    quote_ = c;
                    valueChars_ = 0;
                    attributes_ = 0;
                } else if (c == u'<') {
                    state_ = State::open;
                } else if (c == u'[') {
                    ++declarationDepth_;
                } else if (c == u']') {
                    --declarationDepth_;
                } else if (c == u'>' && declarationDepth_ <= 0) {
                    // In `<!DOCTYPE svg [<!ENTITY a "b">]>` the first ">" comes at depth 1 and is
                    // passed over; "]" brings the depth to 0 and the last ">" ends the
                    // declaration.
                    inDeclaration_ = false;
                    state_ = State::text;
                }
                break;
        }
        ++i;
    }
}

}  // namespace quarv
