// The event loop against a private server, with a stand-in for the menu window.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "core/Application.h"
#include "core/InstanceChannel.h"
#include "core/MenuWindow.h"
#include "core/SocketPlaces.h"
#include "core/SignalPipe.h"
#include "wm/Monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ChildProcess.h"
#include "Input.h"
#include "InstanceSocket.h"
#include "ScopedEnvironment.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

using namespace Rondure;
using namespace RondureTest;

namespace {

// The loop runs on its own thread with its own connection, beside the test's.
[[maybe_unused]] const Status threadsReady = XInitThreads();

// One call of FakeWindow::show, kept even when the menu was refused, because most tests read the
// loop's decisions from these calls.
struct ShowCall {
    std::string menuName;
    bool openedByKey;
};

// What the stand-in window saw; shared between the loop thread and the test.
struct Record {
    // Guards the plain fields below against the loop thread; moving is atomic and needs no lock.
    // The tests fill existingMenus before startLoop, when no second thread exists yet.
    std::mutex lock;
    std::vector<ShowCall> shows;
    std::vector<int> eventTypes;
    int updates = 0;
    int closes = 0;
    // Counts windows over the whole test, so a reload that replaces the window shows up as a
    // higher number.
    int made = 0;
    // What the stand-in answers when the loop asks whether the ring moves.
    std::atomic<bool> moving{true};
    bool destroyed = false;
    std::set<std::string> existingMenus;

    size_t showCount() {
        std::lock_guard<std::mutex> hold(lock);
        return shows.size();
    }
    // Returns a copy, since a reference into shows could dangle as soon as the loop thread appends
    // another call. An index past the end throws.
    ShowCall show(size_t i) {
        std::lock_guard<std::mutex> hold(lock);
        return shows.at(i);
    }
};

// Shows the menus of Record::existingMenus by taking the keyboard, as the
// real window does, and closes on Escape.
class FakeWindow : public MenuWindow {
public:
    FakeWindow(Application *app_, Record &record_) : app(app_), record(record_) {
        std::lock_guard<std::mutex> hold(record.lock);
        ++record.made;
    }
    // Gives the keyboard back if the menu is still open, which needs the display connection to be
    // alive at this point.
    ~FakeWindow() override {
        if (open)
            XUngrabKeyboard(app->display, CurrentTime);
        std::lock_guard<std::mutex> hold(record.lock);
        record.destroyed = true;
    }
    // The call is recorded before the name is looked up, so a missing menu leaves a trace too. The
    // lock is held until the grab has been answered, so a test that sees the new count also finds
    // the keyboard grab already requested and replied to.
    bool show(const std::string &menuName, bool openedByKey) override {
        std::lock_guard<std::mutex> hold(record.lock);
        record.shows.push_back({menuName, openedByKey});
        if (!record.existingMenus.count(menuName))
            return false;
        XGrabKeyboard(app->display, app->root, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        open = true;
        return true;
    }
    // False tells the loop that the menu has closed; afterwards the triggers work again. The event
    // is recorded first, so the closing Escape is counted as well.
    bool processEvent(XEvent &event) override {
        std::lock_guard<std::mutex> hold(record.lock);
        record.eventTypes.push_back(event.type);
        if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape) {
            XUngrabKeyboard(app->display, CurrentTime);
            open = false;
            return false;
        }
        return true;
    }
    void update() override {
        std::lock_guard<std::mutex> hold(record.lock);
        ++record.updates;
    }
    void close() override {
        std::lock_guard<std::mutex> hold(record.lock);
        ++record.closes;
        XUngrabKeyboard(app->display, CurrentTime);
        open = false;
    }
    // Reads the atomic without the lock, so a test can switch the answer at any moment while the
    // loop runs.
    bool moving() const override { return record.moving; }

private:
    Application *app;
    // Belongs to the fixture, which is why the counts outlive a window that a reload or the end of
    // the loop destroys.
    Record &record;
    bool open = false;
};

// The structure starts zeroed, so a path shorter than sun_path ends in a zero byte. One that is
// too long is cut at the size of the array instead of running past it.
sockaddr_un addressOf(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path));
    return address;
}

// Sends from a socket that is not bound to a name. An empty string is a valid datagram too: sendto
// then returns 0, which equals the size.
void sendDatagram(const std::string &path, const std::string &bytes) {
    int s = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address = addressOf(path);
    ssize_t sent = sendto(s, bytes.data(), bytes.size(), 0,
                          reinterpret_cast<sockaddr *>(&address), sizeof address);
    EXPECT_EQ(sent, ssize_t(bytes.size())) << strerror(errno);
    close(s);
}

