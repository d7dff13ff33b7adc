// Strokes measured from outside, under openbox with 20 client windows: from
// the end of a pause on a sub menu to the sub ring's first frame, beside the
// floor client mapping and filling a window of the ring's size; from a
// stroke's release to its launcher running, beside a click's; and the
// system calls of a held button while the pointer rests.
#include <benchmark/benchmark.h>

#include "DesktopScenario.h"

#include "Input.h"

#include "../../tests/e2e/Daemon.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace RondureTest;

namespace {

// The default pause of the marking line, which the first benchmark waits out.
constexpr int pauseMs = 100;

// A desktop of 20 windows and a daemon whose ring opens on the press of the
// right button: four launchers, the one straight up a sub menu of four
// more. Each launcher writes the real-time clock in nanoseconds to a file.
struct Desktop {
    explicit Desktop(const std::string &extra = "", bool compositor = false)
        : server(XServerOptions{true, compositor}), clients(server.name()) {
        const std::string icons = dir.path() + "/icons/";
        mkdir(icons.c_str(), 0755);
        auto launcher = [&](const std::string &name, uint32_t rgb) {
            writeIcon(icons + name + ".png", 48, 0xff000000u | rgb);
            return "icon " + name + " \"date +%s%N > " + dir.file("stamp") + "\"\n";
        };
        std::string menu = "menu\n" + launcher("right", 0xc02020) + launcher("down", 0x20c020) +
                           launcher("left", 0x2020c0) + "menu sub\n";
        for (int i = 0; i < 4; ++i)
            menu += launcher("sub" + std::to_string(i), 0x204060u * unsigned(i + 1));
        menu += "end\nend\n";
        if (!clients.grow(20))
            throw std::runtime_error("the window manager did not list every window");
        daemon = std::make_unique<Daemon>(
            server, dir,
            "path " + icons + "\ntrigger button-down 3\nbutton 1 Launch\nkey Escape Disappear\n" +
                extra + menu);
        waitFor([&] { return daemon->settled(); }, 10.0, 200);
        Scenario::restsFor(daemon->pid(), 0.3);
    }
    ~Desktop() { daemon->stop(); }

    Display *display() const { return server.display(); }
    // Pressed at (x, y), the ring shown and its opening over.
    bool press(int x, int y) {
        movePointer(display(), x, y);
        pressButton(display(), 3);
        return daemon->waitOpened() && Scenario::restsFor(daemon->pid(), 0.05);
    }
    void close() {
        typeKey(display(), "Escape");
        daemon->waitClosed();
    }
    // The launcher's time stamp, as the real-time clock in nanoseconds;
    // -1 when none came.
    long long stamp() {
        std::string text;
        waitFor([&] {
            text = readFile(dir.file("stamp"));
            return text.size() > 1 && text.back() == '\n';
        }, 5.0, 100);
        removeTree(dir.file("stamp"));
        return text.empty() ? -1 : std::stoll(text);
    }

    XServer server;
    TempDir dir;
    Scenario::ClientWindows clients;
    std::unique_ptr<Daemon> daemon;
};

long long realNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The menu window seen from a connection of its own: moves and damage.
class Watch {
public:
    Watch(const std::string &displayName, Window menu_)
        : display(XOpenDisplay(displayName.c_str())), menu(menu_) {
        int error = 0, major = 1, minor = 1;
        XDamageQueryExtension(display, &damageEvent, &error);
        XDamageQueryVersion(display, &major, &minor);
        // Every drawing reports, so that the frames before the move do not
        // hide the one after it.
        damage = XDamageCreate(display, menu, XDamageReportRawRectangles);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    ~Watch() {
        XDamageDestroy(display, damage);
        XCloseDisplay(display);
    }
    // Forgets what came so far.
    void reset() { XSync(display, True); }
    // When the window moved and then took its first damage.
    bool movedAndDrawn(Scenario::Clock::time_point &drawn) {
        bool moved = false;
        const auto deadline = Scenario::Clock::now() + std::chrono::seconds(5);
        while (Scenario::Clock::now() < deadline) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == ConfigureNotify && event.xconfigure.window == menu)
                    moved = true;
                else if (moved && event.type == damageEvent + XDamageNotify &&
                         reinterpret_cast<XDamageNotifyEvent &>(event).drawable == menu) {
                    drawn = Scenario::Clock::now();
                    return true;
                }
            }
            pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
            poll(&descriptor, 1, 100);
        }
        return false;
    }

