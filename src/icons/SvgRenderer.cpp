// Running the SVG renderer as a bounded child process, and the caches in front of it.
#include "icons/SvgRenderer.h"

#include "icons/RendererRun.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

#ifndef RONDURE_SVG_INSTALLED
// The last resort of findProgram(); a build may define its own path.
#define RONDURE_SVG_INSTALLED "/usr/local/libexec/rondure/rondure-svg"
#endif
#ifndef RONDURE_SVG_RELATIVE
// Taken from the directory of the running executable: from /usr/bin it leads to
// /usr/libexec/rondure/rondure-svg.
#define RONDURE_SVG_RELATIVE "../libexec/rondure/rondure-svg"
#endif

namespace Rondure {

SvgRenderer::SvgRenderer() : SvgRenderer(findProgram(), PixelCache::defaultDirectory()) {}

SvgRenderer::SvgRenderer(const std::string &program_, const std::string &cacheDirectory)
    : program(program_), disk(cacheDirectory) {}

SvgRenderer::~SvgRenderer() {
    // A run still going is killed; its pictures are not waited for.
    background.reset();
    if (poller >= 0)
        close(poller);
    if (timer >= 0)
        close(timer);
    // Pictures drawn while deferStores was set may not be on disk yet; without this they would
    // have to be drawn again in the next process.
    storeDeferred();
}

// Each Unsaved shares ownership of its picture, so it can still be written after trimMemory()
// dropped it from memory. A store that fails is not repeated; it costs a later redraw.
void SvgRenderer::storeDeferred() {
    for (const Unsaved &picture : unsaved)
        disk.store(picture.source, picture.size, *picture.picture);
    unsaved.clear();
}

// A smaller budget drops the least recently used pictures at once. Those already handed out live
// on through their shared pointers.
void SvgRenderer::setMemoryBudget(std::size_t bytes) {
    memoryBudget = bytes;
    trimMemory();
}

// renderAll() answers with one place for each request, so the first element exists, null when
// there is no picture.
std::shared_ptr<const ArgbSurface> SvgRenderer::render(const std::string &path, int size) {
    return renderAll({SvgRequest{path, size}})[0];
}

// Looks in memory, then among the recorded failures, then on disk, and accepts an answer only if
// it belongs to the present state of the source. Null with `failed` false means the picture has to
// be drawn; with `failed` true, drawing this same file has already gone wrong.
std::shared_ptr<const ArgbSurface> SvgRenderer::findKnown(const SvgRequest &request, const SourceFile &source,
                                                          bool &failed) {
    const Key key(request.path, request.size);
    failed = false;
    auto found = entries.find(key);
    if (found != entries.end()) {
        if (found->second->source == source) {
            // Moves the entry to the front as the most recently used. splice keeps iterators
            // valid, so the one held in `entries` needs no update.
            recent.splice(recent.begin(), recent, found->second);
            return found->second->picture;
        }
        // The file has changed since. The size is read before the node goes, and memoryUsed,
        // recent and entries are changed together, as trimMemory() relies on their agreement.
        memoryUsed -= static_cast<std::size_t>(found->second->picture->getSize());
        recent.erase(found->second);
        entries.erase(found);
    }
    auto failure = failures.find(key);
    if (failure != failures.end()) {
        // A failure holds only for the file state it was seen with; once the file is edited, it is
        // forgotten and the drawing tried again.
        if (failure->second == source) {
            failed = true;
            return nullptr;
        }
        failures.erase(failure);
    }
    if (std::unique_ptr<ArgbSurface> cached = disk.load(source, request.size))
        return remember(key, source, std::move(cached));
    return nullptr;
}

// First answers what findKnown() can, then takes over the results of a background run, and draws
// the rest in batches, blocking until done. The answer has the order of the requests, with null
// where there is no picture.
std::vector<std::shared_ptr<const ArgbSurface>> SvgRenderer::renderAll(const std::vector<SvgRequest> &requests) {
    std::vector<std::shared_ptr<const ArgbSurface>> pictures(requests.size());
    // What the renderer must draw, each once however often it was asked for,
    // and the places of the answer.
    std::map<Key, RendererJob> jobs;
    // For requests A, A, B with A still to be drawn, places[A] is {0, 1}: both are filled from the
    // one result at the end.
    std::map<Key, std::vector<size_t>> places;
    std::map<Key, size_t> answered;
    for (size_t i = 0; i < requests.size(); ++i) {
        const SvgRequest &request = requests[i];
        const Key key(request.path, request.size);
        if (request.size < 1 || request.size > maximumSize)
            continue;
        // Asked before `answered`, which holds this key too: the earlier place is still null while
        // its job waits, and copying it would lose the picture.
        if (jobs.count(key)) {
            places[key].push_back(i);
            continue;
        }
        auto earlier = answered.find(key);
        if (earlier != answered.end()) {
            pictures[i] = pictures[earlier->second];
            continue;
        }
        // Noted before the file is looked at, so repeats of an unreadable or failed one copy its
        // null without another stat.
        answered[key] = i;
        SourceFile source;
        if (!SourceFile::describe(request.path, source)) {
            warn(request.path, "it is not a readable file");
            continue;
        }
        bool failed;
        pictures[i] = findKnown(request, source, failed);
        if (pictures[i] || failed)
            continue;
        RendererJob &job = jobs[key];
        job.path = request.path;
        job.size = request.size;
        job.source = source;
        places[key].push_back(i);
    }

    // One renderer at a time: a run drawing ahead is waited for, and what it
    // drew is not drawn again.
    if (!jobs.empty() && background) {
        // Blocks until the run ends or its deadline passes. settleBackground() needs a finished
        // run, for only then are its jobs decided.
        background->complete();
        // Taken as drawn: memory may not hold them all, nor the disk yet.
        std::map<Key, std::shared_ptr<const ArgbSurface>> drawnAhead;
        settleBackground(&drawnAhead);
        // A job leaves the map once it has a picture or a known failure. The iterator moves on
        // through erase() or the increment, never both.
        for (auto job = jobs.begin(); job != jobs.end();) {
            bool failed = false;
            std::shared_ptr<const ArgbSurface> known = drawnAhead[job->first];
            if (!known)
                known = findKnown(SvgRequest{job->second.path, job->second.size}, job->second.source, failed);
            if (!known && !failed) {
                ++job;
                continue;
            }
            for (size_t i : places[job->first])
                pictures[i] = known;
            job = jobs.erase(job);
        }
    }
    // Drawn now, so not later; the loop starts what is left after the opening.
    for (const auto &job : jobs)
        queued.erase(job.first);
    // `queued` says what is still wanted; entries of `queue` without a key there are leftovers
    // that startBackground() skips. With no key left they can all go.
    if (queued.empty())
        queue.clear();
    // The background run may just have ended and the queue shrunk, so the timer must be aimed anew
    // or disarmed.
    scheduleNext();

    // What was found without drawing is still returned. The other files are not recorded as
    // failures, so they are drawn once the program can run.
    if (!jobs.empty() && !runnable())
        return pictures;
    std::map<Key, std::shared_ptr<const ArgbSurface>> results;
    std::vector<RendererJob *> waiting;
    for (auto &job : jobs)
        waiting.push_back(&job.second);
    // A started run decides at least one of its jobs, and a batch that could not start is dropped,
    // so the list shrinks with each pass. If the second of four files crashes the renderer, the
    // first is kept, the second recorded as failed, and those left undecided go to the front of
    // the next batch.
    while (!waiting.empty()) {
        const std::vector<RendererJob *> batch(waiting.begin(),
                                               waiting.begin() + static_cast<long>(std::min(waiting.size(), batchSize)));
        const std::string trouble = draw(batch);
        std::vector<RendererJob *> next;
        for (RendererJob *job : batch) {
            if (!trouble.empty())
                // Not the file's fault: it is tried again next time.
                warn(job->path, trouble);
            else if (settle(*job, results[Key(job->path, job->size)]) == Outcome::undecided)
                next.push_back(job);
        }
        next.insert(next.end(), waiting.begin() + static_cast<long>(batch.size()), waiting.end());
        waiting.swap(next);
    }
    for (auto &job : jobs)
        for (size_t i : places[job.first])
            pictures[i] = results[job.first];
    return pictures;
}

// Answers without drawing. Null with `failed` false means that the picture is not there yet but
// can be drawn in the background; `failed` true tells the caller not to wait for it.
std::shared_ptr<const ArgbSurface> SvgRenderer::known(const SvgRequest &request, bool &failed) {
    failed = false;
    if (request.size < 1 || request.size > maximumSize) {
        failed = true;
        return nullptr;
    }
    SourceFile source;
    if (!SourceFile::describe(request.path, source)) {
        warn(request.path, "it is not a readable file");
        failed = true;
        return nullptr;
    }
    if (std::shared_ptr<const ArgbSurface> picture = findKnown(request, source, failed))
        return picture;
    // The last background run's pictures are looked up here as well: one larger than the memory
    // budget is not in `entries`, and the disk may not have kept it, so it would otherwise seem
    // undrawn after each run.
    auto drawn = lastDrawn.find(Key(request.path, request.size));
    if (!failed && drawn != lastDrawn.end() && drawn->second.source == source)
        return drawn->second.picture;
    // Nothing will draw it: as good as a failure.
    failed = failed || !runnable() || backgroundDescriptor() < 0;
    return nullptr;
}

// Turns a finished job into cache entries: a picture goes to memory and disk, a problem into
// `failures`. Undecided means that the run ended before it got to this file, and the caller has to
// try again.
SvgRenderer::Outcome SvgRenderer::settle(RendererJob &job, std::shared_ptr<const ArgbSurface> &result) {
    const Key key(job.path, job.size);
    if (job.picture) {
        std::unique_ptr<ArgbSurface> drawn = std::move(job.picture);
        // Must come before remember(), which takes the picture over. With deferStores set the
        // write waits in `unsaved` for storeDeferred().
        if (!deferStores)
            disk.store(job.source, job.size, *drawn);
        result = remember(key, job.source, std::move(drawn));
        if (deferStores)
            unsaved.push_back(Unsaved{job.source, job.size, result});
        return Outcome::kept;
    }
    if (!job.problem.empty()) {
        // Recorded with the state seen before the drawing, so a file changed meanwhile does not
        // match and gets another try.
        failures[key] = job.source;
        warn(job.path, job.problem);
        return Outcome::failed;
    }
    return Outcome::undecided;
}

// Takes the picture over and returns it shared, whether or not memory keeps it. The key must have
// no entry yet: a second one would leave the older node in `recent`, counted but out of reach of
// `entries`.
std::shared_ptr<const ArgbSurface> SvgRenderer::remember(const Key &key, const SourceFile &source,
                                                         std::unique_ptr<ArgbSurface> picture) {
    std::shared_ptr<const ArgbSurface> shared(std::move(picture));
    const std::size_t bytes = static_cast<std::size_t>(shared->getSize());
    // Too large to keep at all; adding it would push out every other picture and then itself.
    if (bytes > memoryBudget)
        return shared;
    recent.push_front(Entry{key, source, shared});
    entries[key] = recent.begin();
    memoryUsed += bytes;
    trimMemory();
    return shared;
}

// Drops from the back, the least recently used end. With a budget of 20000 bytes, two 48 x 48
// pictures of 9216 bytes fit; a third brings the sum to 27648, and the oldest goes.
void SvgRenderer::trimMemory() {
    while (memoryUsed > memoryBudget && !recent.empty()) {
        memoryUsed -= static_cast<std::size_t>(recent.back().picture->getSize());
        // Erased before the node is popped, because the key is read from that node.
        entries.erase(recent.back().key);
        recent.pop_back();
    }
}

// One line for each path in the life of this object: a second size or a different problem of the
// same file stays silent.
void SvgRenderer::warn(const std::string &path, const std::string &problem) {
    if (warned.insert(path).second)
        fprintf(stderr, "skipping SVG icon \"%s\": %s\n", path.c_str(), problem.c_str());
}

bool SvgRenderer::runnable() {
    // Asked anew each time, so a renderer installed later is picked up; only the warning is
    // limited to one.
    if (access(program.c_str(), X_OK) == 0)
        return true;
    // Without a renderer every SVG would fail alike: one warning says so.
    if (!programWarned)
        fprintf(stderr, "cannot run the SVG renderer \"%s\": %s\n", program.c_str(), strerror(errno));
    programWarned = true;
    return false;
}

// The returned text speaks only of a process that could not be started. What became of each file
// is left in its job, for settle() to read.
std::string SvgRenderer::draw(const std::vector<RendererJob *> &jobs) {
    RendererRun run(program, jobs, timeout);
    const std::string trouble = run.start();
    if (!trouble.empty())
        return trouble;
    ++runs;
    run.complete();
    return "";
}

int SvgRenderer::backgroundDescriptor() {
    // Made on first use. After one failure noBackground keeps the answer at -1, and drawing ahead
    // stays off.
    if (poller >= 0 || noBackground)
        return poller;
    poller = epoll_create1(EPOLL_CLOEXEC);
    timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = timer;
    // Both descriptors or neither: elsewhere a valid `poller` is taken to mean that the timer
    // works too.
    if (poller < 0 || timer < 0 || epoll_ctl(poller, EPOLL_CTL_ADD, timer, &event) != 0) {
        if (poller >= 0)
            close(poller);
        if (timer >= 0)
            close(timer);
        poller = timer = -1;
        noBackground = true;
    }
    return poller;
}

// Keys leave `queued` when their run starts, so drawLater() has to ask here as well or would queue
// a picture that is being drawn.
bool SvgRenderer::flying(const Key &key) const {
    for (const auto &job : jobsInFlight)
        if (job->path == key.first && job->size == key.second)
            return true;
    return false;
}

void SvgRenderer::drawLater(const std::vector<SvgRequest> &requests, double delay) {
    if (backgroundDescriptor() < 0)
        return;
    const double now = RendererRun::now();
    bool added = false;
    for (const SvgRequest &request : requests) {
        const Key key(request.path, request.size);
        if (request.size < 1 || request.size > maximumSize || queued.count(key) || flying(key))
            continue;
        // An unreadable file is left for the lookup that asks, to name it.
        SourceFile source;
        bool failed;
        // The lookup also brings a picture from disk into memory, so the later request finds it
        // there.
        if (!SourceFile::describe(request.path, source) || findKnown(request, source, failed) || failed)
            continue;
        // The rest is dropped, not put off; a lookup that needs one of them can still have it
        // drawn.
        if (queued.size() >= queueLimit)
            break;
        if (queued.empty())
            firstQueued = now;
        queue.push_back(request);
        queued.insert(key);
        added = true;
    }
    if (!added)
        return;
    // Each call that adds something moves the start to its own delay, but not past gatherLimit
    // after the first request. If that limit were 0.5 s, a first request at 10.0 and calls with a
    // delay of 0.1 at 10.3 and 10.45 would give 10.4 and then 10.5, not 10.55.
    startAt = std::min(firstQueued + gatherLimit, now + std::max(0.0, delay));
    if (!background && startAt <= now)
        startBackground();
    scheduleNext();
}

// Called only while no run is going, with jobsInFlight empty. Callers follow it with
// scheduleNext(), which sets the timer for the new run or for what is still queued.
void SvgRenderer::startBackground() {
    std::size_t used = 0;
    // `used` counts the skipped entries too, so that all those looked at leave the queue below.
    for (; used < queue.size() && jobsInFlight.size() < batchSize; ++used) {
        const SvgRequest &request = queue[used];
        // Drawn meanwhile because a lookup asked for it.
        if (!queued.erase(Key(request.path, request.size)))
            continue;
        // Looked at again, for the file may have changed since it was queued. This state is the
        // one the picture will be kept under.
        SourceFile source;
        bool failed;
        if (!SourceFile::describe(request.path, source) || findKnown(request, source, failed) || failed)
            continue;
        auto job = std::make_unique<RendererJob>();
        job->path = request.path;
        job->size = request.size;
        job->source = source;
        jobsInFlight.push_back(std::move(job));
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<long>(used));
    if (queued.empty())
        queue.clear();
    if (jobsInFlight.empty())
        return;
    if (!runnable()) {
        // Everything is dropped, since a queue that nothing can draw would make the timer fire
        // again and again.
        jobsInFlight.clear();
        queue.clear();
        queued.clear();
        return;
    }
    // The run keeps these plain pointers, so jobsInFlight must hold the jobs until the run is
    // destroyed.
    std::vector<RendererJob *> jobs;
    for (const auto &job : jobsInFlight)
        jobs.push_back(job.get());
    background = std::make_unique<RendererRun>(program, jobs, timeout);
    const std::string trouble = background->start();
    if (!trouble.empty()) {
        // As for a lookup: not the files' fault, tried again when asked for.
        for (RendererJob *job : jobs)
            warn(job->path, trouble);
        background.reset();
        jobsInFlight.clear();
        return;
    }
    ++runs;
    // Descriptors leave the set by themselves as the run closes them; one
    // that cannot join is still read when the deadline comes.
    for (int fd : background->descriptors()) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
    }
}

