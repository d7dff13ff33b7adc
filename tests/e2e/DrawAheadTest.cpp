// The real daemon draws the SVG icons of programs that start before anyone
// opens a menu: a renderer that notes its runs stands beside a copy of the
// daemon, and the screen shows what was drawn.
#include <gtest/gtest.h>

#include "Daemon.h"

#include "ClientWindow.h"
#include "IconFixture.h"
#include "Input.h"
#include "PngFixture.h"
#include "Wait.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace RondureTest;

namespace {

enum : uint32_t { red = 0xff0000, green = 0x00c000, blue = 0x0000ff, yellow = 0xffff00, cyan = 0x00ffff };

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        found.push_back(line);
    return found;
}

long statusField(pid_t pid, const std::string &name) {
    std::istringstream status(readProcessFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            return std::stol(line.substr(name.size() + 1));
    return -1;
}

// What a process sleeping with nothing to do never adds to: its wake-ups and
// its reads and writes.
std::string activity(pid_t pid) {
    std::string io = readProcessFile("/proc/" + std::to_string(pid) + "/io");
    std::string counted;
    std::istringstream in(io);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 5, "syscr") == 0 || line.compare(0, 5, "syscw") == 0)
            counted += line + " ";
    return counted + std::to_string(statusField(pid, "voluntary_ctxt_switches")) + " " +
           std::to_string(statusField(pid, "nonvoluntary_ctxt_switches"));
}

class DrawAhead : public ::testing::Test {
protected:
    DrawAhead() : server(XServerOptions{true}) {
        environment = {{"XDG_DATA_DIRS", dir.file("share")},
                       {"XDG_DATA_HOME", dir.file("home-share")},
                       {"XDG_CACHE_HOME", dir.file("cache")}};
        writeIndexTheme(dir.file("share/icons/Fixture"), "", {{"scalable/apps", 48, "Scalable", 8, 512}});
        for (const auto &icon : std::vector<std::pair<std::string, uint32_t>>{
                 {"alpha", red}, {"beta", green}, {"gamma", blue}, {"delta", yellow}, {"epsilon", cyan},
                 {"hang", cyan}, {"crash", cyan}})
            writeSvg(dir.file("share/icons/Fixture/scalable/apps/" + icon.first + ".svg"), icon.second);
        makeDirectories(dir.file("home-share"));
        makeDirectories(dir.file("icons"));
        writePng(dir.file("icons/plain.png"), 48, 48, 0xff808000);

        // The daemon finds its renderer beside itself: a copy of the daemon,
        // beside a renderer that notes each run, hangs or crashes on the
        // files named so, and else is the real one.
        makeDirectories(dir.file("bin"));
        daemonCopy = dir.file("bin/rondure");
        std::ifstream original(RONDURE_BINARY, std::ios::binary);
        std::ofstream copy(daemonCopy, std::ios::binary);
        copy << original.rdbuf();
        copy.close();
        chmod(daemonCopy.c_str(), 0755);
        const std::string renderer = dir.write(
            "bin/rondure-svg", "#!/bin/sh\necho \"$*\" >> " + log() + "\ncase \"$*\" in\n*hang.svg*) sleep 30 ;;\n"
                                   "*crash.svg*) kill -SEGV $$ ;;\nesac\nexec " RONDURE_SVG_BINARY " \"$@\"\n");
        chmod(renderer.c_str(), 0755);
    }
    ~DrawAhead() override {
        if (daemon)
            expectHealthyStop(*daemon, Stderr::unchecked);
    }

    std::string log() const { return dir.file("runs"); }
    std::vector<std::string> runs() const { return lines(readFile(log())); }