private:
    Display *display;
    Window menu;
    int damageEvent = 0;
    Damage damage = 0;
};

// Up onto the sub menu, then a commit: argument 0 rests there, and the time
// counts from the end of the pause (which the daemon's timer can only
// overshoot, and which starts once the motion reached it); argument 1 turns
// right, and the time counts from the turning motion; 2 turns as well, in
// compositing mode, where a moved ring reads nothing back. Each to the sub
// ring's first frame at the pointer. Alternating with it, the floor client
// maps and fills a window of the ring's size there.
void BM_CommitToSubRing(benchmark::State &state) {
    const bool turn = state.range(0) != 0;
    const bool compositing = state.range(0) == 2;
    // A turn's run has no pause that could come first.
    Desktop desktop(std::string(turn ? "marking 15 150 20 10 60000\n" : "") +
                        (compositing ? "compositing 1\n" : ""),
                    compositing);
    state.SetLabel(compositing ? "a turn, compositing" : turn ? "a turn" : "a pause");
    Watch watch(desktop.server.name(), desktop.daemon->menuWindow());
    const int atX = turn ? 600 : 500, atY = 380;
    Scenario::BareWindow floor(desktop.server.name(), atX - 128, atY - 128, 256, 256);
    std::vector<double> subRing, floorFrame, floorAfterPause;
    for (auto _ : state) {
        if (!desktop.press(500, 580)) {
            state.SkipWithError("the ring did not open");
            break;
        }
        if (turn) {
            for (int y = 570; y >= 380; y -= 10)
                movePointer(desktop.display(), 500, y);
            // The frames of the motions so far are out before the turn.
            Scenario::restsFor(desktop.daemon->pid(), 0.02);
        }
        watch.reset();
        movePointer(desktop.display(), atX, atY);
        const auto start =
            Scenario::Clock::now() + std::chrono::milliseconds(turn ? 0 : pauseMs);
        Scenario::Clock::time_point drawn;
        if (!watch.movedAndDrawn(drawn)) {
            state.SkipWithError("no sub ring");
            break;
        }
        const double seconds = std::chrono::duration<double>(drawn - start).count();
        subRing.push_back(seconds);
        state.SetIterationTime(seconds);
        releaseButton(desktop.display(), 3);
        desktop.close();
        double map = 0, frame = 0, afterPause = 0;
        if (!floor.open(map, frame) || (!turn && !floor.openAfter(pauseMs, map, afterPause))) {
            state.SkipWithError("no frame of the floor client");
            break;
        }
        floorFrame.push_back(frame);
        floorAfterPause.push_back(afterPause);
    }
    const double ring = Scenario::median(subRing), bare = Scenario::median(floorFrame);
    state.counters["median_sub_ring_us"] = ring * 1e6;
    state.counters["median_floor_us"] = bare * 1e6;
    state.counters["ratio"] = bare > 0 ? ring / bare : 0;
    if (!turn) {
        // The floor client woken by a timer of the pause's length, as the
        // daemon is: what a pause costs any client before it draws.
        const double woken = Scenario::median(floorAfterPause);
        state.counters["median_floor_after_pause_us"] = woken * 1e6;
        state.counters["ratio_after_pause"] = woken > 0 ? ring / woken : 0;
    }
}

// From the release to the launcher's command running: a stroke of 60
// pixels toward the item on the right let go, and alternating with it a
// click on the same item of a ring left open.
void BM_ReleaseToLaunch(benchmark::State &state) {
    Desktop desktop;
    std::vector<double> stroke, click;
    for (auto _ : state) {
        if (!desktop.press(500, 400)) {
            state.SkipWithError("the ring did not open");
            break;
        }
        for (int x = 510; x <= 560; x += 10)
            movePointer(desktop.display(), x, 400);
        long long released = realNanoseconds();
        releaseButton(desktop.display(), 3);
        long long ran = desktop.stamp();
        desktop.daemon->waitClosed();
        if (ran < 0) {
            state.SkipWithError("the stroke launched nothing");
            break;
        }
        stroke.push_back(double(ran - released) / 1e9);
        state.SetIterationTime(double(ran - released) / 1e9);

        // Let go where pressed, the ring stays; then a click on the item.
        if (!desktop.press(500, 400)) {
            state.SkipWithError("the ring did not open");
            break;
        }
        releaseButton(desktop.display(), 3);
        movePointer(desktop.display(), 580, 400);
        Scenario::restsFor(desktop.daemon->pid(), 0.05);
        pressButton(desktop.display(), 1);
        released = realNanoseconds();
        releaseButton(desktop.display(), 1);
        ran = desktop.stamp();
        desktop.daemon->waitClosed();
        if (ran < 0) {
            state.SkipWithError("the click launched nothing");
            break;
        }
        click.push_back(double(ran - released) / 1e9);
    }
    const double byStroke = Scenario::median(stroke), byClick = Scenario::median(click);
    state.counters["median_stroke_us"] = byStroke * 1e6;
    state.counters["median_click_us"] = byClick * 1e6;
    state.counters["difference_us"] = (byStroke - byClick) * 1e6;
}

