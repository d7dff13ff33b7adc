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
    settings.configurationFile =
        dir.write("rondurerc", "trigger menu windows key Mod1 Tab\ntrigger key F12\n"
                               "trigger button Mod1 3\nignore-mask Num_Lock\n"
                               "release-activates ShowNext\n");
    settings.read();
    settings.resolveModifiers(ModMask(RondureTest::usualKeyboard()));
    ASSERT_EQ(settings.keyTriggers.size(), 3u);
    // The copy for Num Lock waits for Alt alone: Num Lock is a lock, not held.
    EXPECT_EQ(settings.keyTriggers[2].modifierMask, unsigned(Mod1Mask | Mod2Mask));
    EXPECT_EQ(releaseModifiers(settings, settings.keyTriggers[0]), unsigned(Mod1Mask));
    EXPECT_EQ(releaseModifiers(settings, settings.keyTriggers[2]), unsigned(Mod1Mask));
    EXPECT_EQ(releaseModifiers(settings, settings.keyTriggers[1]), 0u) << "no modifier";
    EXPECT_EQ(releaseModifiers(settings, settings.buttonTriggers[0]), 0u) << "a button";
    settings.releaseAction = NoAction;
    EXPECT_EQ(releaseModifiers(settings, settings.keyTriggers[0]), 0u) << "no action";
}
