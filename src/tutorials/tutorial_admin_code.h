#pragma once

#include <QString>

class QSettings;

namespace quarv {

// The administrator code that guards changes to the tutorial library. It is
// a convenience gate against accidental edits, not security: four digits
// are found by trying them all. Still, the code is never kept in the clear:
// the build option and the preference hold only a salted, iterated hash.

inline constexpr char kTutorialAdminCodePreference[] = "quarv_tutorial_admin_pin";

class TutorialAdminCodeVerifier {
  public:
    // A stored form "sha256i:<iterations>:<salt>:<hash>" (see
    // cmake/TutorialAdminCode.cmake); a malformed one accepts no code.
    explicit TutorialAdminCodeVerifier(QString storedHash);

    // The default code of this build, set by the build option
    // QUARV_TUTORIAL_ADMIN_CODE_HASH.
    static TutorialAdminCodeVerifier builtIn();

    // True only for exactly four decimal digits whose hash equals the stored
    // one; the hashes are compared in constant time.
    bool accepts(const QString& code) const;

    const QString& storedHash() const { return stored_; }

  private:
    QString stored_;
};

// The stored form of a code, with a fresh random salt.
QString hashTutorialAdminCode(const QString& code);
// Whether a text has the stored form (and so is no code in the clear).
bool isTutorialAdminCodeHash(const QString& text);

// The verifier of the preference `quarv_tutorial_admin_pin`: the built-in
// code while the preference is absent, else the stored hash. A code that an
// administrator wrote into the preference in the clear is replaced at once
// by its hash, so the clear text does not stay on disk.
TutorialAdminCodeVerifier readTutorialAdminCode(QSettings& settings);

}  // namespace quarv
