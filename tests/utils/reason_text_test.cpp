/*
 * Checks the French given for the program's English error reasons, and the shortening of values
 * quoted in messages. A table feeds each English text to reasonTexts and compares both languages
 * that come back. Other tests build reasons with the reader's own functions and pass them to
 * frenchReason, so that a change of wording on one side alone shows up. The last test covers
 * valueExcerpt at, below and above its limit of 40 UTF-16 units.
 */
#include "utils/reason_text.h"

#include <gtest/gtest.h>

#include "utils/bounded_read.h"
#include "utils/format_error.h"
#include "utils/value_excerpt.h"

namespace quarv {
namespace {

// The table covers fixed sentences, openings followed by a free detail, sentences with numbers,
// and reasons nested in others. The detail and the numbers must reach the French unchanged; a text
// matching no entry must come back as it is.
TEST(ReasonText, GivesTheFrenchOfEachKnownReason) {
    struct Case {
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {"Not a regular file", "Pas un fichier ordinaire"},
        {"Permission denied", "Permission refusee"},
        {"Not one text: the JSON must be written in quotes.",
         "Pas un texte: le JSON doit etre ecrit entre guillemets."},
        {"Not a list of tools.", "Pas une liste d'outils."},
        {"More than 10000 tools.", "Plus de 10000 outils."},
        {"Preferences holding more than 100000 values.", "Preferences de plus de 100000 valeurs."},
        {"File too large to open in the memory at hand.",
         "Fichier trop volumineux pour la memoire disponible."},
        // A detail that is no reason stays as it is.
        {"Value in binary form, which the program never writes: k",
         "Valeur sous forme binaire, que le programme n'ecrit jamais: k"},
        {"Cannot create the folder /home/a/Quarv", "Impossible de creer le dossier /home/a/Quarv"},
        {"Link to a missing folder: /home/a/gone", "Lien vers un dossier absent: /home/a/gone"},
        {"Not a JSON object.", "Pas un objet JSON."},
        {"Project too large to open: its text and values take more than 1024 MiB of memory.",
         "Projet trop grand pour etre ouvert: son texte et ses valeurs prennent plus de 1024 Mio "
         "en memoire."},
        {"Too many levels of symbolic links", "Trop de niveaux de liens symboliques"},
        // Numbers, and a reason inside a reason.
        {"Contour bank too large to read: more than 100000 folders.",
         "Banque de contours trop grande pour etre lue: plus de 100000 dossiers."},
        {"Contour bank too large to read: more than 256 MiB in memory.",
         "Banque de contours trop grande pour etre lue: plus de 256 Mio en memoire."},
        {"Contour bank too large to read: more than 4000000 values in one member.",
         "Banque de contours trop grande pour etre lue: plus de 4000000 valeurs dans un membre."},
        {"Contour bank too large to read: more than 16777216 bytes of text in one member.",
         "Banque de contours trop grande pour etre lue: plus de 16777216 octets de texte dans un "
         "membre."},
        {"Invalid contour bank payload: truncated gzip stream",
         "Contenu de banque de contours invalide: flux gzip tronque"},
        {"Invalid encrypted contour bank payload: inflated data larger than 1048576 bytes",
         "Contenu de banque de contours invalide: donnees decompressees de plus de 1048576 "
         "octets"},
        {"File of 300 bytes: a project opens up to 200 bytes.",
         "Fichier de 300 octets: un projet s'ouvre jusqu'a 200 octets."},
        {"Invalid JSON: line 1, column 35: unexpected ']'; expected '[', '{', or a literal",
         "JSON invalide: ligne 1, colonne 35: ']' inattendu; attendu '[', '{' ou un litteral"},
        {"Invalid JSON: line 3, column 2: unexpected end of input; expected string literal",
         "JSON invalide: ligne 3, colonne 2: fin du texte inattendu; attendu un texte"},
        {"Invalid JSON: line 1, column 9: control character U+0001 in a text: '\"ab'",
         "JSON invalide: ligne 1, colonne 9: caractere de controle U+0001 dans un texte: '\"ab'"},
        {"Invalid JSON: line 1, column 1: text without its closing quote: '\"a...'",
         "JSON invalide: ligne 1, colonne 1: texte sans son guillemet fermant: '\"a...'"},
        {"Invalid JSON: line 1, column 4: invalid UTF-8 byte in a text: 'x'",
         "JSON invalide: ligne 1, colonne 4: octet UTF-8 invalide dans un texte: 'x'"},
        {"Invalid JSON: line 1, column 4: invalid escape in a text: 'x'",
         "JSON invalide: ligne 1, colonne 4: echappement invalide dans un texte: 'x'"},
        {"Invalid JSON: line 1, column 4: invalid number: '-'",
         "JSON invalide: ligne 1, colonne 4: nombre invalide: '-'"},
        {"Invalid JSON: line 1, column 4: invalid literal: 'tru]'",
         "JSON invalide: ligne 1, colonne 4: litteral invalide: 'tru]'"},
        {"Invalid JSON: line 1, column 4: invalid character: '/'",
         "JSON invalide: ligne 1, colonne 4: caractere invalide: '/'"},
        {"Invalid JSON: line 1, column 6: number out of range: '1e999'",
         "JSON invalide: ligne 1, colonne 6: nombre hors limites: '1e999'"},
        {"Invalid JSON: line 1, column 6: unexpected number literal; expected ':'",
         "JSON invalide: ligne 1, colonne 6: un nombre inattendu; attendu ':'"},
        {"Drawing of more than 2000000 tags, texts and comments.",
         "Dessin de plus de 2000000 balises, textes et commentaires."},
        {"Invalid SVG: a text, comment or instruction of more than 16777216 characters.",
         "SVG invalide: un texte, commentaire ou instruction de plus de 16777216 caracteres."},
        {"Invalid SVG: a document type declaration of more than 1048576 characters.",
         "SVG invalide: une declaration de type de document de plus de 1048576 caracteres."},
        {"Invalid SVG: missing <svg> root.", "SVG invalide: racine <svg> absente."},
        // A count stands for a number only: other words stay.
        {"Contour bank too large to read: more than many folders.",
         "Banque de contours trop grande pour etre lue: plus de many folders."},
        // Unknown, or only part of a known one: as it stands.
        {"Something else went wrong", "Something else went wrong"},
        {"Not a regular file, really", "Not a regular file, really"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The literals are UTF-8 bytes, so both sides are decoded the same way before they are
        // compared.
        const ReasonTexts texts = reasonTexts(QString::fromUtf8(c.english));
        // The English text is printed on failure, as it is the only thing that tells the rows
        // apart.
        EXPECT_EQ(texts.french, QString::fromUtf8(c.french)) << c.english;
        // The English half must be the input itself, also for rows that have no translation.
        EXPECT_EQ(texts.english, QString::fromUtf8(c.english));
    }
}

// The readers' own reasons, as they build them, are in the table.
TEST(ReasonText, KnowsTheReasonsOfTheBoundedReader) {
    // Calling the function instead of repeating its text ties the table to the wording really
    // produced: a reworded reason would come back in English and fail here.
    EXPECT_EQ(frenchReason(notRegularFileReason()), "Pas un fichier ordinaire");
    // The limit is part of the sentence, so the table must match it as a number and carry 4096
    // over.
    EXPECT_EQ(frenchReason(fileTooLargeReason(4096)), "Fichier de plus de 4096 octets.");
    // The name of the encoding is carried into the French, while the advice after it is
    // translated.
    EXPECT_EQ(frenchReason(utf16TextReason("UTF-16LE")),
              "Texte en UTF-16LE, qui n'est pas lu: enregistrez-le en UTF-8.");
}

// A value of a file is quoted by its first 40 characters: a format name of
// megabytes made a message of megabytes, laid out on the window's thread.
TEST(ReasonText, ValuesAreQuotedByTheirFirstCharacters) {
    // A value below the limit is returned whole, without dots.
    EXPECT_EQ(valueExcerpt(u"QRV"), QStringLiteral("QRV"));
    // Exactly 40 characters is still within the limit; an excerpt that added dots here would claim
    // a cut that never happened.
    EXPECT_EQ(valueExcerpt(QString(40, QLatin1Char('7'))), QString(40, QLatin1Char('7')));
    // Ten million characters come down to 43: the first 40 and three dots.
    EXPECT_EQ(valueExcerpt(QString(10'000'000, QLatin1Char('7'))),
              QString(40, QLatin1Char('7')) + QStringLiteral("..."));
    // Never half of a character outside the basic plane.
    const QString clefs = QString(39, QLatin1Char('a')) + QString::fromUtf8("\U0001D11E\U0001D11E");
    EXPECT_EQ(valueExcerpt(clefs), QString(39, QLatin1Char('a')) + QStringLiteral("..."));
}

}  // namespace
}  // namespace quarv