// A socket bound at `path`, as a daemon's channel or a stale one when closed.
int bindSocket(const std::string &path) {
    // The caller owns the descriptor. Closing it leaves the file in place, and that is how the
    // stale socket in NoInstanceAndStaleSocket is made.
    int s = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address = addressOf(path);
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        ADD_FAILURE() << "bind " << path << ": " << strerror(errno);
    return s;
}

bool exists(const std::string &path) {
    struct stat info;
    // lstat looks at the name itself, so a link counts as existing even when its target is gone.
    return lstat(path.c_str(), &info) == 0;
}

// Whether the test's client can take a grab; the daemon holding it (or an
// overlapping one) answers BadAccess.
bool keyGrabFree(Display *display, const char *key, unsigned int modifiers) {
    // A refused grab arrives as an asynchronous X error, so errors are only counted during the
    // probe instead of failing the test.
    useTolerantXErrors();
    int before = xErrorCount();
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
    XGrabKey(display, code, modifiers, DefaultRootWindow(display), True, GrabModeAsync,
             GrabModeAsync);
    // Waits until the server has handled the grab. Without it the BadAccess could still be on its
    // way when the counts are compared, and a taken key would look free.
    XSync(display, False);
    bool free = xErrorCount() == before;
    // Drops the probe's own grab, or the daemon could not grab the key later. After a refused grab
    // this does nothing, since it does not affect another client's grabs.
    XUngrabKey(display, code, modifiers, DefaultRootWindow(display));
    XSync(display, False);
    useStrictXErrors();
    return free;
}

// Works like keyGrabFree. With AnyModifier the server refuses if another client holds the button
// with even one modifier combination, so a true answer covers them together.
bool buttonGrabFree(Display *display, unsigned int button, unsigned int modifiers) {
    useTolerantXErrors();
    int before = xErrorCount();
    XGrabButton(display, button, modifiers, DefaultRootWindow(display), True, ButtonPressMask,
                GrabModeAsync, GrabModeAsync, None, None);
    XSync(display, False);
    bool free = xErrorCount() == before;
    XUngrabButton(display, button, modifiers, DefaultRootWindow(display));
    XSync(display, False);
    useStrictXErrors();
    return free;
}

// Runs Application::run on a second thread and drives it through the X server, the socket and the
// configuration file. Inputs go in from the test thread; what the loop made of them comes back
// through Record.
class EventLoop : public ::testing::Test {
protected:
    void TearDown() override {
        // A failed ASSERT leaves a test early with the loop still running, and destroying a
        // joinable std::thread would end the whole process.
        if (loop.joinable())
            stopLoop();
    }

    // Returns once the loop has answered a first request. That request is recorded as a show of
    // "ready", so in a fresh fixture call 0 is this one and a test's own calls start at index 1.
    void startLoop(const std::string &configuration) {
        settings.configurationFile = dir.write("rc", configuration);
        app = std::make_unique<Application>(&settings, [this](Application *a) {
            return std::unique_ptr<MenuWindow>(new FakeWindow(a, record));
        });
        loop = std::thread([this] {
            // sleepsWithoutTimeout needs the kernel's id of this very thread, which can only be
            // asked for from inside it.
            loopTask = pid_t(syscall(SYS_gettid));
            try {
                result = app->run(&stopFlag);
            } catch (const char *message) {
                failure = message;
            }
            // Set last: whoever sees finished as true may read result and failure, because both
            // were written before this atomic store.
            finished = true;
        });
        // Also ends when run has returned or thrown, so a failed start is reported with its
        // message instead of as a timeout.
        ASSERT_TRUE(waitFor([&] { return exists(app->socketPath) || finished; }));
        ASSERT_FALSE(finished) << "run ended: " << failure;
        // The loop serves the channel only after the grabs are made.
        size_t before = record.showCount();
        sendDatagram(app->socketPath, "show ready\n");
        ASSERT_TRUE(waitFor([&] { return record.showCount() > before || finished; }))
            << "the loop never served the channel";
        ASSERT_FALSE(finished) << "run ended: " << failure;
    }

    void stopLoop() {
        // The flag must be set before the wake-up. The other way round the loop could wake, find
        // the flag still 0 and go back to sleep.
        stopFlag = 1;
        // What the daemon's signal handler does after setting the flag.
        SignalPipe::notify();
        if (!waitFor([&] { return bool(finished); }, 5.0)) {
            ADD_FAILURE() << "the loop did not stop";
            // A thread cannot be ended from outside, so join would hang for good; aborting at
            // least lets the test run finish.
            std::abort();
        }
        loop.join();
    }

    // Waits for the next show call and returns it.
    std::optional<ShowCall> nextShow(size_t before) {
        if (!waitFor([&] { return record.showCount() > before; }))
            return std::nullopt;
        EXPECT_EQ(record.showCount(), before + 1) << "one input opened more than one menu";
        return record.show(before);
    }

