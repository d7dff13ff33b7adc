// SVG icons drawn by a short-lived renderer process, kept in memory and on disk.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "icons/PixelCache.h"
#include "imaging/ArgbSurface.h"

namespace Rondure {

// One picture asked for.
struct SvgRequest {
    std::string path;
    int size;
};

// The SVG library never enters this process: it brings more memory than the
// whole daemon otherwise uses, and a crash or a hang in it must not take the
// daemon down. A picture is looked for in memory, then in the disk cache,
// and only then drawn by running the renderer program (rondure-svg), which
// gets its own process group, /dev/null as input, no other descriptors,
// limits on memory and processor time, and a deadline for each picture
// after which its group is killed; its output must be exactly the pictures
// asked for. Starting the renderer costs far more than drawing one icon,
// so renderAll draws all that are missing in one run (the renderer draws a
// few at a time in threads of its own); when a file makes it fail, the
// pictures before stand, that file fails, and the rest get a run of their
// own.
//
// The wait for the renderer cannot race the daemon's SIGCHLD handler, which
// reaps with waitpid(-1): SIGCHLD is blocked in the calling thread from
// before the fork until this code has reaped its child, so the handler
// cannot run in between; it runs once afterwards for any other child that
// ended meanwhile. This holds because the daemon is single-threaded: a
// thread added later must block SIGCHLD too. While blocked, the child's end
// is seen through a pidfd (waitid without reaping where there is none).
class SvgRenderer {
public:
    // One side of a picture, in pixels.
    static constexpr int maximumSize = 1024;
    static constexpr double defaultTimeout = 2.0;
    // The renderer's address space, and its processor time per picture.
    static constexpr long memoryLimit = 512L << 20;
    static constexpr long processorSeconds = 2;
    // Pictures drawn in one run at most.
    static constexpr std::size_t batchSize = 64;

    // The renderer findProgram() finds, the cache in PixelCache::defaultDirectory().
    SvgRenderer();
    // `program` is the renderer to run; `cacheDirectory` "" keeps nothing on disk.
    SvgRenderer(const std::string &program, const std::string &cacheDirectory);
    // Stores what was deferred.
    virtual ~SvgRenderer();
    SvgRenderer(const SvgRenderer &) = delete;
    SvgRenderer &operator=(const SvgRenderer &) = delete;

    // The file drawn into a `size` x `size` square (aspect kept, centred),
    // or null when it cannot be: then a warning naming the file goes to
    // standard error, once per file, and the same file in the same state is
    // not tried again at that size. One stat when the picture is in memory.
    std::shared_ptr<const ArgbSurface> render(const std::string &path, int size);
    // The same for several, in the order asked for, with as few runs as can be.
    std::vector<std::shared_ptr<const ArgbSurface>> renderAll(const std::vector<SvgRequest> &requests);

    // The time the renderer may take for each picture.
    void setTimeout(double seconds) { timeout = seconds; }
    // Writing the disk cache costs a first opening about as much as drawing a
    // few icons: with this on, drawn pictures wait until storeDeferred (or
    // destruction) to be written, and are kept in memory until then.
    void setDeferredStores(bool on) { deferStores = on; }
    void storeDeferred();
    // Pictures kept in memory, least recently used dropped first; 0 keeps none.
    void setMemoryBudget(std::size_t bytes);
    // Renderer processes started so far.
    unsigned long getRuns() const { return runs; }
    const PixelCache &getDiskCache() const { return disk; }

    // The renderer beside `executable` (the build tree), else where an
    // installation relative to it puts it, else the installed path compiled
    // in. `executable` "" is this process's own program.
    static std::string findProgram(const std::string &executable = "");

private:
    struct Entry {
        std::pair<std::string, int> key;
        SourceFile source;
        std::shared_ptr<const ArgbSurface> picture;
    };

    // A picture the renderer is to draw, and what came of it.
    struct Job {
        std::string path;
        int size;
        SourceFile source;
        std::unique_ptr<ArgbSurface> picture;        // as drawn
        std::shared_ptr<const ArgbSurface> result;  // as handed out
        std::string problem;                         // "" while not decided
    };

    // Memory, the failures known and the disk; null when the renderer must run.
    std::shared_ptr<const ArgbSurface> findKnown(const SvgRequest &request, const SourceFile &source, bool &failed);
    std::shared_ptr<const ArgbSurface> remember(const std::pair<std::string, int> &key, const SourceFile &source,
                                                std::unique_ptr<ArgbSurface> picture);
    void trimMemory();
    // Runs the renderer once for the jobs and decides at least the first of
    // them; "" or why it could not run at all.
    std::string draw(const std::vector<Job *> &jobs);
    void warn(const std::string &path, const std::string &problem);

    std::string program;
    PixelCache disk;
    double timeout = defaultTimeout;
    std::size_t memoryBudget = 8u << 20;
    std::size_t memoryUsed = 0;
    std::list<Entry> recent;  // most recently used first
    std::map<std::pair<std::string, int>, std::list<Entry>::iterator> entries;
    std::map<std::pair<std::string, int>, SourceFile> failures;
    std::set<std::string> warned;
    struct Unsaved {
        SourceFile source;
        int size;
        std::shared_ptr<const ArgbSurface> picture;
    };
    bool deferStores = false;
    std::vector<Unsaved> unsaved;
    unsigned long runs = 0;
    bool programWarned = false;
};

}  // namespace Rondure