// Needs a run that has been finished. `results`, when given, receives the pictures themselves, for
// memory may already have dropped some of them.
void SvgRenderer::settleBackground(std::map<Key, std::shared_ptr<const ArgbSurface>> *results) {
    std::vector<SvgRequest> again;
    lastDrawn.clear();
    for (const auto &job : jobsInFlight) {
        std::shared_ptr<const ArgbSurface> result;
        const Outcome outcome = settle(*job, result);
        if (result)
            lastDrawn[Key(job->path, job->size)] = Entry{Key(job->path, job->size), job->source, result};
        if (results && result)
            (*results)[Key(job->path, job->size)] = result;
        // The insert fails for a key that was queued again meanwhile, which keeps it from standing
        // in the queue twice.
        if (outcome == Outcome::undecided && queued.insert(Key(job->path, job->size)).second)
            again.push_back(SvgRequest{job->path, job->size});
    }
    // The run goes before its jobs, to which it holds pointers.
    background.reset();
    jobsInFlight.clear();
    ++settled;
    if (!again.empty()) {
        // Undecided files go ahead of the others in their old order, and are due at once: after A,
        // B, C with a crash at B, C starts the next run.
        queue.insert(queue.begin(), again.begin(), again.end());
        firstQueued = startAt = RendererRun::now();
    }
}

