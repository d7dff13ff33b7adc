// One run of the SVG renderer program: started without waiting, its records read as they come, then ended and judged.
#pragma once

#include "icons/PixelCache.h"
#include "icons/svg/RendererOutput.h"
#include "imaging/ArgbSurface.h"

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Rondure {

// A picture a run is to draw, and what came of it.
struct RendererJob {
    std::string path;
    int size = 0;
    SourceFile source;
    std::unique_ptr<ArgbSurface> picture;  // as drawn
    std::string problem;                   // "" while not decided
};

// The renderer gets its own process group, /dev/null as input, no other
// descriptors, limits on memory and processor time, and `timeout` seconds
// for each record, after which its group is killed; its output must be
// exactly the records asked for, each read straight into its place.
//
// The wait for the renderer cannot race the daemon's SIGCHLD handler, which
// reaps with waitpid(-1): SIGCHLD is blocked in the thread that starts a
// run from before the fork until the run is reaped, however many loop
// turns that takes, so the handler cannot run in between; it runs once
// afterwards for any other child that ended meanwhile. (A child that sends
// no signal would not do: exec makes it send SIGCHLD again.) Children the
// daemon starts meanwhile clear their signal mask, and the renderer clears
// its own. This holds because the daemon is single-threaded, and a run is
// ended in the thread that started it: a thread added later must block
// SIGCHLD too. The end itself is seen through a pidfd (a look without
// reaping now and then where there is none).
class RendererRun {
public:
    // Bytes of pictures one step reads at most, so that a loop serving
    // the run stays free for its other work.
    static constexpr std::size_t stepBytes = 1u << 20;

    // The jobs must outlive the run.
    RendererRun(const std::string &program, std::vector<RendererJob *> jobs, double timeout);
    // A run still going is killed and reaped.
    ~RendererRun();
    RendererRun(const RendererRun &) = delete;
    RendererRun &operator=(const RendererRun &) = delete;

    // Starts the process: "", or why it could not run at all.
    std::string start();
    // What to wait on for reading: the output, the errors and the end, while open.
    std::vector<int> descriptors() const;
    // Reads what has come, never blocking; true once nothing more can come
    // or the run has broken its promise (more output, or a wrong record).
    bool step();
    // Monotonic seconds (now()) after which the record being read is late.
    double deadline() const { return lateAt; }
    // Kills the group, reaps the renderer and decides the jobs: a picture or
    // a problem for each up to the one that failed, the rest left undecided.
    // `late`: the deadline passed.
    void finish(bool late);
    // Waits until the run is over or late, then finishes it.
    void complete();
    // False when the end is found only by looking: then a loop must come
    // back every pollWithoutEnd milliseconds.
    bool hasEndDescriptor() const;
    static constexpr int pollWithoutEnd = 5;
    bool finished() const { return done; }

    static double now();

private:
    void closeAll();
    // Kills and reaps; what waitpid gave.
    pid_t end(int &status);

    std::string program;
    std::vector<RendererJob *> jobs;
    double timeout;
    pid_t pid = -1;
    int outRead = -1, errRead = -1, pidfd = -1;
    std::size_t record = 0;  // the job whose record is being read
    unsigned char header[RendererOutput::headerSize];
    std::unique_ptr<ArgbSurface> picture;  // while its pixels are read
    std::size_t filled = 0;                // of the header, then of the pixels
    std::vector<bool> refused;             // the renderer's own failure records
    std::string errors;
    bool exited = false, tooLong = false, garbage = false, done = false;
    double lateAt = 0;
};

}  // namespace Rondure
