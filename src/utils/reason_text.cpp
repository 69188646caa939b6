/*
 * Translates English failure reasons into French by matching them against a fixed table of
 * sentence pairs. The first call turns each English text into a regular expression and keeps its
 * placeholder names in capture order; later calls reuse that list. A look-up walks the list from
 * the top, and the first entry that matches supplies the French, whose placeholders are filled by
 * name from the captures. Text details go through the same look-up again, so a reason nested in
 * another is translated layer by layer.
 */
#include "utils/reason_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace quarv {
namespace {

struct ReasonEntry {
    const char* english;
    // May use the placeholders in another order than the English, since they are found by name.
    // One that the English lacks is shown literally, and one left out here drops its detail from
    // the result.
    const char* french;
};

// Every reason of the readers and writers that the page shows in a sentence,
// with its French. See the header for the form of an entry.
constexpr ReasonEntry kReasons[] = {
    // Any file.
    {"Not a regular file", "Pas un fichier ordinaire"},
    {"File larger than #1 bytes.", "Fichier de plus de #1 octets."},
    {"Text longer than #1 characters.", "Texte de plus de #1 caracteres."},
    {"Text in %1, which is not read: save it as UTF-8.",
     "Texte en %1, qui n'est pas lu: enregistrez-le en UTF-8."},
    {"Cannot create the folder %1", "Impossible de creer le dossier %1"},
    {"Invalid UTF-8 text.", "Texte UTF-8 invalide."},
    {"Invalid JSON: nesting too deep.", "JSON invalide: imbrication trop profonde."},
    {"Invalid JSON: %1", "JSON invalide: %1"},
    // Why a text is not JSON, where it stops being JSON. A value of the
    // text comes quoted by its first characters only.
    {"line #1, column #2: %1", "ligne #1, colonne #2: %1"},
    {"unexpected %1; expected %2", "%1 inattendu; attendu %2"},
    {"unexpected %1", "%1 inattendu"},
    {"end of input", "fin du texte"},
    {"'[', '{', or a literal", "'[', '{' ou un litteral"},
    {"string literal", "un texte"},
    {"number literal", "un nombre"},
    {"true literal", "le litteral true"},
    {"false literal", "le litteral false"},
    {"null literal", "le litteral null"},
    {"control character %1 in a text: %2", "caractere de controle %1 dans un texte: %2"},
    {"text without its closing quote: %1", "texte sans son guillemet fermant: %1"},
    {"invalid UTF-8 byte in a text: %1", "octet UTF-8 invalide dans un texte: %1"},
    {"invalid escape in a text: %1", "echappement invalide dans un texte: %1"},
    {"invalid number: %1", "nombre invalide: %1"},
    {"invalid literal: %1", "litteral invalide: %1"},
    {"invalid character: %1", "caractere invalide: %1"},
    {"number out of range: %1", "nombre hors limites: %1"},
    // The system's words for the failures of a file that readers meet.
    {"Permission denied", "Permission refusee"},
    {"Operation not permitted", "Operation non permise"},
    {"No such file or directory", "Fichier ou dossier introuvable"},
    {"Is a directory", "Est un dossier"},
    {"Not a directory", "N'est pas un dossier"},
    {"File name too long", "Nom de fichier trop long"},
    {"Input/output error", "Erreur d'entree/sortie"},
    {"No space left on device", "Plus de place sur le disque"},
    {"Disk quota exceeded", "Quota disque depasse"},
    {"Read-only file system", "Systeme de fichiers en lecture seule"},
    {"Too many open files", "Trop de fichiers ouverts"},
    {"Cannot allocate memory", "Memoire insuffisante"},
    {"Device or resource busy", "Peripherique ou ressource occupe"},
    {"Too many levels of symbolic links", "Trop de niveaux de liens symboliques"},
    {"File too large", "Fichier trop volumineux"},
    {"Link to a missing folder: %1", "Lien vers un dossier absent: %1"},
    {"File too large to open in the memory at hand.",
     "Fichier trop volumineux pour la memoire disponible."},
    {"Not a JSON object.", "Pas un objet JSON."},
    // Compressed data.
    {"cannot start the decompressor", "decompression impossible a demarrer"},
    {"truncated gzip stream", "flux gzip tronque"},
    {"corrupt gzip stream", "flux gzip corrompu"},
    {"inflated data larger than #1 bytes", "donnees decompressees de plus de #1 octets"},
    {"unexpected bytes after the gzip stream", "octets inattendus apres le flux gzip"},
    // The contour bank file. Its scrambling is no encryption: the French
    // never says so.
    {"Invalid encrypted contour bank payload: %1", "Contenu de banque de contours invalide: %1"},
    {"Invalid contour bank payload: %1", "Contenu de banque de contours invalide: %1"},
    {"invalid Base64 text", "texte Base64 invalide"},
    {"invalid UTF-8 text", "texte UTF-8 invalide"},
    {"Invalid contour bank root.", "Racine de banque de contours invalide."},
    {"Unsupported contour bank format: %1", "Format de banque de contours non pris en charge: %1"},
    {"Contour bank too large to read: more than %1.",
     "Banque de contours trop grande pour etre lue: plus de %1."},
    {"#1 points in a preview", "#1 points dans un apercu"},
    {"#1 previews in an entry", "#1 apercus dans un trace"},
    {"#1 custom fields in an entry", "#1 champs personnalises dans un trace"},
    {"#1 folders", "#1 dossiers"},
    {"#1 entries", "#1 traces"},
    {"#1 MiB in memory", "#1 Mio en memoire"},
    {"#1 bytes of text in one member", "#1 octets de texte dans un membre"},
    {"#1 values in one member", "#1 valeurs dans un membre"},
    {"#1 values", "#1 valeurs"},
    // Files whose values would take too much memory.
    {"JSON values taking more than #1 MiB of memory.",
     "Valeurs JSON prenant plus de #1 Mio en memoire."},
    {"Project too large to open: its text and values take more than #1 MiB of memory.",
     "Projet trop grand pour etre ouvert: son texte et ses valeurs prennent plus de #1 Mio en "
     "memoire."},
    {"Tutorial library too large to read: more than #1 MiB in memory.",
     "Bibliotheque de didacticiels trop grande pour etre lue: plus de #1 Mio en memoire."},
    // The preferences file.
    {"Preferences holding more than #1 values.", "Preferences de plus de #1 valeurs."},
    {"Value in binary form, which the program never writes: %1",
     "Valeur sous forme binaire, que le programme n'ecrit jamais: %1"},
    // The stored tool library.
    {"Not one text: the JSON must be written in quotes.",
     "Pas un texte: le JSON doit etre ecrit entre guillemets."},
    {"Not a list of tools.", "Pas une liste d'outils."},
    {"More than #1 tools.", "Plus de #1 outils."},
    {"The preferences could not be written.", "Les preferences n'ont pas pu etre ecrites."},
    // Drawings.
    {"Drawing of more than #1 tags, texts and comments.",
     "Dessin de plus de #1 balises, textes et commentaires."},
    {"Invalid SVG: a tag of more than #1 attributes.",
     "SVG invalide: une balise de plus de #1 attributs."},
    {"Invalid SVG: an attribute value of more than #1 characters.",
     "SVG invalide: une valeur d'attribut de plus de #1 caracteres."},
    {"Invalid SVG: a text, comment or instruction of more than #1 characters.",
     "SVG invalide: un texte, commentaire ou instruction de plus de #1 caracteres."},
    {"Invalid SVG: a document type declaration of more than #1 characters.",
     "SVG invalide: une declaration de type de document de plus de #1 caracteres."},
    {"Invalid SVG: elements nested deeper than #1 levels.",
     "SVG invalide: elements imbriques sur plus de #1 niveaux."},
    {"Invalid SVG: missing <svg> root.", "SVG invalide: racine <svg> absente."},
    // The project file.
    {"Not enough memory to open this project.", "Memoire insuffisante pour ouvrir ce projet."},
    {"File of #1 bytes: a project opens up to #2 bytes.",
     "Fichier de #1 octets: un projet s'ouvre jusqu'a #2 octets."},
    {"Project larger than #1 bytes.", "Projet de plus de #1 octets."},
    {"Invalid project root.", "Racine de projet invalide."},
    {"Unsupported format: %1", "Format non pris en charge: %1"},
};

// "%1" to "%4": any text; "#1" to "#4": a whole number.
const QRegularExpression& placeholder() {
    // One mark and one digit from 1 to 4: "%5" is ordinary text, and "#12" reads as "#1" followed
    // by a literal 2. The English and the French are both cut with this pattern, so they agree on
    // what a placeholder is.
    static const QRegularExpression kPlaceholder(QStringLiteral("[%#][1-4]"));
    return kPlaceholder;
}

struct CompiledReason {
    // Its only capture groups are those made from placeholders, so group n + 1 always belongs to
    // details[n].
    QRegularExpression english;
    QString french;
    // The placeholder of each capture of `english`, in order ("%1", "#1").
    std::vector<QString> details;
};

// Built once, on the first call, in the order of kReasons. That order must survive, because the
// first match wins: "Invalid JSON: nesting too deep." has to be tried before "Invalid JSON: %1",
// which would match it too and leave "nesting too deep." in English.
const std::vector<CompiledReason>& compiledReasons() {
    static const std::vector<CompiledReason> compiled = [] {
        std::vector<CompiledReason> list;
        for (const ReasonEntry& entry : kReasons) {
            const QString english = QString::fromUtf8(entry.english);
            QString pattern = QStringLiteral("\\A");
            std::vector<QString> details;
            qsizetype from = 0;
            for (const QRegularExpressionMatch& m : placeholder().globalMatch(english)) {
                // The fixed text must be escaped: the "[" in "'[', '{', or a literal" would
                // otherwise open a character class, and a full stop would match any character.
                pattern += QRegularExpression::escape(english.mid(from, m.capturedStart() - from));
                const QString name = m.captured(0);
                // A number is plain digits, so a sign or a digit separator makes the entry fail to
                // match. A text detail needs at least one character and is lazy: with two details,
                // the first ends at the earliest place where the rest still fits, so "unexpected
                // a; expected b; expected c" gives "a" and "b; expected c".
                pattern += name.startsWith(QLatin1Char('#')) ? QStringLiteral("([0-9]+)")
                                                             : QStringLiteral("(.+?)");
                details.push_back(name);
                from = m.capturedEnd();
            }
            // Adds what follows the last placeholder. An entry without placeholders still has
            // `from` at 0, so its whole text lands here and only the identical reason matches. The
            // end anchor "\z", unlike "$", does not accept an extra line break after the text.
            pattern += QRegularExpression::escape(english.mid(from)) + QStringLiteral("\\z");
            // Lets "." match line breaks too, so that a detail holding one, such as a path or a
            // quoted piece of a file, does not stop the entry from matching.
            list.push_back(
                {QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption),
                 QString::fromUtf8(entry.french), std::move(details)});
        }
        return list;
    }();
    return compiled;
}

}  // namespace