    XServer server;
    TempDir dir;
    Settings settings;
    Record record;
    std::unique_ptr<Application> app;
    std::thread loop;
    volatile sig_atomic_t stopFlag = 0;
    std::atomic<bool> finished{false};
    std::atomic<pid_t> loopTask{0};
    // Starts at -1 so that a run that did not return cannot pass for one that returned 0.
    int result = -1;
    std::string failure;
};

TEST_F(EventLoop, ChannelRequestsOfAnyContent) {
    startLoop("");
    // The rows with a zero byte give their length, as a string built from the bare literal would
    // stop at that byte. In the row of 300 x the name is cut to 250, which with the five bytes of
    // "show " makes 255.
    struct Case {
        std::string bytes;
        std::optional<std::string> menu;  // nullopt: dropped
    } cases[] = {
        {"show\n", ""},
        {"show web\n", "web"},
        {"show web extra\n", "web extra"},
        {"showweb\n", ""},
        {"show \n", ""},
        {"show web", "web"},
        {"show web\nmore", "web"},
        {std::string("show we\0b\n", 10), "we"},
        {"show " + std::string(300, 'x'), std::string(250, 'x')},
        {"", std::nullopt},
        {"Show\n", std::nullopt},
        {"sho", std::nullopt},
        {" show\n", std::nullopt},
        {std::string("\0show\n", 6), std::nullopt},
        {std::string(4000, '\xff'), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("datagram \"" + c.bytes.substr(0, 40) + "\" of " +
                     std::to_string(c.bytes.size()) + " bytes");
        size_t before = record.showCount();
        sendDatagram(app->socketPath, c.bytes);
        // A dropped datagram is followed by one that acts; datagrams are
        // read in order, so the next call tells what the first one did.
        if (!c.menu)
            sendDatagram(app->socketPath, "show next\n");
        auto call = nextShow(before);
        ASSERT_TRUE(call) << "no show call";
        // For a datagram to be dropped the call must come from "show next". Had the datagram
        // opened something itself, its call would come first and carry another name.
        EXPECT_EQ(call->menuName, c.menu.value_or("next"));
        EXPECT_FALSE(call->openedByKey);
    }
}

// Every case opens a menu that does not exist, so each press after the first
// also proves that the triggers were grabbed again. A trigger of several
// modifiers needs them all, and its exact chord wins over one that only fits.
TEST_F(EventLoop, KeyTriggersFitByCommonModifierBitAndFirstWins) {
    // Control+Shift+F2 fits both F2 triggers and is the exact chord of neither, so the earlier
    // line wins and ctl opens. Shift+F2 lacks the Control bit and falls to any, which asks for
    // none. Alt+Shift+F6 fits alt first, yet altshift opens as the exact chord.
    startLoop("trigger menu ctl key Control F2\n"
              "trigger menu any key F2\n"
              "trigger menu first key F5\n"
              "trigger menu second key F5\n"
              "trigger menu alt key Mod1 F6\n"
              "trigger menu altshift key Mod1+Shift F6\n");
    struct Case {
        const char *key;
        std::vector<std::string> modifiers;
        const char *menu;
    } cases[] = {
        {"F2", {}, "any"},
        {"F2", {"Control_L"}, "ctl"},
        {"F2", {"Control_L", "Shift_L"}, "ctl"},
        {"F2", {"Shift_L"}, "any"},
        {"F5", {}, "first"},
        {"F5", {"Alt_L"}, "first"},
        {"F6", {"Alt_L"}, "alt"},
        {"F6", {"Alt_L", "Shift_L"}, "altshift"},
    };
    for (const Case &c : cases) {
        std::string keys;
        for (const auto &m : c.modifiers)
            keys += m + "+";
        SCOPED_TRACE(keys + c.key);
        size_t before = record.showCount();
        typeKey(server.display(), c.key, c.modifiers);
        auto call = nextShow(before);
        ASSERT_TRUE(call) << "no show call";
        EXPECT_EQ(call->menuName, c.menu);
        EXPECT_TRUE(call->openedByKey);
        // The next key must not come while the loop takes its triggers back.
        ASSERT_TRUE(waitFor([&] { return sleepsWithoutTimeout(loopTask); }));
    }
}

TEST_F(EventLoop, ButtonTriggersFitOnlyTheirPressOrRelease) {
    startLoop("trigger menu up button 3\n"
              "trigger menu down button-down 2\n"
              "trigger menu mark key F5\n");
    Display *d = server.display();
    // Each menu is missing, so the loop takes its triggers back after each
    // opening; the next input waits for that, or it would find them released.
    auto opened = [&](size_t before) {
        return waitFor([&] { return record.showCount() > before && sleepsWithoutTimeout(loopTask); });
    };
    // The key marks where in the sequence each menu opened.
    size_t count = record.showCount();
    // Nothing may open here, because button 3 is bound to its release. If the press did open up,
    // that name would stand before the first mark in the list.
    pressButton(d, 3);
    typeKey(d, "F5");
    EXPECT_TRUE(opened(count++));
    releaseButton(d, 3);
    EXPECT_TRUE(opened(count++));
    pressButton(d, 2);
    EXPECT_TRUE(opened(count++));
    typeKey(d, "F5");
    EXPECT_TRUE(opened(count++));
    releaseButton(d, 2);
    // Button 2 is bound to its press, so its release must add nothing; a stray menu would appear
    // ahead of this last mark.
    typeKey(d, "F5");
    // Six calls are the "ready" of startLoop and the five menus of this sequence. The loop below
    // starts at 1 to skip the first.
    ASSERT_TRUE(waitFor([&] { return record.showCount() >= 6; }))
        << "only " << record.showCount() << " show calls";
    std::vector<std::string> names;
    std::vector<bool> byKey;
    for (size_t i = 1; i < record.showCount(); ++i) {
        names.push_back(record.show(i).menuName);
        byKey.push_back(record.show(i).openedByKey);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mark", "up", "down", "mark", "mark"}));
    EXPECT_EQ(byKey, (std::vector<bool>{true, false, false, true, true}));
}

TEST_F(EventLoop, TriggersThatCanNeverFitTakeNoInput) {
    // In X, key code 0 means any key and button 0 any button, so an unknown key name or button 0
    // passed on to a grab would take them all. The protocol carries a button in one byte, where
    // 257 would become 1.
    startLoop("trigger menu a key NoSuchKeyName\n"
              "trigger menu b button 0\n"
              "trigger menu c button 257\n"
              "trigger menu d key NoSuchModifier F9\n"
              "trigger menu e key F10\n");
    Display *d = server.display();
    EXPECT_TRUE(keyGrabFree(d, "F8", AnyModifier)) << "a key trigger grabbed every key";
    EXPECT_TRUE(buttonGrabFree(d, 1, AnyModifier)) << "a button trigger grabbed every button";
    EXPECT_TRUE(keyGrabFree(d, "F9", 0)) << "an unknown modifier grabbed the bare key";
    // The counter-check: F10 must be taken, or the free grabs above would also be found with a
    // loop that grabs nothing.
    EXPECT_FALSE(keyGrabFree(d, "F10", AnyModifier)) << "the usable trigger was not grabbed";
}

TEST_F(EventLoop, KeyTriggersFollowAKeyboardMappingChange) {
    startLoop("trigger menu moved key F5\n");
    Display *d = server.display();
    int low, high, perCode;
    XDisplayKeycodes(d, &low, &high);
    // The map holds perCode symbols for each key code, starting at low, so the symbols of a code
    // begin at (code - low) * perCode. For codes 8 to 255 that is 248 rows.
    KeySym *map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &perCode);
    int freeCode = 0;
    // Searches from the top for a code without symbols and stops at the first. 0 can stand for
    // "none found" because X key codes start at 8.
    for (int code = high; code >= low && !freeCode; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - low) * perCode + i] == NoSymbol;
        if (empty)
            freeCode = code;
    }
    XFree(map);
    ASSERT_NE(freeCode, 0) << "no unused key code";
    KeySym none = NoSymbol, f5 = XK_F5;
    // F5 is taken off its old code before the free one gets it, so from then on a single code
    // carries the symbol and a trigger left on the old code cannot fire.
    XChangeKeyboardMapping(d, XKeysymToKeycode(d, XK_F5), 1, &none, 1);
    XChangeKeyboardMapping(d, freeCode, 1, &f5, 1);
    XSync(d, False);

    size_t before = record.showCount();
    // The loop learns of the new mapping through an event of its own, at an unknown moment, so the
    // key is sent again until a menu opens. More than one call may result, hence no nextShow here.
    ASSERT_TRUE(waitFor([&] {
        XTestFakeKeyEvent(d, freeCode, True, CurrentTime);
        XTestFakeKeyEvent(d, freeCode, False, CurrentTime);
        XSync(d, False);
        return record.showCount() > before;
    })) << "the trigger stayed on the old key code";
    EXPECT_EQ(record.show(before).menuName, "moved");
}

