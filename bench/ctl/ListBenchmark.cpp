// Whole-process time of `rondurectl -l` against `wmctrl -l` over the same
// 500 windows that openbox manages on a private server.
#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../../tests/wm/WmHelpers.h"

// Fills a private server with windows before handing over to the benchmark library, so that set-up
// stays out of the timings. Each benchmark gives runList a command line and the prefix of its
// window lines; one listing is counted first, then whole spawns are timed with their output
// discarded. The command lines name no display, so the children depend on the environment passed
// to them, and the server in main must outlive the runs.
extern char **environ;

namespace {

constexpr int windowCount = 500;

// Runs a program with its output into `fd`; returns its exit status.
int runTo(const std::vector<std::string> &args, int fd) {
    // The pointers borrow from `args`, which outlives the spawn; the list must end in a null
    // pointer.
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    pid_t pid;
    // A raw wait status, so exit code 1 reads as 256: compare it with 0 only. A failed spawn
    // leaves -1, which counts as failure too.
    int status = -1;
    // posix_spawn does not search PATH, so the first argument must be a path.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// How many windows a program's list names, to be sure both do the full job.
int countListed(const std::vector<std::string> &args, const std::string &marker) {
    FILE *out = std::tmpfile();
    runTo(args, fileno(out));
    // The child wrote through a duplicate of this descriptor, which shares its offset, so reading
    // would otherwise start at the end.
    std::rewind(out);
    int count = 0;
    char line[4096];
    while (std::fgets(line, sizeof(line), out))
        if (std::string(line).rfind(marker, 0) == 0)
            ++count;
    std::fclose(out);
    return count;
}

void runList(benchmark::State &state, const std::vector<std::string> &args,
             const std::string &marker) {
    int listed = countListed(args, marker);
    if (listed != windowCount) {
        state.SkipWithError(("listed " + std::to_string(listed) + " windows").c_str());
        return;
    }
    int null = open("/dev/null", O_WRONLY);
    for (auto _ : state)
        if (runTo(args, null) != 0)
            state.SkipWithError("the program failed");
    close(null);
}

void BM_RondurectlList(benchmark::State &state) {
    runList(state, {RONDURECTL_BINARY, "-l"}, "Window 0x");
}

void BM_WmctrlList(benchmark::State &state) {
    runList(state, {"/usr/bin/wmctrl", "-l"}, "0x");
}

// The work happens in child processes, so wall time is what counts, not this process's CPU time.
BENCHMARK(BM_RondurectlList)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WmctrlList)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    WmTest::ManagedServer server;
    Display *d = server.display();
    for (int i = 0; i < windowCount; ++i) {
        // Forty to a row, 20 pixels apart: window 499 lands at x 380, y 240.
        Window w = XCreateSimpleWindow(d, server.root(), i % 40 * 20, i / 40 * 20, 16, 16, 0, 0, 0);
        std::string title = "window " + std::to_string(i);
        XStoreName(d, w, title.c_str());
        WmTest::setText(d, w, "_NET_WM_NAME", WmTest::atom(d, "UTF8_STRING"), title);
        XClassHint hint{const_cast<char *>("bench"), const_cast<char *>("Bench")};
        XSetClassHint(d, w, &hint);
        // A place of its own spares openbox its placement search, which
        // grows with the square of the window count.
        XSizeHints size{};
        size.flags = USPosition | USSize;
        size.x = i % 40 * 20;
        size.y = i / 40 * 20;
        size.width = size.height = 16;
        // Set before mapping, since the window manager places a window when it is mapped.
        XSetWMNormalHints(d, w, &size);
        XMapWindow(d, w);
    }
    XSync(d, False);
    if (!RondureTest::waitFor([&] { return RondureTest::clientList(d).size() == windowCount; },
                              120.0, 50000)) {
        std::fprintf(stderr, "openbox manages %zu of %d windows\n",
                     RondureTest::clientList(d).size(), windowCount);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