QString frenchReason(const QString& reason) {
    for (const CompiledReason& entry : compiledReasons()) {
        const QRegularExpressionMatch match = entry.english.match(reason);
        if (!match.hasMatch()) {
            continue;
        }
        // Each placeholder of the French in one pass, so that a detail that
        // holds "%1" stays as it is.
        QString french;
        qsizetype from = 0;
        for (const QRegularExpressionMatch& m : placeholder().globalMatch(entry.french)) {
            french += entry.french.mid(from, m.capturedStart() - from);
            // Looked up by the full name, mark included, so "#1" and "%1" are different details
            // even though they share a digit.
            const auto at = std::find(entry.details.begin(), entry.details.end(), m.captured(0));
            if (at == entry.details.end()) {
                french += m.captured(0);
            } else {
                // Capture 0 is the whole match, hence the + 1: in "File of #1 bytes: a project
                // opens up to #2 bytes." the name "#2" is at index 1 and its number in capture 2.
                // The recursion ends only while each entry has some fixed text beside its
                // placeholder; an English text of "%1" alone would hand itself the same reason
                // forever.
                const QString detail =
                    match.captured(static_cast<int>(at - entry.details.begin()) + 1);
                // A detail is shorter than the reason it came from: the
                // look-up ends.
                french += at->startsWith(QLatin1Char('#')) ? detail : frenchReason(detail);
            }
            from = m.capturedEnd();
        }
        // The French after its last placeholder, or the whole of it when it has none.
        return french + entry.french.mid(from);
    }
    // Also the normal end for details that are no reasons, such as a path or a key.
    return reason;
}

ReasonTexts reasonTexts(const QString& reason) {
    // The order follows the members of ReasonTexts. Both are QStrings, so swapping them would
    // still compile and show each language in the other's place.
    return {frenchReason(reason), reason};
}

}  // namespace quarv