TEST_F(EventLoop, ShownMenuGetsEventsAndTicksAndDropsRequests) {
    record.existingMenus = {"open"};
    startLoop("trigger menu mark key F5\n");
    Display *d = server.display();
    sendDatagram(app->socketPath, "show open\n");
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> hold(record.lock);
        return record.updates > 2;
    })) << "no idle ticks while the menu is shown";
    // Checked while the menu is open, when the loop must have released the triggers it held during
    // the wait.
    EXPECT_TRUE(keyGrabFree(d, "F5", AnyModifier)) << "triggers stay grabbed while shown";

    sendDatagram(app->socketPath, "show other\n");
    typeKey(d, "a");
    // Waiting for the release means the press has been delivered too, as the server sends them in
    // that order.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> hold(record.lock);
        return std::count(record.eventTypes.begin(), record.eventTypes.end(), KeyRelease) > 0;
    })) << "key events did not reach the shown menu";
    typeKey(d, "Escape");

    // The loop grabs the triggers again after the close; until its requests
    // reach the server a key may pass unseen, so it is typed until one fits.
    size_t closedAt = record.showCount();
    ASSERT_TRUE(waitFor([&] {
        typeKey(d, "F5");
        return record.showCount() > closedAt;
    })) << "triggers not grabbed again after the menu closed";
    std::vector<std::string> names;
    for (size_t i = 0; i < record.showCount(); ++i)
        names.push_back(record.show(i).menuName);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "ready");
    EXPECT_EQ(names[1], "open");
    // Calls 0 and 1 are "ready" and "open". Had "other" been served at once or kept until the menu
    // closed, it would stand among the calls from index 2 on.
    for (size_t i = 2; i < names.size(); ++i)
        EXPECT_EQ(names[i], "mark") << "a request while shown was not dropped";
}

