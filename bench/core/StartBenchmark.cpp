// How long a start keeps its caller: a fresh start of the example until the
// starting process ends (the daemon has read the file, opened the display,
// bound its socket and made its window), and a second start handed over.
#include <benchmark/benchmark.h>

#include "Median.h"

#include "ChildProcess.h"
#include "Input.h"
#include "TempDir.h"
#include "Wait.h"
#include "XServer.h"

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <vector>

using namespace RondureTest;
using Bench::median;
using Clock = std::chrono::steady_clock;

namespace {

std::string example() { return readFile(RONDURE_SOURCE_DIR "/examples/rondurerc"); }

// The seconds one command keeps its caller, with its exit status.
double timed(const std::vector<std::string> &args, const std::map<std::string, std::string> &environment,
             int &status) {
    auto start = Clock::now();
    ChildProcess process(args, environment);
    status = process.wait();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void stopAll(const std::string &rc) {
    for (pid_t pid : findChildren({RONDURE_BINARY, rc})) {
        kill(pid, SIGTERM);
        waitForExit(pid, 5.0);
    }
}

void BM_FreshStart(benchmark::State &state) {
    XServer server;
    TempDir dir;
    const std::string rc = dir.write("rondurerc", example());
    const std::map<std::string, std::string> environment{{"HOME", dir.path()}};
    std::vector<double> seconds;
    for (auto _ : state) {
        int status;
        seconds.push_back(timed({RONDURE_BINARY, "-r", rc}, environment, status));
        state.SetIterationTime(seconds.back());
        state.PauseTiming();
        const bool started = status == 0 && waitFor([&] { return findChildren({RONDURE_BINARY, rc}).size() == 1; });
        stopAll(rc);
        state.ResumeTiming();
        if (!started) {
            state.SkipWithError("no daemon came up");
            break;
        }
    }
    state.counters["median_us"] = benchmark::Counter(median(seconds) * 1e6);
}

// The request answered, then the ring it opens closed again untimed.
void BM_SecondStart(benchmark::State &state) {
    XServer server;
    TempDir dir;
    const std::string rc = dir.write("rondurerc", example());
    const std::map<std::string, std::string> environment{{"HOME", dir.path()}};
    int status;
    timed({RONDURE_BINARY, "-r", rc}, environment, status);
    std::vector<pid_t> daemon;
    if (status != 0 || !waitFor([&] { return (daemon = findChildren({RONDURE_BINARY, rc})).size() == 1; })) {
        state.SkipWithError("no daemon came up");
        return;
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        seconds.push_back(timed({RONDURE_BINARY, "-r", rc, "-m", "windows"}, environment, status));
        state.SetIterationTime(seconds.back());
        state.PauseTiming();
        typeKey(server.display(), "Escape");
        const bool back = status == 0 && waitFor([&] { return sleepsWithoutTimeout(daemon[0]); });
        state.ResumeTiming();
        if (!back) {
            state.SkipWithError("the second start failed");
            break;
        }
    }
    state.counters["median_us"] = benchmark::Counter(median(seconds) * 1e6);
    stopAll(rc);
}

}  // namespace

BENCHMARK(BM_FreshStart)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondStart)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