// A held button with the pointer at rest, the ring shown and its opening
// over, the stroke short of a pause: the daemon's system calls over two
// seconds (strace -c). With a display delay of 300 ms, from the press on:
// the one timer that shows the ring, and its drawing.
void BM_HeldButtonAtRest(benchmark::State &state) {
    const bool delayed = state.range(0) != 0;
    Desktop desktop(delayed ? "marking-delay 300\n" : "");
    state.SetLabel(delayed ? "marking-delay 300, from the press" : "ring shown, at rest");
    const std::string report = desktop.dir.path() + "/../strace-marking-" +
                               std::to_string(getpid()) + (delayed ? "-delay" : "") + ".txt";
    for (auto _ : state) {
        movePointer(desktop.display(), 500, 400);
        long calls = 0;
        if (delayed) {
            pressButton(desktop.display(), 3);
            calls = desktop.daemon->systemCallsDuring(2.0, report);
        } else {
            if (!desktop.press(500, 400)) {
                state.SkipWithError("the ring did not open");
                break;
            }
            movePointer(desktop.display(), 560, 400);
            Scenario::restsFor(desktop.daemon->pid(), 0.3);
            calls = desktop.daemon->systemCallsDuring(2.0, report);
        }
        if (calls < 0) {
            state.SkipWithError("strace cannot run");
            break;
        }
        state.counters["system_calls"] = double(calls);
        releaseButton(desktop.display(), 3);
        desktop.close();
    }
    // The calls by name, for whoever reads the run.
    std::cerr << "BM_HeldButtonAtRest (" << (delayed ? "delay" : "at rest") << "):\n"
              << readFile(report);
    remove(report.c_str());
}

// To the ring's first frame, alternating in one daemon: Super+Space opens
// the default menu, with strokes of held keys; Super+Tab a menu of as many
// items with "marking keys off", which neither takes the keyboard nor
// reads which keys are down.
void BM_KeyOpening(benchmark::State &state) {
    Desktop desktop("trigger key Mod4 space\ntrigger menu plain key Mod4 Tab\n"
                    "menu plain\nmarking keys off\nicon right true\nicon down true\n"
                    "icon left true\nicon sub0 true\nend\n");
    Scenario::Opening opening(desktop.server.name(), desktop.daemon->menuWindow());
    std::vector<double> strokes, plain;
    for (auto _ : state) {
        for (const char *key : {"space", "Tab"}) {
            pressKey(desktop.display(), "Super_L");
            double map = 0, frame = 0;
            if (!opening.press(key, 500, 400, map, frame)) {
                state.SkipWithError("no map or no frame");
                return;
            }
            releaseKey(desktop.display(), "Super_L");
            (key[0] == 's' ? strokes : plain).push_back(frame);
            desktop.close();
        }
        state.SetIterationTime(strokes.back());
    }
    state.counters["median_strokes_us"] = Scenario::median(strokes) * 1e6;
    state.counters["median_keys_off_us"] = Scenario::median(plain) * 1e6;
    state.counters["difference_us"] = (Scenario::median(strokes) - Scenario::median(plain)) * 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::RegisterBenchmark("BM_CommitToSubRing", BM_CommitToSubRing)
        ->Arg(0)
        ->Arg(1)
        ->Arg(2)
        ->UseManualTime()
        ->Iterations(60)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_KeyOpening", BM_KeyOpening)
        ->UseManualTime()
        ->Iterations(40)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ReleaseToLaunch", BM_ReleaseToLaunch)
        ->UseManualTime()
        ->Iterations(25)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_HeldButtonAtRest", BM_HeldButtonAtRest)
        ->Arg(0)
        ->Arg(1)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