// To be called when the descriptor from backgroundDescriptor() becomes readable. It moves the run
// on by one bounded step, or settles it and starts the next, and then sets the timer again; an
// extra call does no harm.
void SvgRenderer::serviceBackground() {
    if (poller < 0)
        return;
    // The set only wakes the loop: the run looks at each descriptor itself.
    epoll_event events[8];
    epoll_wait(poller, events, 8, 0);
    uint64_t expirations;
    // An expired timer is disarmed, and timerAt has to say so, or armTimer() would take the same
    // time as already set. Reading also clears the expiry, which would otherwise keep waking the
    // loop.
    if (read(timer, &expirations, sizeof expirations) > 0)
        timerAt = 0;
    if (background) {
        const bool over = background->step();
        // A run that is over is not late, even if the deadline passed before anyone looked.
        const bool late = !over && RendererRun::now() >= background->deadline();
        if (!over && !late) {
            scheduleNext();
            return;
        }
        background->finish(late);
        settleBackground();
        // Nobody waits now: what was drawn goes to disk at once.
        storeDeferred();
    }
    if (!queued.empty() && RendererRun::now() >= startAt)
        startBackground();
    scheduleNext();
}

// One timer serves the run's deadline, the look for its end where there is no pidfd, and the start
// of the next run. Call this after a change to the run, the queue or startAt, or the loop may not
// wake in time.
void SvgRenderer::scheduleNext() {
    if (background && !background->hasEndDescriptor())
        armTimer(std::min(background->deadline(), RendererRun::now() + RendererRun::pollWithoutEnd / 1000.0));
    else if (background)
        armTimer(background->deadline());
    else if (!queued.empty())
        armTimer(std::max(startAt, RendererRun::now()));
    else
        armTimer(0);
}

