/*
 * Turns a code into a salted, repeatedly hashed text form and checks typed codes against such a
 * form. readTutorialAdminCode takes the form from the settings or the build and wraps it in a
 * verifier, whose accepts parses it, hashes the typed code with the same salt and count, and
 * compares the results. parseStored decides what counts as a stored form, so storedForm must write
 * exactly what it reads.
 */
#include "tutorials/tutorial_admin_code.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <optional>

#ifndef QUARV_TUTORIAL_ADMIN_CODE_HASH
#error "QUARV_TUTORIAL_ADMIN_CODE_HASH is set by the build"
#endif

namespace quarv {

namespace {

// Must stay between 1 and kMaxIterations: otherwise parseStored refuses the new form, and
// readTutorialAdminCode would take it for a clear code and hash it again.
constexpr int kIterations = 10000;
// A stored form may name its own count; more than this is refused, so a
// hostile preference cannot stall the dialog.
constexpr int kMaxIterations = 1000000;

struct StoredHash {
    int iterations = 0;
    // The salt's hexadecimal text, hashed as characters and not decoded to bytes.
    QByteArray salt;
    QByteArray hash;  // lower-case hexadecimal
};

std::optional<StoredHash> parseStored(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^sha256i:([0-9]{1,7}):([0-9a-f]{8,128}):([0-9a-f]{64})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // At most seven digits, so toInt cannot overflow; the range check still refuses 0 or 1000001.
    const int iterations = match.captured(1).toInt();
    if (iterations < 1 || iterations > kMaxIterations) {
        return std::nullopt;
    }
    return StoredHash{iterations, match.captured(2).toLatin1(), match.captured(3).toLatin1()};
}

// The count includes the first hash: 3 iterations are one before the loop and two in it. A change
// to the hashed text would make existing stored forms reject their codes.
QByteArray iteratedHash(const QByteArray& salt, const QByteArray& code, int iterations) {
    QByteArray hash =
        QCryptographicHash::hash(salt + ':' + code, QCryptographicHash::Sha256).toHex();
    for (int i = 1; i < iterations; ++i) {
        hash = QCryptographicHash::hash(salt + ':' + hash, QCryptographicHash::Sha256).toHex();
    }
    return hash;
}

bool sameInConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    // Gathers the differing bits of all bytes without leaving early, so the time taken does not
    // tell where the first mismatch lies.
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

bool isFourDigits(const QString& code) {
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    return fourDigits.match(code).hasMatch();
}

QString storedForm(int iterations, const QByteArray& salt, const QByteArray& hash) {
    return QStringLiteral("sha256i:%1:%2:%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt), QString::fromLatin1(hash));
}

}  // namespace

TutorialAdminCodeVerifier::TutorialAdminCodeVerifier(QString storedHash)
    : stored_(std::move(storedHash)) {}

TutorialAdminCodeVerifier TutorialAdminCodeVerifier::builtIn() {
    return TutorialAdminCodeVerifier(QString::fromLatin1(QUARV_TUTORIAL_ADMIN_CODE_HASH));
}

bool TutorialAdminCodeVerifier::accepts(const QString& code) const {
    const std::optional<StoredHash> stored = parseStored(stored_);
    if (!stored || !isFourDigits(code)) {
        return false;
    }
    return sameInConstantTime(iteratedHash(stored->salt, code.toLatin1(), stored->iterations),
                              stored->hash);
}

QString hashTutorialAdminCode(const QString& code) {
    QByteArray salt(16, Qt::Uninitialized);
    // Fills the 16 bytes as four 32-bit words; a size that is no multiple of 4 would leave its
    // tail uninitialised.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    const QByteArray saltHex = salt.toHex();
    return storedForm(kIterations, saltHex, iteratedHash(saltHex, code.toUtf8(), kIterations));
}

bool isTutorialAdminCodeHash(const QString& text) {
    return parseStored(text).has_value();
}

TutorialAdminCodeVerifier readTutorialAdminCode(QSettings& settings) {
    const QString key = QLatin1String(kTutorialAdminCodePreference);
    if (!settings.contains(key)) {
        return TutorialAdminCodeVerifier::builtIn();
    }
    const QString value = settings.value(key).toString();
    if (isTutorialAdminCodeHash(value)) {
        return TutorialAdminCodeVerifier(value);
    }
    // A code in the clear, untrimmed as written: keep only its hash. A value
    // that is no four-digit code still can never be matched.
    const QString hashed = hashTutorialAdminCode(value);
    settings.setValue(key, hashed);
    settings.sync();
    return TutorialAdminCodeVerifier(hashed);
}

}  // namespace quarv
