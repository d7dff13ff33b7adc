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

class RendererRun;
struct RendererJob;

// One picture asked for.
struct SvgRequest {
    std::string path;
    int size;
};

// The SVG library never enters this process: it brings more memory than the
// whole daemon otherwise uses, and a crash or a hang in it must not take the
// daemon down. A picture is looked for in memory, then in the disk cache,
// and only then drawn by running the renderer program (rondure-svg) with
// the bounds RendererRun sets: its own process group, no descriptors of
// ours, limits, and a deadline for each picture. Starting the renderer
// costs far more than drawing one icon, so renderAll draws all that are
// missing in one run (the renderer draws a few at a time in threads of its
// own); when a file makes it fail, the pictures before stand, that file
// fails, and the rest get a run of their own.
//
// Pictures can also be drawn ahead, in the background, by an event loop
// that waits on backgroundDescriptor() among its other descriptors: then
// nobody waits for the renderer's start. A lookup that needs a picture of
// a run in flight waits for that run instead of starting another.
class SvgRenderer {
public:
    // One side of a picture, in pixels.
    static constexpr int maximumSize = 1024;
    static constexpr double defaultTimeout = 2.0;
    // The renderer's address space, and its processor time per picture. A
    // run of 64 large icons at the largest size takes about 220 MiB, four
    // filter-heavy ones drawn side by side about 280 MiB; runs at the sizes a
    // ring draws take less than half of that.
    static constexpr long memoryLimit = 512L << 20;
    static constexpr long processorSeconds = 2;
    // Pictures drawn in one run at most.
    static constexpr std::size_t batchSize = 64;
    // Pictures waiting to be drawn ahead at most; more are drawn when asked for.
    static constexpr std::size_t queueLimit = 4096;
    // Requests to draw ahead that come together wait for each other this
    // long at most, counted from the first.
    static constexpr double gatherLimit = 0.25;

    // The renderer findProgram() finds, the cache in PixelCache::defaultDirectory().
    SvgRenderer();
    // `program` is the renderer to run; `cacheDirectory` "" keeps nothing on disk.
    SvgRenderer(const std::string &program, const std::string &cacheDirectory);
    // Stores what was deferred; a run in the background is killed.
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
    // The picture as far as it is known without running the renderer: in
    // memory, on disk or drawn by the background run settled last. Null
    // when it is not, with `failed` true when it cannot be drawn, nor drawn
    // in the background (the reason named once on standard error, as render
    // does).
    std::shared_ptr<const ArgbSurface> known(const SvgRequest &request, bool &failed);

    // Draws in the background, by one run, the pictures asked for that are
    // neither in memory, on disk, known to fail nor asked for already. The
    // run starts once no request came for `delay` seconds (gatherLimit after
    // the first at most), at once for 0; one run at a time: what comes
    // meanwhile waits for the next. Nothing happens without a loop that
    // waits on backgroundDescriptor().
    void drawLater(const std::vector<SvgRequest> &requests, double delay = 0);
    // Readable when the background has work: made at the first call and
    // kept; -1 when it cannot be made, and nothing is drawn ahead then.
    // While nothing is to be drawn it is never readable, and no timer runs.
    int backgroundDescriptor();
    // For the loop when that is readable; never blocks. Reads what the run
    // wrote, ends a run that is over or late and keeps its pictures (in
    // memory and on disk), and starts the next run when it is due.
    void serviceBackground();
    // Whether a run is in flight or pictures wait for one.
    bool drawingLater() const { return background != nullptr || !queued.empty(); }
    // Counts the background runs that ended and were settled.
    unsigned long settledRuns() const { return settled; }

    // The time the renderer may take for each picture.
    void setTimeout(double seconds) { timeout = seconds; }
    // Writing the disk cache costs a first opening about as much as drawing a
    // few icons: with this on, drawn pictures wait until storeDeferred (or
    // destruction) to be written, and are kept in memory until then. What
    // the background drew is written once its run is settled in the loop.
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
    using Key = std::pair<std::string, int>;
    struct Entry {
        Key key;
        SourceFile source;
        std::shared_ptr<const ArgbSurface> picture;
    };
    enum class Outcome { kept, failed, undecided };

    // Memory, the failures known and the disk; null when the renderer must run.
    std::shared_ptr<const ArgbSurface> findKnown(const SvgRequest &request, const SourceFile &source, bool &failed);
    std::shared_ptr<const ArgbSurface> remember(const Key &key, const SourceFile &source,
                                                std::unique_ptr<ArgbSurface> picture);
    void trimMemory();
    // Runs the renderer once for the jobs and decides at least the first of
    // them; "" or why it could not run at all.
    std::string draw(const std::vector<RendererJob *> &jobs);
    // Keeps what a run made of the job.
    Outcome settle(RendererJob &job, std::shared_ptr<const ArgbSurface> &result);
    // False, with one warning, when the program cannot be run.
    bool runnable();
    void warn(const std::string &path, const std::string &problem);

    // The background run: started from the queue, settled once it ended
    // (what it left undecided goes first in the next), and the timer set
    // for what comes next: the run's deadline, the queue's start, or nothing.
    void startBackground();
    // `results`, when given, gets the pictures drawn.
    void settleBackground(std::map<Key, std::shared_ptr<const ArgbSurface>> *results = nullptr);
    void scheduleNext();
    void armTimer(double at);
    bool flying(const Key &key) const;

    std::string program;
    PixelCache disk;
    double timeout = defaultTimeout;
    std::size_t memoryBudget = 8u << 20;
    std::size_t memoryUsed = 0;
    std::list<Entry> recent;  // most recently used first
    std::map<Key, std::list<Entry>::iterator> entries;
    std::map<Key, SourceFile> failures;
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

    std::vector<SvgRequest> queue;  // in the order asked for
    std::set<Key> queued;           // what of it is still wanted
    double firstQueued = 0, startAt = 0;
    std::vector<std::unique_ptr<RendererJob>> jobsInFlight;
    std::unique_ptr<RendererRun> background;
    unsigned long settled = 0;
    // What the background run settled last drew, until the next one: the
    // memory may not hold it all, nor the disk.
    std::map<Key, Entry> lastDrawn;
    // An epoll set of the run's descriptors and the timer.
    int poller = -1, timer = -1;
    bool noBackground = false;
    double timerAt = 0;  // 0: disarmed
};

}  // namespace Rondure
