// rondure-svg: draws SVG files as square pictures and writes their pixels to standard output.
//
// Usage: rondure-svg FILE SIZE [FILE SIZE]...
// The daemon runs this in a child process, so that the SVG library with all
// it brings never lives in the daemon, and a crash or a hang costs only this
// process. Starting it costs far more than drawing an icon, so one run draws
// every file asked for. The output is in RendererOutput.h. The status is 0
// when every file was drawn, 1 when some could not be (each named on
// standard error), 2 for a bad command line.
#include "icons/svg/RendererOutput.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Rondure;

namespace {

const char *program = "rondure-svg";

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
        // The reader is gone: nobody wants the rest.
        if (put <= 0)
            exit(1);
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

    int status = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string path = argv[1 + 2 * i];
        try {
            const std::vector<unsigned char> record = draw(path, sizes[i]);
            writeAll(record.data(), record.size());
        } catch (const Problem &problem) {
            fprintf(stderr, "%s%s\n", RendererOutput::failurePrefix(path).c_str(), problem.text.c_str());
            fflush(stderr);
            unsigned char header[RendererOutput::headerSize];
            RendererOutput::writeFailure(header);
            writeAll(header, sizeof header);
            status = 1;
        }
    }
    return status;
}
