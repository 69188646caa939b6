/*
 * Checks how the tutorial admin code is hashed, stored and verified. readTutorialAdminCode takes
 * the preference from a QSettings ini file and returns a TutorialAdminCodeVerifier, falling back
 * to the built-in code when the preference is absent and replacing a clear code by its hash. The
 * tests look at the raw file as well as at the settings, so a QSettings object must be destroyed,
 * which writes its changes out, before the bytes are read.
 */
#include "tutorials/tutorial_admin_code.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>

#include "document/qt_print.h"
#include "file_bytes.h"

namespace quarv {
namespace {

using testing::readFileBytes;

// GoogleTest makes a new fixture for each test, so each one starts with its own empty directory
// and no preference.
class TutorialAdminCodeTest : public ::testing::Test {
  protected:
    QString iniPath() const { return dir.filePath("prefs.ini"); }
    QByteArray iniBytes() const { return readFileBytes(iniPath()); }
    // Whether a line of the file holds `value` as the whole of its value (a
    // salted hash may hold the same digits somewhere by chance).
    bool iniHoldsValue(const QByteArray& value) const {
        // Lines without an equals sign, such as a section header, hold no value. Trimming drops a
        // carriage return left by the split.
        const QList<QByteArray> lines = iniBytes().split('\n');
        return std::any_of(lines.begin(), lines.end(), [&value](const QByteArray& line) {
            const qsizetype equals = line.indexOf('=');
            return equals >= 0 && line.mid(equals + 1).trimmed() == value;
        });
    }

    QTemporaryDir dir;
};

TEST_F(TutorialAdminCodeTest, BuiltInCodeIsKeptAsAHashOnly) {
    const TutorialAdminCodeVerifier builtIn = TutorialAdminCodeVerifier::builtIn();
    EXPECT_TRUE(isTutorialAdminCodeHash(builtIn.storedHash()));
    EXPECT_FALSE(builtIn.storedHash().contains("2468"));
    EXPECT_TRUE(builtIn.accepts("2468"));
    // Covers a near miss, too few and too many digits, a leading space, an empty entry and
    // letters.
    for (const char* wrong : {"2469", "0000", "246", "24680", " 2468", "", "abcd"}) {
        EXPECT_FALSE(builtIn.accepts(QString::fromLatin1(wrong))) << wrong;
    }
}

TEST_F(TutorialAdminCodeTest, AbsentPreferenceUsesTheBuiltInCodeAndWritesNothing) {
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        EXPECT_TRUE(readTutorialAdminCode(settings).accepts("2468"));
        EXPECT_FALSE(settings.contains(kTutorialAdminCodePreference));
    }
    EXPECT_FALSE(iniBytes().contains("2468"));
}

TEST_F(TutorialAdminCodeTest, ClearCodeInThePreferenceIsReplacedByItsHash) {
    {
        // The inner scope ends before the file is read, so that the value has reached the disk.
        QSettings settings(iniPath(), QSettings::IniFormat);
        settings.setValue(kTutorialAdminCodePreference, "1357");
    }
    // Shows that the search finds a clear code in this file; without it, the negative check
    // further down could pass for the wrong reason.
    ASSERT_TRUE(iniHoldsValue("1357"));
    QString stored;
    {
        QSettings settings(iniPath(), QSettings::IniFormat);
        // Reading is what replaces the clear code; there is no separate save step.
        const TutorialAdminCodeVerifier verifier = readTutorialAdminCode(settings);
        EXPECT_TRUE(verifier.accepts("1357"));
        EXPECT_FALSE(verifier.accepts("2468"));
        stored = settings.value(kTutorialAdminCodePreference).toString();
    }
    EXPECT_TRUE(isTutorialAdminCodeHash(stored));
    EXPECT_FALSE(iniHoldsValue("1357"));
    // The hash is read as it stands from then on.
    QSettings settings(iniPath(), QSettings::IniFormat);
    EXPECT_TRUE(readTutorialAdminCode(settings).accepts("1357"));
    // Hashing again would draw a new salt and change the string, so equality shows that the stored
    // hash was left alone.
    EXPECT_EQ(settings.value(kTutorialAdminCodePreference).toString(), stored);
}

// The stored value is neither trimmed nor padded: " 1357" does not become 1357, and "135" does not
// become 0135.
TEST_F(TutorialAdminCodeTest, PreferenceThatIsNoFourDigitCodeNeverMatches) {
    QSettings settings(iniPath(), QSettings::IniFormat);
    for (const char* value : {" 1357", "135", "abcd"}) {
        settings.setValue(kTutorialAdminCodePreference, value);
        const TutorialAdminCodeVerifier verifier = readTutorialAdminCode(settings);
        for (const char* code : {"1357", "0135", "2468"}) {
            EXPECT_FALSE(verifier.accepts(QString::fromLatin1(code))) << value << " " << code;
        }
    }
}

TEST_F(TutorialAdminCodeTest, HashesAreSaltedAndMalformedFormsAcceptNothing) {
    // The same code is hashed twice; the results differ by their salt, yet each verifies the code.
    const QString a = hashTutorialAdminCode("4321");
    const QString b = hashTutorialAdminCode("4321");
    EXPECT_NE(a, b);
    EXPECT_TRUE(TutorialAdminCodeVerifier(a).accepts("4321"));
    EXPECT_TRUE(TutorialAdminCodeVerifier(b).accepts("4321"));
    // Among the broken forms are an empty string, a bare code, a hash one character short and one
    // with another algorithm name.
    for (const QString& broken :
         {QString(), QStringLiteral("4321"), a.left(a.size() - 1),
          QString(a).replace("sha256i", "md5"),
          QStringLiteral("sha256i:0:00112233:") + QString(64, QLatin1Char('0'))}) {
        EXPECT_FALSE(isTutorialAdminCodeHash(broken)) << broken.toStdString();
        EXPECT_FALSE(TutorialAdminCodeVerifier(broken).accepts("4321"));
    }
}

}  // namespace
}  // namespace quarv
