// Which key triggers wait for their modifiers to be let go, and for which bits.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "core/ReleaseTrigger.h"
#include "wm/ModMask.h"

#include "Keyboard.h"
#include "TempDir.h"

#include <X11/Xlib.h>

using namespace Rondure;

TEST(ReleaseTrigger, OnlyKeyTriggersWithModifiersAndOnlyTheirNamedBits) {
    RondureTest::TempDir dir;
    Settings settings;
    // The switcher's block asks for the release; the launchers' menu does not.
    settings.configurationFile =
        dir.write("rondurerc", "trigger menu windows key Mod1 Tab\ntrigger key F12\n"
                               "trigger menu windows button Mod1 3\ntrigger key Mod4 space\n"
                               "trigger menu windows key Mod1+Shift Tab\nignore-mask Num_Lock\n"
                               "menu windows\n**\nrelease-activates ShowNext\nend\n"
                               "menu\nicon a\nend\n");
    settings.read();
    settings.resolveModifiers(ModMask(RondureTest::usualKeyboard()));
    ASSERT_EQ(settings.keyTriggers.size(), 7u);
    // The copy for Num Lock waits for Alt alone: Num Lock is a lock, not held.
    EXPECT_EQ(settings.keyTriggers[4].modifierMask, unsigned(Mod1Mask | Mod2Mask));
    EXPECT_EQ(releaseModifiers(settings, settings.keyTriggers[0]), unsigned(Mod1Mask));
    EXPECT_EQ(releaseModifiers(settings, settings.keyTriggers[4]), unsigned(Mod1Mask));
    EXPECT_EQ(releaseModifiers(settings, settings.keyTriggers[3]), unsigned(Mod1Mask | ShiftMask));
    EXPECT_EQ(releaseModifiers(settings, settings.keyTriggers[1]), 0u) << "no modifier";
    EXPECT_EQ(releaseModifiers(settings, settings.keyTriggers[2]), 0u) << "the launchers' menu";
    EXPECT_EQ(releaseModifiers(settings, settings.buttonTriggers[0]), 0u) << "a button";
}
