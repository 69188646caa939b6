/*
 * Checks the lookups built around the guided tutorial targets: name to target and back, target to
 * inspector tab, target to family and back, and the label and location texts in French or English.
 * Loops over allGuidedTutorialTargets() cover what must hold for each target, and single
 * expectations pin sample values and the answers for unknown keys. The language comes from the
 * chooser passed to each text function.
 */
#include "tutorials/guided_tutorial_target.h"

#include <gtest/gtest.h>

#include "document/qt_print.h"

namespace quarv {
namespace {

using T = GuidedTutorialTarget;

QString english(const QString& /*french*/, const QString& englishText) {
    return englishText;
}

TEST(GuidedTutorialTargetTest, NamesRoundTripAndLookupIsExact) {
    // Adding a target means changing this count and the family total further down.
    ASSERT_EQ(allGuidedTutorialTargets().size(), 69u);
    for (T target : allGuidedTutorialTargets()) {
        EXPECT_EQ(targetFromName(guidedTutorialTargetName(target)), target);
    }
    EXPECT_EQ(guidedTutorialTargetName(T::inspectorSequenceList), "inspectorSequenceList");
    EXPECT_EQ(targetFromName("newProject"), T::newProject);
    // Wrong case, a space on either side and an empty name each give no target: the lookup neither
    // trims nor folds case.
    for (const char* name : {"NewProject", "newproject", " newProject", "newProject ", ""}) {
        EXPECT_EQ(targetFromName(QString::fromLatin1(name)), std::nullopt) << name;
    }
}

TEST(GuidedTutorialTargetTest, InspectorTabMap) {
    // Works on the numeric value of the enum, so inserting or reordering targets breaks this map
    // even if the tabs stay the same. Tabs count from 0: canvas, edit, machining, sequence. Values
    // outside the listed ranges fall through to machining; 38 gives 2, while 39 gives no tab.
    const auto expectedTab = [](int index) -> std::optional<int> {
        if (index == 18 || (index >= 22 && index <= 24))
            return 0;
        if (index == 19 || (index >= 25 && index <= 36))
            return 1;
        if (index == 21 || index == 68)
            return 3;
        if (index <= 17 || index == 39 || index == 40 || index == 43 || index == 67) {
            return std::nullopt;
        }
        return 2;
    };
    for (T target : allGuidedTutorialTargets()) {
        const int index = static_cast<int>(target);
        EXPECT_EQ(inspectorTabIndexForGuidedTarget(target), expectedTab(index)) << index;
    }
}

TEST(GuidedTutorialTargetTest, Families) {
    EXPECT_EQ(guidedTargetFamilyKeys(),
              (QStringList{"none", "project", "workspace", "bank", "inspector_canvas",
                           "inspector_edit", "inspector_machining", "inspector_sequence"}));
    EXPECT_EQ(targetsForFamily("inspector_sequence"),
              (std::vector<T>{T::inspectorSequenceTab, T::inspectorSequenceList}));
    EXPECT_EQ(targetsForFamily("inspector_canvas"),
              (std::vector<T>{T::inspectorCanvasTab, T::inspectorCanvasWorkArea,
                              T::inspectorCanvasGrid, T::inspectorCanvasDisplay}));
    // "none" is a valid key with no members, and "Project" is an unknown one because keys are
    // case-sensitive; both give an empty list, not an error.
    EXPECT_TRUE(targetsForFamily("none").empty());
    EXPECT_TRUE(targetsForFamily("Project").empty());
    // The sum must equal the number of targets, so a target left out of its family, or put in two,
    // changes it.
    std::size_t members = 0;
    for (const QString& family : guidedTargetFamilyKeys()) {
        members += targetsForFamily(family).size();
    }
    EXPECT_EQ(members, 69u);
    EXPECT_EQ(targetFamilyForTarget(T::inspectorMachiningExportGcode), "inspector_machining");
    EXPECT_EQ(targetFamilyForTarget(std::nullopt), "none");
    EXPECT_EQ(targetFamilyLabel("none", identityTr), "Aucune cible");
    // An unknown key gets the label of "none" in the chosen language.
    EXPECT_EQ(targetFamilyLabel("unknown", english), "No target");
    EXPECT_EQ(targetFamilyLabel("inspector_edit", english), "Inspector - Edit");
}

TEST(GuidedTutorialTargetTest, LabelsAndLocationsInBothLanguages) {
    EXPECT_EQ(targetLabel(T::inspectorMachiningResetOrigin, identityTr),
              QString::fromUtf8("Usinage - redéfinir l’origine"));
    EXPECT_EQ(targetLabel(T::inspectorMachiningResetOrigin, english),
              "Machining - redefine origin");
    // Texts are compared character by character, so accents count: "a gauche" has none here, while
    // "Paramètres" below has one.
    EXPECT_EQ(defaultTargetLocation(T::newProject, identityTr),
              "Barre du haut > premier bouton a gauche.");
    EXPECT_EQ(defaultTargetLocation(T::newProject, english), "Top bar > first button on the left.");
    EXPECT_EQ(defaultTargetLocation(T::inspectorMachiningToolDiameter, identityTr),
              QString::fromUtf8(
                  "Panneau droit > onglet Usinage > Paramètres avancés > champ Diametre outil."));
    EXPECT_EQ(defaultTargetLocation(T::inspectorSequenceList, english),
              "Right panel > Sequence tab > toolpath list.");
    // The samples above cover a few targets; this makes sure that no target is left with an empty
    // text.
    for (T target : allGuidedTutorialTargets()) {
        EXPECT_FALSE(targetLabel(target, identityTr).isEmpty());
        EXPECT_FALSE(defaultTargetLocation(target, english).isEmpty());
    }
}

}  // namespace
}  // namespace quarv
