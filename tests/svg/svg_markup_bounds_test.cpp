#include "svg/svg_markup_bounds.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <optional>
#include <vector>

#include "utils/format_error.h"

namespace quarv {
namespace {

// The refusal of a text handed over in pieces of `pieceChars` characters;
// none when it passes.
std::optional<QString> refusal(const QString& text, qsizetype pieceChars) {
    SvgMarkupBounds bounds;
    try {
        for (qsizetype at = 0; at < text.size(); at += pieceChars) {
            bounds.check(QStringView(text).mid(at, pieceChars));
        }
    } catch (const FormatError& error) {
        return error.message();
    }
    return std::nullopt;
}

// " a0=\"1\" a1=\"1\" ...": `count` attributes.
QString attributes(int count, const QString& quote = QStringLiteral("\"")) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral(" a") + QString::number(i) + QLatin1Char('=') + quote +
                QLatin1Char('1') + quote;
    }
    return text;
}

// Tags are refused past 256 attributes, wherever the pieces are cut; what is
// no tag (text, comments, character data, instructions, values) holds any
// number of "=" and ">".
TEST(SvgMarkupBoundsTest, TagsOfMoreThan256AttributesAreRefusedWhereverThePiecesEnd) {
    const QString tooMany = QStringLiteral("Invalid SVG: a tag of more than 256 attributes.");
    const QString many = QString(300, QLatin1Char('=')) + QString(300, QLatin1Char('>'));
    struct Case {
        const char* name;
        QString text;
        bool refused;
    };
    const Case cases[] = {
        {"256 attributes", "<svg><path" + attributes(256) + "/></svg>", false},
        {"257 attributes", "<svg><path" + attributes(257) + "/></svg>", true},
        {"257 in single quotes", "<svg" + attributes(257, "'") + ">", true},
        {"each tag on its own", "<svg>" + QString("<path" + attributes(200) + "/>").repeated(5),
         false},
        {"in text", "<svg>" + many + "</svg>", false},
        {"in values", "<svg><path d=\"" + many + "\" e='" + many + "'/></svg>", false},
        {"in a comment", "<svg><!--" + many + "- -- ->--><path" + attributes(2) + "/>", false},
        {"in character data", "<svg><![CDATA[" + many + "]] ]>]]><g" + attributes(2) + "/>", false},
        {"in an instruction", "<?xml " + many + "? >?><svg/>", false},
        {"after a comment", "<svg><!-- > --><path" + attributes(257) + "/>", true},
        {"end tags", "<svg></svg" + many + ">", false},
        // An entity's text can hold a tag the parser reads where the entity
        // is named.
        {"in an entity",
         "<!DOCTYPE svg [<!ENTITY e \"<path" + attributes(257, "'") + "/>\">]><svg>&e;</svg>",
         true},
        {"a document type of its own",
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\" [<!-- \" ' -->"
         "<!ENTITY a \"x=1\"><?pi ' ?>]><svg><path" +
             attributes(3) + "/></svg>",
         false},
        {"tag after a document type",
         "<!DOCTYPE svg [<!ENTITY a 'x'>]><svg><path" + attributes(257) + "/></svg>", true},
    };
    for (const Case& c : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(1) << 20}) {
            const std::optional<QString> why = refusal(c.text, piece);
            EXPECT_EQ(why.has_value(), c.refused) << c.name << " in pieces of " << piece;
            if (why) {
                EXPECT_EQ(*why, tooMany) << c.name;
            }
        }
    }
}

// A value of more than 16 Mi characters is refused as it comes, without the
// parser holding it: handed here as the same piece over and over.
TEST(SvgMarkupBoundsTest, AValueOfMoreThan16MiCharactersIsRefused) {
    const QString piece(1 << 20, QLatin1Char('1'));
    for (const bool endsAtTheBound : {true, false}) {
        SvgMarkupBounds bounds;
        bounds.check(u"<svg><path d=\"");
        for (int i = 0; i < 16; ++i) {
            bounds.check(piece);
        }
        if (endsAtTheBound) {
            EXPECT_NO_THROW(bounds.check(u"\"/></svg>"));
            continue;
        }
        try {
            bounds.check(u"1\"/></svg>");
            ADD_FAILURE() << "no refusal";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(),
                      "Invalid SVG: an attribute value of more than 16777216 characters.");
        }
    }
}