TEST_F(EventLoop, TheTickRunsOnlyWhileTheShownMenuMovesAndEventsDoNotPutItOff) {
    record.existingMenus = {"open"};
    startLoop("");
    Display *d = server.display();
    auto updates = [&] {
        std::lock_guard<std::mutex> hold(record.lock);
        return record.updates;
    };
    auto keyPresses = [&] {
        std::lock_guard<std::mutex> hold(record.lock);
        return std::count(record.eventTypes.begin(), record.eventTypes.end(), KeyPress);
    };
    sendDatagram(app->socketPath, "show open\n");
    ASSERT_TRUE(waitFor([&] { return updates() > 2; })) << "no ticks while it moves";

    // The loop asks again after the next event, and then sleeps for good.
    record.moving = false;
    // The changed answer alone does not wake the loop; a key event makes it ask moving again and
    // drop its timeout.
    typeKey(d, "a");
    ASSERT_TRUE(waitFor([&] { return sleepsWithoutTimeout(loopTask); }))
        << "the loop still wakes with nothing moving";
    // Taken once the loop sleeps without a timeout, so no tick that was already due can raise the
    // count between this line and the comparison.
    const int resting = updates();
    const long pressed = keyPresses();
    typeKey(d, "a");
    ASSERT_TRUE(waitFor([&] { return keyPresses() > pressed && sleepsWithoutTimeout(loopTask); }));
    EXPECT_EQ(updates(), resting) << "a tick while nothing moves";

    // Keys every few milliseconds, faster than the tick: it still comes.
    record.moving = true;
    const int moving = updates();
    // A hundred rounds of at least 3 ms last 300 ms or more. If each event restarted the wait for
    // the tick, it would not run out until the keys stopped, and the count would hardly move.
    for (int i = 0; i < 100; ++i) {
        typeKey(d, "a");
        usleep(3000);
    }
    EXPECT_GT(updates() - moving, 5) << "events put the tick off";
    typeKey(d, "Escape");
}

// No signal interrupts the wait here: only the wake-up pipe can end it.
// A reload makes a new window from the new settings; the monitors of the
// connection stay.
TEST_F(EventLoop, ReloadRequestsAndSavesRemakeTheWindowAndGrabs) {
    startLoop("trigger key F5\n");
    // The address is kept to be compared after each reload: the same object must still be there,
    // not an equal one made anew.
    const Monitors *monitors = app->monitors.get();
    ASSERT_NE(monitors, nullptr);
    auto windowsMade = [&] {
        std::lock_guard<std::mutex> hold(record.lock);
        return record.made;
    };
    // Datagrams are read in order: once "show" is served, the one before is
    // done. The show of a missing menu releases the triggers and takes them
    // back; the grabs are looked at once the loop waits again.
    auto served = [&](const std::string &bytes) {
        size_t before = record.showCount();
        sendDatagram(app->socketPath, bytes);
        sendDatagram(app->socketPath, "show mark\n");
        return nextShow(before) && waitFor([&] { return sleepsWithoutTimeout(loopTask); });
    };
    // Unlike show, where "showweb" still opens a menu, reload must be the whole line: longer
    // words, other case and a leading space leave the window count at 1.
    for (const char *ignored : {"reload me\n", "Reload\n", "reloads", " reload\n"}) {
        SCOPED_TRACE(ignored);
        ASSERT_TRUE(served(ignored));
        EXPECT_EQ(windowsMade(), 1);
    }
    ASSERT_TRUE(served("reload\n"));
    EXPECT_EQ(windowsMade(), 2);
    EXPECT_EQ(app->monitors.get(), monitors);
    EXPECT_FALSE(keyGrabFree(server.display(), "F5", AnyModifier));

    writeFile(settings.configurationFile, "trigger key F6\n");
    // No request is sent here; saving the file is enough to make the third window.
    ASSERT_TRUE(waitFor([&] { return windowsMade() == 3; }));
    // An empty line asks for nothing. It is sent for the wait in served, so the grabs are probed
    // after the loop has finished the reload.
    ASSERT_TRUE(served("\n"));
    EXPECT_TRUE(keyGrabFree(server.display(), "F5", AnyModifier));
    EXPECT_FALSE(keyGrabFree(server.display(), "F6", AnyModifier));
    // After a reload the application works from settings it owns and no longer from the fixture's
    // object. The single key trigger shows that the new file replaced the old triggers instead of
    // adding to them.
    EXPECT_EQ(app->settings, app->ownedSettings.get());
    EXPECT_EQ(app->settings->keyTriggers.size(), 1u);
    EXPECT_EQ(app->monitors.get(), monitors);
}

