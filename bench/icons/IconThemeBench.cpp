// Icon theme and desktop entry costs on this machine's own Papirus and hicolor:
// the first lookup (from the caches, and from listings of a copy without a
// cache), later lookups, and revalidation when nothing changed, with the
// stat calls it makes.
#include <benchmark/benchmark.h>

#include "icons/DesktopEntries.h"
#include "base/FileScan.h"
#include "icons/IconMap.h"
#include "icons/IconSources.h"
#include "icons/IconTheme.h"

#include "TempDir.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Rondure;

namespace {

// Names a desktop asks for: programs Papirus has, one hicolor has, and one
// nobody has (the whole walk and the fallback directories).
const std::vector<std::string> names = {
    "firefox", "org.xfce.mousepad", "utilities-terminal", "xterm", "galculator",
    "thunar", "xclock", "accessories-calculator", "vim", "no-such-icon-anywhere"};
const int size = 96;

bool havePapirus(benchmark::State &state) {
    struct stat info;
    if (stat("/usr/share/icons/Papirus/index.theme", &info) == 0)
        return true;
    state.SkipWithError("Papirus is not installed");
    return false;
}

long residentKiB() {
    std::ifstream status("/proc/self/statm");
    long pages = 0, resident = 0;
    status >> pages >> resident;
    return resident * 4;
}

// Papirus without its cache: a theme directory of links to Papirus's
// directories, so that every one of them must be listed.
class UncachedPapirus {
public:
    UncachedPapirus() : base(dir.file("icons")) {
        std::string root = base + "/Papirus";
        mkdir(base.c_str(), 0755);
        mkdir(root.c_str(), 0755);
        DIR *papirus = opendir("/usr/share/icons/Papirus");
        while (const struct dirent *entry = papirus ? readdir(papirus) : nullptr) {
            std::string name = entry->d_name;
            if (name == "." || name == ".." || name == "icon-theme.cache")
                continue;
            symlink(("/usr/share/icons/Papirus/" + name).c_str(), (root + "/" + name).c_str());
        }
        if (papirus)
            closedir(papirus);
    }

    RondureTest::TempDir dir;
    std::string base;
};

// Construction and the first lookup: index.theme files read, Papirus and
// hicolor answered from their caches.
void BM_FirstLookupPapirus(benchmark::State &state) {
    if (!havePapirus(state))
        return;
    long grown = 0;
    for (auto _ : state) {
        long before = residentKiB();
        IconTheme theme("Papirus");
        benchmark::DoNotOptimize(theme.find("no-such-icon-anywhere", size));
        grown = std::max(grown, residentKiB() - before);
    }
    state.counters["resident_KiB"] = double(grown);
}

void BM_FirstLookupPapirusListed(benchmark::State &state) {
    if (!havePapirus(state))
        return;
    UncachedPapirus copy;
    long grown = 0;
    size_t listings = 0;
    for (auto _ : state) {
        long before = residentKiB();
        size_t listed = FileScan::listCount();
        IconTheme theme("Papirus", {copy.base});
        benchmark::DoNotOptimize(theme.find("no-such-icon-anywhere", size));
        grown = std::max(grown, residentKiB() - before);
        listings = FileScan::listCount() - listed;
    }
    state.counters["resident_KiB"] = double(grown);
    state.counters["listings"] = double(listings);
}

void BM_LookupPapirusListed(benchmark::State &state) {
    if (!havePapirus(state))
        return;
    UncachedPapirus copy;
    IconTheme theme("Papirus", {copy.base});
    for (const std::string &name : names)
        theme.find(name, size);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(theme.find(names[next], size));
        next = (next + 1) % names.size();
    }
}

void BM_LookupPapirus(benchmark::State &state) {
    if (!havePapirus(state))
        return;
    IconTheme theme("Papirus");
    for (const std::string &name : names)
        theme.find(name, size);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(theme.find(names[next], size));
        next = (next + 1) % names.size();
    }
}

void BM_LookupPapirusAbsent(benchmark::State &state) {
    if (!havePapirus(state))
        return;
    IconTheme theme("Papirus");
    theme.find("no-such-icon-anywhere", size);
    for (auto _ : state)
        benchmark::DoNotOptimize(theme.find("no-such-icon-anywhere", size));
}

// What each opening pays when nothing was installed.
void BM_RevalidatePapirus(benchmark::State &state) {
    if (!havePapirus(state))
        return;
    IconTheme theme("Papirus");
    theme.find("no-such-icon-anywhere", size);
    theme.revalidate();  // stamps taken within two seconds of a change are checked once more
    size_t before = FileScan::statCount();
    for (auto _ : state)
        if (theme.revalidate())
            state.SkipWithError("something changed on disk");
    state.counters["stats"] = double(FileScan::statCount() - before) / double(state.iterations());
    std::string chain;
    for (const std::string &name : theme.themeChain())
        chain += (chain.empty() ? "" : ",") + name;
    state.SetLabel(chain);
}

void BM_RevalidatePapirusDeep(benchmark::State &state) {
    if (!havePapirus(state))
        return;
    IconTheme theme("Papirus");
    theme.find("no-such-icon-anywhere", size);
    theme.revalidate(true);
    size_t before = FileScan::statCount();
    for (auto _ : state)
        theme.revalidate(true);
    state.counters["stats"] = double(FileScan::statCount() - before) / double(state.iterations());
}

void BM_RevalidateDesktopEntries(benchmark::State &state) {
    DesktopEntries entries;
    entries.findByWindow("XTerm", "xterm");
    entries.revalidate();
    size_t before = FileScan::statCount();
    for (auto _ : state)
        entries.revalidate();
    state.counters["stats"] = double(FileScan::statCount() - before) / double(state.iterations());
    state.counters["entries"] = double(entries.entries().size());
}

BENCHMARK(BM_FirstLookupPapirus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLookupPapirusListed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupPapirus)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_LookupPapirusListed)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_LookupPapirusAbsent)->Unit(benchmark::kNanosecond);
// What an opening costs to learn that nothing changed on disk, for the
// whole of an icon map on Papirus: the theme, the desktop entries and one
// icon directory; the stat calls per opening are the counter.
void BM_IconMapRevalidatePapirus(benchmark::State &state) {
    if (!havePapirus(state))
        return;
    IconMap map(std::make_shared<IconSources>(nullptr), size);
    map.iconTheme = "Papirus";
    map.addPath("/usr/share/pixmaps/");
    map.prepare();
    map.getLauncherIcon("utilities-terminal.desktop");
    map.revalidate();
    map.revalidate();
    size_t before = FileScan::statCount();
    for (auto _ : state)
        if (map.revalidate())
            state.SkipWithError("something changed on disk");
    state.counters["stats"] = double(FileScan::statCount() - before) / double(state.iterations());
}

BENCHMARK(BM_RevalidatePapirus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconMapRevalidatePapirus)->Unit(benchmark::kMicrosecond);
// Fixed counts, so that strace -c of two runs tells the calls of 1000.
BENCHMARK(BM_RevalidatePapirus)->Iterations(1);
BENCHMARK(BM_RevalidatePapirus)->Iterations(1001);
BENCHMARK(BM_RevalidatePapirusDeep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RevalidateDesktopEntries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