// A run of text, a comment, character data or an instruction of more than
// 16 Mi characters is refused as it comes: the parser held a comment of
// 250 MB whole, in copies of 1.8 GB. Each run counts on its own.
TEST(SvgMarkupBoundsTest, RunsOfMoreThan16MiCharactersAreRefused) {
    const QString tooLong = QStringLiteral(
        "Invalid SVG: a text, comment or instruction of more than 16777216 characters.");
    const qsizetype bound = qsizetype(SvgMarkupBounds::kMaxRunChars);
    const qsizetype near = bound - 8;
    // Markup, or a run of that many characters "a" handed over in pieces.
    struct Part {
        const char16_t* markup;
        qsizetype run;
    };
    struct Case {
        const char* name;
        std::vector<Part> parts;
        bool refused;
    };
    const Case cases[] = {
        {"text at the bound", {{u"<svg>", bound}, {u"</svg>", 0}}, false},
        {"text over it", {{u"<svg>", bound + 1}, {u"</svg>", 0}}, true},
        {"a comment over it", {{u"<svg><!--", bound + 1}, {u"--></svg>", 0}}, true},
        {"character data over it", {{u"<svg><![CDATA[", bound + 1}, {u"]]></svg>", 0}}, true},
        {"an instruction over it", {{u"<?pi ", bound + 1}, {u"?><svg/>", 0}}, true},
        {"runs near the bound one after another",
         {{u"<svg><!--", near},
          {u"--><![CDATA[", near},
          {u"]]>", bound},
          {u"<?pi ", near},
          {u"?>", bound},
          {u"</svg>", 0}},
         false},
    };
    const QString piece(1 << 20, QLatin1Char('a'));
    for (const Case& c : cases) {
        SvgMarkupBounds bounds;
        try {
            for (const Part& part : c.parts) {
                bounds.check(QStringView(part.markup));
                for (qsizetype left = part.run; left > 0; left -= piece.size()) {
                    bounds.check(QStringView(piece).left(std::min(left, piece.size())));
                }
            }
            EXPECT_FALSE(c.refused) << c.name;
        } catch (const FormatError& error) {
            EXPECT_TRUE(c.refused) << c.name;
            EXPECT_EQ(error.message(), tooLong) << c.name;
        }
    }
}

// The document type's declarations are refused past 1 Mi characters,
// whatever they hold: the parser keeps every entity declared (2 million of
// them took 800 MB).
TEST(SvgMarkupBoundsTest, DeclarationsOfMoreThan1MiCharactersAreRefused) {
    const QString tooLong =
        QStringLiteral("Invalid SVG: a document type declaration of more than 1048576 characters.");
    const auto declaration = [](const QString& inner) {
        return "<!DOCTYPE svg [" + inner + "]><svg/>";
    };
    const QString entity = QStringLiteral("<!ENTITY e 'a'>");
    const qsizetype fitting = (SvgMarkupBounds::kMaxDeclarationChars - 64) / entity.size();
    struct Case {
        const char* name;
        QString text;
        bool refused;
    };
    const Case cases[] = {
        {"entities within the bound", declaration(entity.repeated(fitting)), false},
        {"entities over it", declaration(entity.repeated(fitting + 10)), true},
        {"a long entity value", declaration("<!ENTITY e '" + QString(1 << 20, 'v') + "'>"), true},
        {"a long comment", declaration("<!--" + QString(1 << 20, 'c') + "-->"), true},
        {"a long instruction", declaration("<?pi " + QString(1 << 20, 'i') + "?>"), true},
    };
    for (const Case& c : cases) {
        for (const qsizetype piece : {qsizetype(7), qsizetype(1) << 20}) {
            const std::optional<QString> why = refusal(c.text, piece);
            EXPECT_EQ(why.has_value(), c.refused) << c.name << " in pieces of " << piece;
            if (why) {
                EXPECT_EQ(*why, tooLong) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace quarv