TEST_F(EventLoop, StopEndsTheLoopInEitherStateAndCleansUp) {
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "menu shown" : "waiting");
        record.existingMenus = {"open"};
        startLoop("trigger key F5\n");
        if (shown) {
            sendDatagram(app->socketPath, "show open\n");
            ASSERT_TRUE(waitFor([&] {
                std::lock_guard<std::mutex> hold(record.lock);
                return record.updates > 0;
            })) << "menu not shown";
        }
        stopLoop();
        EXPECT_EQ(failure, "");
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(exists(app->socketPath)) << "socket file left behind";
        // The application still exists here, so it must have been run itself that destroyed the
        // window on its way out.
        EXPECT_TRUE(record.destroyed) << "window not destroyed";
        // Has to come before app.reset(): closing the connection would drop the grabs anyway and
        // hide triggers that the loop did not release.
        EXPECT_TRUE(keyGrabFree(server.display(), "F5", AnyModifier)) << "triggers left grabbed";
        // The old application goes before startLoop builds the next one, because make_unique would
        // otherwise construct the new one while the old still exists. The flags are cleared for
        // the same reason of a fresh start: a stop flag left at 1 would end the second loop.
        app.reset();
        stopFlag = 0;
        finished = false;
        record.destroyed = false;
    }
}

TEST_F(EventLoop, BindFailureIsThrownBeforeAnyGrab) {
    settings.configurationFile = dir.write("rc", "trigger key F5\n");
    app = std::make_unique<Application>(&settings, [this](Application *a) {
        return std::unique_ptr<MenuWindow>(new FakeWindow(a, record));
    });
    // The socket path is known once the application is constructed, so a plain file can occupy it
    // before run tries to bind, which then fails with EADDRINUSE.
    writeFile(app->socketPath, "in the way");
    try {
        // Called on the test's own thread, since it is expected to throw before it starts waiting.
        app->run(&stopFlag);
        FAIL() << "run did not throw";
    } catch (const char *message) {
        EXPECT_STREQ(message, strerror(EADDRINUSE));
    }
    // The application and its connection are still alive, so a free key means that no grab was
    // made, not that one went away with the connection.
    EXPECT_TRUE(keyGrabFree(server.display(), "F5", AnyModifier));
}

// Tests the two ends of the socket without an event loop: an Application plays the new start, and
// an InstanceChannel in the test plays the daemon.
class Channel : public ::testing::Test {
protected:
    // Must be in place before make constructs an Application, which works out its socket places
    // then; the runtime directory is thus a temporary one and not the user's.
    Channel() { environment.set("XDG_RUNTIME_DIR", runtime.path()); }
    // Replaces the application of an earlier call, so a reference from that call is no longer
    // valid. No window factory is needed, as run is not called in these tests.
    Application &make(const std::string &configuration) {
        settings.configurationFile = configuration;
        app = std::make_unique<Application>(&settings, nullptr);
        return *app;
    }
    // What one start got when it asked the daemon: the answer, or the
    // message thrown.
    struct Outcome {
        bool reached = false;
        std::string answer, thrown;
    };
    // Asks on a thread of its own while `serve` plays the daemon.
    Outcome ask(Application &a, const std::string &request,
                const std::function<void()> &serve) {
        Outcome outcome;
        // askRunningInstance blocks until an answer, a closed reply or the timeout, so it cannot
        // share a thread with the daemon that has to answer it.
        std::thread asker([&] {
            try {
                outcome.reached = a.askRunningInstance(request, outcome.answer,
                                                       Application::answerTimeout);
            } catch (const char *message) {
                outcome.thrown = message;
            }
        });
        serve();
        // Joined before the outcome is read. A serve that returns early, even through a failed
        // ASSERT, is covered by the timeout, which ends the asker.
        asker.join();
        return outcome;
    }
    XServer server;
    TempDir dir, runtime;
    ScopedEnvironment environment;
    Settings settings;
    std::unique_ptr<Application> app;
};

