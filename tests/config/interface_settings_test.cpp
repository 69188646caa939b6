/*
 * Checks how interface preferences are read from and written to an ini file. Reading combines the
 * stored values with the settings in force, and the fallback differs by kind: unreadable numbers
 * keep the value in force, while unreadable flags, colours and languages return to fixed defaults.
 * The fixture gives each test its own empty file, so a test sees only the keys it stores.
 */
#include "config/interface_settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <limits>

namespace quarv {
namespace {

namespace keys = preference_keys;

// The order of the members matters: settings needs the path from dir, and as members are destroyed
// in reverse, it writes its last changes before the directory is removed.
struct InterfaceSettingsTest : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};

    void store(const char* key, const QVariant& value) {
        settings.setValue(QLatin1String(key), value);
    }
    InterfaceSettings read(const InterfaceSettings& inForce = InterfaceSettings()) {
        return readInterfaceSettings(settings, inForce);
    }
};

TEST_F(InterfaceSettingsTest, FirstRunDetectsK31FromTheValuesInForce) {
    const InterfaceSettings values = read();
    EXPECT_EQ(values.machineProfile, MachineProfile::k31);
    EXPECT_EQ(values.workAreaMm, QSizeF(420, 650));
    EXPECT_EQ(values.maxTravelSpeedMmMin, 4000);
    EXPECT_EQ(values.language, AppLanguage::francais);
    EXPECT_TRUE(values.showPocketDepthFill);
    EXPECT_EQ(values.pocketDepthFillColor, 0xFFE8D7BCu);
    EXPECT_FALSE(values.useFoamMachiningDefaults);
}

TEST_F(InterfaceSettingsTest, NumbersAreClampedAndUnreadableOnesKeepTheValueInForce) {
    struct Case {
        QVariant width, height, speed;
        QSizeF area;
        double expectedSpeed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Finite numbers are clamped, so width 0 becomes 1 and speed 500000 becomes 300000. Infinities
    // are ignored instead of being clamped to the nearest limit. The texts "nan" and "inf" need
    // the same care, because QString converts them to doubles without an error.
    const Case cases[] = {
        {0, 250000, 500000, {1, 100000}, 300000},
        {-3, 0.5, -1, {1, 1}, 1},
        {nan, inf, -inf, {420, 650}, 4000},
        {QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("abc"), {420, 650}, 4000},
        {QStringLiteral("500.5"), 700, 3500, {500.5, 700}, 3500},
    };
    for (const Case& c : cases) {
        store(keys::kMachineWidth, c.width);
        store(keys::kMachineHeight, c.height);
        store(keys::kMachineMaxSpeed, c.speed);
        const InterfaceSettings values = read();
        EXPECT_EQ(values.workAreaMm, c.area) << c.width.toString().toStdString();
        EXPECT_EQ(values.maxTravelSpeedMmMin, c.expectedSpeed) << c.speed.toString().toStdString();
    }
}

TEST_F(InterfaceSettingsTest, StoredProfileNameWinsOverDetection) {
    store(keys::kMachineProfile, QStringLiteral("k31xl"));
    store(keys::kMachineWidth, 500);
    const InterfaceSettings values = read();
    EXPECT_EQ(values.machineProfile, MachineProfile::k31xl);
    // No height is stored, so 650 comes from the settings in force.
    EXPECT_EQ(values.workAreaMm, QSizeF(500, 650));

    // An unknown name is detected from the machine in force, not the stored size.
    store(keys::kMachineProfile, QStringLiteral("k99"));
    InterfaceSettings inForce;
    inForce.workAreaMm = QSizeF(830, 1230);
    // The stored width of 500 is still in the file, yet 830 x 1230 decides the profile.
    EXPECT_EQ(read(inForce).machineProfile, MachineProfile::k31xl);
}

TEST_F(InterfaceSettingsTest, UnreadableFlagsColourAndLanguageTakeTheirDefaults) {
    store(keys::kLanguage, QStringLiteral("de"));
    store(keys::kShowPocketDepthFill, QStringLiteral("maybe"));
    store(keys::kUseFoamMachiningDefaults, QStringLiteral("yes"));
    store(keys::kPocketDepthFillColor, QStringLiteral("-5"));
    // These values are the opposite of the defaults, so falling back to the settings in force
    // would fail the checks below.
    InterfaceSettings inForce;
    inForce.language = AppLanguage::english;
    inForce.showPocketDepthFill = false;
    inForce.pocketDepthFillColor = 0xFF000000;
    inForce.useFoamMachiningDefaults = true;
    const InterfaceSettings values = read(inForce);
    EXPECT_EQ(values.language, AppLanguage::francais);
    EXPECT_TRUE(values.showPocketDepthFill);
    EXPECT_FALSE(values.useFoamMachiningDefaults);
    EXPECT_EQ(values.pocketDepthFillColor, 0xFFE8D7BCu);

    // This is 2^32, one more than 32 bits can hold; cutting it to 32 bits would give colour 0.
    store(keys::kPocketDepthFillColor, QStringLiteral("4294967296"));
    EXPECT_EQ(read().pocketDepthFillColor, 0xFFE8D7BCu);
}

TEST_F(InterfaceSettingsTest, WrittenValuesReadBackAfterAReopen) {
    // Each value differs from what an empty file gives, so a key that is not written or read shows
    // up.
    InterfaceSettings values;
    values.language = AppLanguage::english;
    values.machineProfile = MachineProfile::custom;
    values.workAreaMm = QSizeF(1250.5, 900);
    values.maxTravelSpeedMmMin = 6000;
    values.showPocketDepthFill = false;
    values.pocketDepthFillColor = 0x80C8DFF2;
    values.useFoamMachiningDefaults = true;
    writeInterfaceSettings(settings, values);
    // Seven fields make eight keys, because the work area is stored as width and height.
    EXPECT_EQ(settings.allKeys().size(), 8);

    // Qt shows changes at once to other QSettings objects on the same file in the same process, so
    // no sync is needed first.
    QSettings reopened(settings.fileName(), QSettings::IniFormat);
    const InterfaceSettings back = readInterfaceSettings(reopened, InterfaceSettings());
    EXPECT_EQ(back.language, AppLanguage::english);
    EXPECT_EQ(back.machineProfile, MachineProfile::custom);
    EXPECT_EQ(back.workAreaMm, QSizeF(1250.5, 900));
    EXPECT_EQ(back.maxTravelSpeedMmMin, 6000);
    EXPECT_FALSE(back.showPocketDepthFill);
    EXPECT_EQ(back.pocketDepthFillColor, 0x80C8DFF2u);
    EXPECT_TRUE(back.useFoamMachiningDefaults);
}

}  // namespace
}  // namespace quarv