    // The default menu of `items`.
    void start(const std::string &items = "*\n") {
        daemon = std::make_unique<Daemon>(server, dir,
                                          "icon-theme Fixture\npath " + dir.file("icons") +
                                              "\nkey Escape Disappear\nmenu\n" + items +
                                              "end\nmenu plain\nicon plain true\nend\n",
                                          environment, daemonCopy);
        ASSERT_TRUE(waitFor([&] { return daemon->settled(); }));
    }
    std::unique_ptr<ClientWindow> client(const std::string &instance, bool waitManaged = true) {
        ClientOptions options;
        options.instance = instance;
        options.className = "Program";
        options.title = instance;
        options.x = 600;
        options.y = 600;
        options.waitManaged = waitManaged;
        return std::make_unique<ClientWindow>(options);
    }
    // Opens a menu with the pointer in the middle of the screen; the ring once it rests.
    Snapshot open(const std::string &menu = "") {
        movePointer(server.display(), 512, 384);
        if (daemon->show(menu) != 0 || !daemon->waitOpened())
            throw std::runtime_error("the menu did not open: " + daemon->err());
        Snapshot ring = steadyRing(server.display(), *daemon);
        screenshotForReview(server, "-" + std::to_string(++openings));
        return ring;
    }
    void close() {
        typeKey(server.display(), "Escape");
        if (!daemon->waitClosed())
            throw std::runtime_error("the menu did not close");
    }
    std::string svgFile(const std::string &name) const {
        return dir.file("share/icons/Fixture/scalable/apps/" + name + ".svg");
    }

    XServer server;
    TempDir dir;
    std::map<std::string, std::string> environment;
    std::string daemonCopy;
    std::unique_ptr<Daemon> daemon;
    int openings = 0;
};

}  // namespace

// A program that starts is drawn at once, a burst of them in one run, and
// the openings after find every picture without a renderer; in between the
// daemon sleeps without a single system call.
TEST_F(DrawAhead, ProgramsThatStartAreDrawnBeforeAnyOpening) {
    start();
    EXPECT_EQ(runs().size(), 0u) << "nothing to draw at the start";

    auto alpha = client("alpha");
    ASSERT_TRUE(waitFor([&] { return runs().size() == 1 && daemon->settled(); }));
    EXPECT_NE(runs()[0].find(svgFile("alpha")), std::string::npos) << runs()[0];
    Snapshot ring = open();
    EXPECT_GT(ring.count(red), 40);
    close();
    EXPECT_EQ(runs().size(), 1u) << "the opening drew nothing itself";

    // Mapped together, managed one after another by the window manager.
    std::vector<std::unique_ptr<ClientWindow>> burst;
    for (const char *name : {"beta", "gamma", "delta", "epsilon"})
        burst.push_back(client(name, false));
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(burst.begin(), burst.end(),
                           [&](const auto &c) { return isManaged(server.display(), c->id()); });
    }));
    ASSERT_TRUE(waitFor([&] { return runs().size() >= 2 && daemon->settled(); }));
    ASSERT_EQ(runs().size(), 2u) << "the burst took more than one run";
    for (const char *name : {"beta", "gamma", "delta", "epsilon"})
        EXPECT_NE(runs()[1].find(svgFile(name)), std::string::npos) << name << ": " << runs()[1];

    // The window manager may still be settling the new windows, which the
    // daemon hears of; a timer or a poll would spoil every second.
    bool quiet = false;
    for (int second = 0; second < 3 && !quiet; ++second) {
        const std::string before = activity(daemon->pid());
        usleep(1000000);
        quiet = activity(daemon->pid()) == before;
    }
    EXPECT_TRUE(quiet) << "the daemon kept doing something while nothing happened";

    ring = open();
    for (uint32_t drawn : {red, green, blue, yellow, cyan})
        EXPECT_GT(ring.count(drawn), 40) << std::hex << drawn;
    close();
    EXPECT_EQ(runs().size(), 2u);
    EXPECT_EQ(daemon->err(), "");
}