// `at` is in the seconds of RendererRun::now(), the same monotonic clock as the timer's; 0 disarms
// it. A time already set costs no system call.
void SvgRenderer::armTimer(double at) {
    if (timer < 0 || at == timerAt)
        return;
    itimerspec when{};
    if (at > 0) {
        // Split into whole seconds and nanoseconds: 12.25 becomes 12 and 250000000.
        when.it_value.tv_sec = static_cast<time_t>(at);
        when.it_value.tv_nsec = static_cast<long>((at - static_cast<double>(when.it_value.tv_sec)) * 1e9);
        // Zero would disarm it.
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)
            when.it_value.tv_nsec = 1;
    }
    // The time is absolute, so one already past fires at once.
    timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
    timerAt = at;
}

// Prefers a renderer beside the running executable, then the one at the relative path, so a moved
// installation finds its own. With no usable executable path it falls to the fixed one.
std::string SvgRenderer::findProgram(const std::string &executable) {
    std::string self = executable;
    if (self.empty()) {
        char buffer[PATH_MAX];
        // readlink() adds no NUL, so the string is built from the returned length.
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length > 0)
            self.assign(buffer, static_cast<std::size_t>(length));
    }
    const std::size_t slash = self.rfind('/');
    if (slash != std::string::npos) {
        const std::string directory = self.substr(0, slash);
        for (const std::string &candidate :
             {directory + "/rondure-svg", directory + "/" + RONDURE_SVG_RELATIVE}) {
            struct stat info;
            // A directory can pass the X_OK test as well, hence the check for a regular file.
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    // Returned unchecked; runnable() warns if nothing can be run there.
    return RONDURE_SVG_INSTALLED;
}

}  // namespace Rondure
