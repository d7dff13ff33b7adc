// rondure-svg: draws SVG files as square pictures and writes their pixels to standard output.
//
// Usage: rondure-svg FILE SIZE [FILE SIZE]...
// The daemon runs this in a child process, so that the SVG library with all
// it brings never lives in the daemon, and a crash or a hang costs only this
// process. Starting it costs far more than drawing an icon, so one run draws
// every file asked for, a few at a time in threads of its own, and writes
// them in the order asked for. The output is in RendererOutput.h. The status
// is 0 when every file was drawn, 1 when some could not be (each named on
// standard error), 2 for a bad command line. A thread that crashes names
// its file the same way before the process ends, so the daemon blames that
// file and not another one being drawn beside it.
#include "icons/svg/RendererOutput.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <mutex>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Rondure;

namespace {

const char *program = "rondure-svg";

// Drawing threads at most: the start costs as much as a dozen icons, so a
// few threads make a run of twenty barely longer than one of five.
constexpr unsigned maximumThreads = 4;

// The file each thread draws, for the crash report.
thread_local const char *drawing = nullptr;

void writeText(const char *text) {
    ssize_t ignored = write(2, text, strlen(text));
    (void)ignored;
}

// Async-signal-safe: names the file, then ends the process by the signal.
void reportCrash(int number) {
    if (drawing) {
        writeText("rondure-svg: cannot draw \"");
        writeText(drawing);
        writeText("\": the renderer crashed on it\n");
    }
    signal(number, SIG_DFL);
    raise(number);
}

void reportCrashes() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = reportCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(number, &action, nullptr);
}

bool parseSize(const char *text, int &size) {
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (errno || end == text || *end || value < 1 || value > RendererOutput::maximumSize)
        return false;
    size = static_cast<int>(value);
    return true;
}

// What went wrong with one file; the others are still drawn.
struct Problem {
    std::string text;
};

std::string readSvg(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw Problem{strerror(errno)};
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        throw Problem{"not a regular file"};
    }
    if (info.st_size > RendererOutput::maximumFileSize) {
        close(fd);
        throw Problem{"the file is too large"};
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || static_cast<long>(content.size()) + got > RendererOutput::maximumFileSize) {
            const int error = errno;
            close(fd);
            if (got < 0)
                throw Problem{strerror(error)};
            if (got == 0)
                return content;
            throw Problem{"the file is too large"};
        }
        content.append(buffer, static_cast<size_t>(got));
    }
}

// The document's width to height ratio: its size where it has one, else its
// view box; a document with neither fills the square.
double aspectOf(RsvgHandle *handle) {
    double width = 0, height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) && width > 0 && height > 0)
        return width / height;
    gboolean hasWidth, hasHeight, hasViewBox = FALSE;
    RsvgLength lengthWidth, lengthHeight;
    RsvgRectangle viewBox;
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lengthWidth, &hasHeight, &lengthHeight, &hasViewBox,
                                         &viewBox);
    if (hasViewBox && viewBox.width > 0 && viewBox.height > 0)
        return viewBox.width / viewBox.height;
    return 1.0;
}

std::string messageOf(GError *error, const char *otherwise) {
    std::string text = error && error->message ? error->message : otherwise;
    if (error)
        g_error_free(error);
    return text;
}

// Frees the library's objects on every way out of draw.
struct Objects {
    RsvgHandle *handle = nullptr;
    cairo_surface_t *surface = nullptr;
    cairo_t *cairo = nullptr;
    ~Objects() {
        if (cairo)
            cairo_destroy(cairo);
        if (surface)
            cairo_surface_destroy(surface);
        if (handle)
            g_object_unref(handle);
    }
};