// An SVG file that takes as long to draw as the test likes: the picture it
// shows in a corner is read from a FIFO. An opening while it is drawn shows
// its ring at once, the missing icon in the file's place, before the
// renderer's deadline; the open ring shows the picture once the run ends,
// and no other run starts.
TEST_F(DrawAhead, AnOpeningDuringASlowRunShowsAtOnceAndThePictureWhenItEnds) {
    const uint32_t orange = 0xff8000;
    const std::string fifo = dir.file("share/icons/Fixture/scalable/apps/parts/slow.png");
    makeDirectories(dir.file("share/icons/Fixture/scalable/apps/parts"));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    writeFile(svgFile("slow"), "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                               "width='48' height='48'><rect width='48' height='48' fill='#ff8000'/>"
                               "<image xlink:href='parts/slow.png' width='4' height='4'/></svg>\n");
    writePng(dir.file("corner.png"), 4, 4, 0xff0000ff);
    start("icon plain true\n*\n");
    auto slow = client("slow");
    ASSERT_TRUE(waitFor([&] { return runs().size() == 1; }));
    const auto runStarted = std::chrono::steady_clock::now();

    Snapshot ring = open();
    EXPECT_GT(ring.count(0x808000), 40) << "no ring while the renderer draws";
    EXPECT_EQ(ring.count(orange), 0);

    // The drawing takes over a second, within the renderer's deadline of 2 s.
    std::this_thread::sleep_until(runStarted + std::chrono::milliseconds(1100));
    EXPECT_EQ(childrenOf(daemon->pid()).size(), 1u) << "the renderer's run has ended";
    int writer = -1;
    ASSERT_TRUE(waitFor([&] { return (writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
    const std::string corner = readFile(dir.file("corner.png"));
    ASSERT_EQ(write(writer, corner.data(), corner.size()), ssize_t(corner.size()));
    ::close(writer);
    Snapshot drawn = steadyRing(server.display(), *daemon, [&](const Snapshot &s) { return s.count(orange) > 40; });
    screenshotForReview(server, "-drawn");
    EXPECT_GT(drawn.count(orange), 40);
    EXPECT_GT(drawn.count(0x808000), 40);
    close();
    EXPECT_TRUE(waitFor([&] { return daemon->settled(); }));
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(daemon->err(), "");
}

// A run that hangs holds up neither the loop nor an opening that needs
// none of its pictures; it ends at its deadline, like one that crashes, with
// one warning and no zombie, and the program's window shows the next route
// without another run.
TEST_F(DrawAhead, ARunThatHangsOrCrashesHoldsNothingUpAndLeavesNoZombie) {
    start();
    const struct {
        const char *name;
        std::string reason;
    } cases[] = {{"hang", "the renderer took longer than 2 s"}, {"crash", "the renderer was ended by signal 11"}};
    size_t warnings = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = runs().size();
        auto program = client(c.name);
        ASSERT_TRUE(waitFor([&] { return runs().size() == before + 1; }));
        if (std::string(c.name) == "hang") {
            // The daemon waits for what comes, in its loop.
            EXPECT_TRUE(waitFor([&] { return daemon->idle(); }));
            ASSERT_EQ(childrenOf(daemon->pid()).size(), 1u);
            // Every opening looks at every window; without this one, none
            // needs the picture that is being drawn.
            const Window id = program->id();
            program.reset();
            ASSERT_TRUE(waitFor([&] { return !isManaged(server.display(), id); }));
            Snapshot plain = open("plain");
            EXPECT_EQ(childrenOf(daemon->pid()).size(), 1u) << "the run ended before the menu was open";
            EXPECT_GT(plain.count(0x808000), 40);
            close();
        }
        ASSERT_TRUE(waitFor([&] { return daemon->settled(); }, 10.0));
        EXPECT_TRUE(childrenOf(daemon->pid()).empty());
        const std::vector<std::string> said = lines(daemon->err());
        ASSERT_EQ(said.size(), ++warnings) << daemon->err();
        EXPECT_EQ(said.back().rfind("skipping SVG icon \"" + svgFile(c.name) + "\": " + c.reason, 0), 0u)
            << said.back();

        if (!program)
            program = client(c.name);
        Snapshot ring = open();
        EXPECT_EQ(ring.count(cyan), 0) << "the file that failed was drawn";
        close();
        EXPECT_TRUE(daemon->settled());
        EXPECT_EQ(runs().size(), before + 1) << "the file was tried again";
        EXPECT_EQ(lines(daemon->err()).size(), warnings);
    }
}