TEST_F(Channel, SocketPathIsTheResolvedFileAndTheWholeDisplayName) {
    char working[PATH_MAX];
    ASSERT_NE(getcwd(working, sizeof working), nullptr);
    EXPECT_EQ(make("relative/rc").socketPath,
              std::string(working) + "/relative/rc-" + server.name() + ".0");
    std::string rc = dir.write("rc", "");
    // The link and the file must give one socket path, or a start through the link would miss the
    // daemon that was started with the file itself.
    ASSERT_EQ(symlink(rc.c_str(), dir.file("link").c_str()), 0);
    EXPECT_EQ(make(dir.file("link")).socketPath, instanceSocket(rc, server.name()));
}

// The request goes out as it always did; what the daemon does with the way
// back decides what the start hears.
TEST_F(Channel, RequestsGetTheDaemonsAnswer) {
    Application &a = make(dir.file("rc"));
    Rondure::InstanceChannel daemon(a.socketPlaces.bindable);
    ASSERT_EQ(daemon.path(), a.socketPath);
    const std::string longAnswer(200000, 'x');
    // The row without an answer function has to stay last: its request is not received and remains
    // queued, so a later row would read it in place of its own.
    struct Case {
        std::string request;
        std::function<void(Rondure::InstanceChannel::Reply &)> answer;
        Outcome expected;
    } cases[] = {
        {"show\n", [](auto &reply) { reply.succeed(); }, {true, "", ""}},
        {"show a b\n", [](auto &reply) { reply.fail("unknown menu a b"); },
         {false, "", "unknown menu a b"}},
        // A daemon from before answers nothing and closes.
        {"reload\n", [](auto &) {}, {true, "", ""}},
        {"print\n", [&](auto &reply) { reply.succeed(longAnswer); }, {true, longAnswer, ""}},
        {"show\n", nullptr, {false, "", "no answer from the running instance within a second"}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.request);
        Outcome got = ask(a, c.request, [&] {
            if (!c.answer)
                return;
            // Lives only as long as this lambda, so its reply is gone before ask joins the asker.
            // In the reload row, which answers nothing, that is what ends the wait.
            Rondure::InstanceChannel::Request request;
            ASSERT_TRUE(waitFor([&] { return daemon.receive(request); }));
            EXPECT_EQ(request.text, c.request);
            c.answer(request.reply);
        });
        EXPECT_EQ(got.reached, c.expected.reached);
        // Compares sizes, so a failure does not print 200000 characters.
        EXPECT_EQ(got.answer.size(), c.expected.answer.size());
        EXPECT_EQ(got.thrown, c.expected.thrown);
    }
}

TEST_F(Channel, NoInstanceAndStaleSocket) {
    Application &a = make(dir.file("rc"));
    EXPECT_FALSE(a.forwardToRunningInstance(nullptr));
    // Binding leaves the file and closing takes the listener away, as when a daemon ended without
    // cleaning up. Such a file must count as no instance and be removed.
    close(bindSocket(a.socketPath));
    ASSERT_TRUE(exists(a.socketPath));
    EXPECT_FALSE(a.forwardToRunningInstance("web"));
    EXPECT_FALSE(exists(a.socketPath)) << "stale socket file not removed";
}

TEST_F(Channel, AFileThatIsNoSocketIsLeftAlone) {
    Application &a = make(dir.file("rc"));
    writeFile(a.socketPath, "keep me");
    try {
        a.forwardToRunningInstance(nullptr);
        FAIL() << "no failure";
    } catch (const char *message) {
        EXPECT_EQ(std::string(message), "not a socket: " + a.socketPath);
    }
    // A stale socket at this same path would be deleted, so the content is read back to show that
    // the file was neither removed nor overwritten.
    EXPECT_EQ(readFile(a.socketPath), "keep me");
}

