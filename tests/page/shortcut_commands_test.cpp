/*
 * Runs a table of key presses through keyCommandForKeyPress, with a config whose Z binding
 * overlaps the Control+Z edit key.
 */
#include "page/shortcut_commands.h"

#include <gtest/gtest.h>

namespace quarv {
namespace {

TEST(KeyCommandForKeyPress, ControlKeysEditAndSingleKeysRunTheirCommands) {
    using E = EditKeyCommand;
    using C = AppShortcutCommand;
    // Only Z is rebound below, so the rows expecting trim on A rest on the default bindings.
    KeyboardShortcutConfig config = KeyboardShortcutConfig::defaults();
    // A user may put a command on a letter that Control also uses.
    config.bind(C::editPoints, "z");
    const Qt::KeyboardModifiers control = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct Case {
        int key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
        // std::nullopt means the press runs no command: Control+A gives none, though A alone runs
        // trim.
        std::optional<KeyCommand> expected;
    };
    // Shift turns Control+Z from undo into redo but changes nothing for Control+C or Control+Y;
    // Meta counts as Control.
    const std::vector<Case> cases = {
        {Qt::Key_Z, "", control, E::undo},
        {Qt::Key_Z, "", control | shift, E::redo},
        {Qt::Key_Z, "", Qt::MetaModifier, E::undo},
        {Qt::Key_Z, "", control | Qt::AltModifier, E::undo},
        {Qt::Key_Y, "", control, E::redo},
        {Qt::Key_Y, "", control | shift, E::redo},
        {Qt::Key_C, "", control, E::copy},
        {Qt::Key_C, "", control | shift, E::copy},
        {Qt::Key_V, "", control, E::paste},
        {Qt::Key_V, "", Qt::MetaModifier | shift, E::paste},
        {Qt::Key_Z, "z", Qt::NoModifier, C::editPoints},
        {Qt::Key_A, "a", Qt::NoModifier, C::trim},
        {Qt::Key_A, "A", shift, C::trim},
        {Qt::Key_A, "", control, std::nullopt},
        {Qt::Key_X, "", control, std::nullopt},
        {Qt::Key_Delete, "", Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        // std::hex stays set on the message stream, so the modifiers print in hex too: Control
        // with Shift reads 6000000.
        EXPECT_EQ(keyCommandForKeyPress(config, c.key, QString::fromLatin1(c.text), c.modifiers),
                  c.expected)
            << "key " << std::hex << c.key << " modifiers " << c.modifiers.toInt();
    }
}

}  // namespace
}  // namespace quarv
