// A fork that fails while a command starts is reported and the daemon goes
// on; this test process stands in for fork to make it fail on demand.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "menu/Menu.h"
#include "menu/MenuStore.h"
#include "wm/WindowModel.h"

#include "ChildProcess.h"

#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool failFork = false;

}  // namespace

extern "C" pid_t fork(void) {
    using Fork = pid_t (*)(void);
    static Fork real = reinterpret_cast<Fork>(dlsym(RTLD_NEXT, "fork"));
    if (failFork) {
        errno = EAGAIN;
        return -1;
    }
    return real();
}

TEST(ForkFailure, IsReportedAndTheCallerGoesOn) {
    Rondure::Settings settings;
    Rondure::MenuStore store(settings);
    Rondure::QueriedWindows windows(nullptr);
    Rondure::Menu menu(nullptr, settings, store, windows);
    Rondure::MenuItem item("app", "true", true);
    menu.selectedItem = &item;

    failFork = true;
    testing::internal::CaptureStderr();
    pid_t pid = menu.run("true");
    menu.execute(Rondure::Launch);
    std::string err = testing::internal::GetCapturedStderr();
    failFork = false;
    EXPECT_EQ(pid, -1);
    EXPECT_EQ(err, "fork failed: Resource temporarily unavailable\n"
                   "fork failed: Resource temporarily unavailable\n");

    pid = menu.run("exit 3");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(RondureTest::waitForExit(pid, 10), 3);
}