// Where the file's directory cannot take the socket, it goes to the
// runtime directory, which is made private, and which must be private for
// a start to believe what it finds there.
TEST_F(Channel, WhereTheFileCannotHaveItTheSocketGoesToAPrivateDirectory) {
    // The directory "gone" does not exist, so the first place, beside the configuration file,
    // cannot be bound and the second one has to serve.
    Application &a = make(dir.file("gone/rc"));
    ASSERT_EQ(a.socketPlaces.bindable.size(), 3u);
    const std::string privatePath = a.socketPlaces.bindable[1].path;
    const std::string privateDirectory = runtime.file("rondure");
    ASSERT_EQ(privatePath.rfind(privateDirectory + "/", 0), 0u) << privatePath;
    // Made by someone with a wide umask: taken, but closed to others.
    ASSERT_EQ(mkdir(privateDirectory.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, so the wide mode has to be set again explicitly.
    ASSERT_EQ(chmod(privateDirectory.c_str(), 0777), 0);
    // With a mask of 0 nothing is taken away by the process, so the 0600 and 0700 found below must
    // be the channel's own doing.
    const mode_t mask = umask(0);
    {
        Rondure::InstanceChannel daemon(a.socketPlaces.bindable);
        umask(mask);
        EXPECT_EQ(daemon.path(), privatePath);
        struct stat info;
        ASSERT_EQ(lstat(privatePath.c_str(), &info), 0);
        // st_mode holds the file type as well, so this checks in one step that it is a socket and
        // that just its owner may use it.
        EXPECT_EQ(info.st_mode, mode_t(S_IFSOCK | 0600));
        ASSERT_EQ(lstat(privateDirectory.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode, mode_t(S_IFDIR | 0700));
        Outcome found = ask(a, "show\n", [&] {
            Rondure::InstanceChannel::Request request;
            ASSERT_TRUE(waitFor([&] { return daemon.receive(request); }));
            request.reply.succeed();
        });
        EXPECT_TRUE(found.reached) << found.thrown;
        // Opened to others, the directory could hold anybody's socket.
        ASSERT_EQ(chmod(privateDirectory.c_str(), 0755), 0);
        // The daemon still runs and was reached a moment ago; the directory's mode alone turns the
        // answer into false.
        EXPECT_FALSE(a.forwardToRunningInstance(nullptr));
    }
    umask(mask);
    // A link in its place is nobody's private directory: the next place serves.
    removeTree(privateDirectory);
    TempDir elsewhere;
    ASSERT_EQ(symlink(elsewhere.path().c_str(), privateDirectory.c_str()), 0);
    const std::string tmpDirectory = directoryOf(a.socketPlaces.bindable[2].path);
    // The third place lies outside the test's own directories, so its directory is removed at the
    // end only if it was not there before. The inner block destroys the channel before that.
    const bool tmpDirectoryWasThere = exists(tmpDirectory);
    {
        Rondure::InstanceChannel daemon(a.socketPlaces.bindable);
        EXPECT_EQ(daemon.path(), a.socketPlaces.bindable[2].path);
    }
    if (!tmpDirectoryWasThere)
        rmdir(tmpDirectory.c_str());
}

// A datagram of another user (root may write to anyone's socket) is dropped.
TEST_F(Channel, OnlyTheSameUserIsServed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    Rondure::InstanceChannel daemon(make(dir.file("rc")).socketPlaces.bindable);
    // Opens the directory and the socket far enough for another user to send. Otherwise the file
    // modes would stop the datagram and the check in receive would not be tested.
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(daemon.path().c_str(), 0666), 0);
    pid_t other = fork();
    if (other == 0) {
        // The group has to change first, because once the user is no longer root the process may
        // not change its group. Exit code 1 means the switch failed, 2 that the send did.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(1);
        int s = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address = addressOf(daemon.path());
        // _exit skips the destructors and exit handlers of the copied test process, which could
        // otherwise remove files the parent still uses.
        _exit(sendto(s, "show theirs\n", 12, 0, reinterpret_cast<sockaddr *>(&address),
                     sizeof address) == 12 ? 0 : 2);
    }
    int status = -1;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_EQ(status, 0);
    sendDatagram(daemon.path(), "show mine\n");
    Rondure::InstanceChannel::Request request;
    // The first receive consumes the foreign datagram and reports nothing; the second finds the
    // test's own. Both are queued by now, so no waiting is needed.
    EXPECT_FALSE(daemon.receive(request)) << request.text;
    ASSERT_TRUE(daemon.receive(request));
    EXPECT_EQ(request.text, "show mine\n");
}

TEST(ApplicationDisplay, ConstructionFailsWithAClearMessage) {
    struct Case {
        const char *display;
        const char *message;
    } cases[] = {{nullptr, "cannot open display"}, {":2147", "cannot open display :2147"}};
    // Without DISPLAY there is no name to add, so the message ends after "display"; with one set,
    // the name is part of it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        Settings settings;
        try {
            Application a(&settings, nullptr);
            FAIL() << "no failure";
        } catch (const char *message) {
            EXPECT_STREQ(message, c.message);
        }
    }
}

}  // namespace