// One picture record: the header and the straight-alpha pixels.
std::vector<unsigned char> draw(const std::string &path, int size) {
    const std::string svg = readSvg(path);
    Objects objects;
    GInputStream *stream = g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr);
    // The file's own name lets relative references resolve beside it.
    GFile *base = g_file_new_for_path(path.c_str());
    GError *error = nullptr;
    objects.handle = rsvg_handle_new_from_stream_sync(stream, base, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
    g_object_unref(base);
    g_object_unref(stream);
    if (!objects.handle)
        throw Problem{messageOf(error, "not an SVG document")};

    // Fitted into the square with its aspect kept, centred on whole pixels.
    const double aspect = aspectOf(objects.handle);
    RsvgRectangle viewport;
    viewport.width = aspect >= 1 ? size : size * aspect;
    viewport.height = aspect >= 1 ? size / aspect : size;
    viewport.x = static_cast<double>(static_cast<long>((size - viewport.width) / 2 + 0.5));
    viewport.y = static_cast<double>(static_cast<long>((size - viewport.height) / 2 + 0.5));

    objects.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    if (cairo_surface_status(objects.surface) != CAIRO_STATUS_SUCCESS)
        throw Problem{"cannot make a picture of that size"};
    objects.cairo = cairo_create(objects.surface);
    if (!rsvg_handle_render_document(objects.handle, objects.cairo, &viewport, &error))
        throw Problem{messageOf(error, "cannot draw the document")};
    cairo_surface_flush(objects.surface);
    if (cairo_status(objects.cairo) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(objects.surface) != CAIRO_STATUS_SUCCESS)
        throw Problem{"drawing failed"};

    // cairo's pixels are native 32-bit words, premultiplied.
    std::vector<unsigned char> record(RendererOutput::outputSize(size));
    RendererOutput::writeHeader(record.data(), size);
    const unsigned char *rows = cairo_image_surface_get_data(objects.surface);
    const int stride = cairo_image_surface_get_stride(objects.surface);
    unsigned char *out = record.data() + RendererOutput::headerSize;
    for (int y = 0; y < size; ++y) {
        const uint32_t *in = reinterpret_cast<const uint32_t *>(rows + static_cast<long>(y) * stride);
        for (int x = 0; x < size; ++x, out += 4) {
            const uint32_t word = in[x];
            const uint8_t alpha = word >> 24;
            out[0] = RendererOutput::unpremultiply(word & 0xFF, alpha);
            out[1] = RendererOutput::unpremultiply((word >> 8) & 0xFF, alpha);
            out[2] = RendererOutput::unpremultiply((word >> 16) & 0xFF, alpha);
            out[3] = alpha;
        }
    }
    return record;
}

void writeAll(const unsigned char *bytes, size_t length) {
    while (length > 0) {
        ssize_t put = write(1, bytes, length);
        if (put < 0 && errno == EINTR)
            continue;
        // The reader is gone: nobody wants the rest, nor the threads' work.
        if (put <= 0)
            _exit(1);
        bytes += put;
        length -= static_cast<size_t>(put);
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<int> sizes;
    for (int i = 2; i < argc; i += 2) {
        int size = 0;
        if (!parseSize(argv[i], size))
            break;
        sizes.push_back(size);
    }
    if (argc < 3 || argc % 2 != 1 || sizes.size() != static_cast<size_t>(argc / 2)) {
        fprintf(stderr, "usage: %s FILE SIZE [FILE SIZE]... (SIZE from 1 to %d)\n", program,
                RendererOutput::maximumSize);
        return 2;
    }
    // Local files only: no virtual file system modules, no session bus.
    setenv("GIO_USE_VFS", "local", 1);
    setenv("GIO_MODULE_DIR", "/nonexistent", 1);
    // The library draws filters on a pool of one worker per processor, and
    // every thread's malloc arena reserves 64 MiB: on a machine of many
    // processors that is more address space than the daemon's limit allows,
    // and a pool that cannot start aborts the run. One worker draws an
    // icon's filters faster anyway, and two arenas serve the few threads.
    setenv("RAYON_NUM_THREADS", "1", 1);
    mallopt(M_ARENA_MAX, 2);

    reportCrashes();
    struct Outcome {
        std::vector<unsigned char> record;
        std::string problem;
        bool done = false;
    };
    const size_t count = sizes.size();
    std::vector<Outcome> outcomes(count);
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < count;) {
            const std::string path = argv[1 + 2 * i];
            Outcome outcome;
            drawing = argv[1 + 2 * i];
            try {
                outcome.record = draw(path, sizes[i]);
            } catch (const Problem &problem) {
                outcome.problem = problem.text;
            }
            drawing = nullptr;
            outcome.done = true;
            std::lock_guard<std::mutex> hold(lock);
            outcomes[i] = std::move(outcome);
            finished.notify_all();
        }
    };
    std::vector<std::thread> threads;
    const unsigned wanted = std::min<unsigned>({maximumThreads, std::max(1u, std::thread::hardware_concurrency()),
                                                static_cast<unsigned>(count)});
    for (unsigned t = 0; t < wanted; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    // Without any thread, this one draws.
    if (threads.empty())
        work();

    int status = 0;
    for (size_t i = 0; i < count; ++i) {
        Outcome outcome;
        {
            std::unique_lock<std::mutex> hold(lock);
            finished.wait(hold, [&] { return outcomes[i].done; });
            outcome = std::move(outcomes[i]);
        }
        const std::string path = argv[1 + 2 * i];
        if (outcome.problem.empty()) {
            writeAll(outcome.record.data(), outcome.record.size());
        } else {
            fprintf(stderr, "%s%s\n", RendererOutput::failurePrefix(path).c_str(), outcome.problem.c_str());
            fflush(stderr);
            unsigned char header[RendererOutput::headerSize];
            RendererOutput::writeFailure(header);
            writeAll(header, sizeof header);
            status = 1;
        }
    }
    for (std::thread &thread : threads)
        thread.join();
    return status;
}
