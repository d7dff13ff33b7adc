// rondure-svg: draws one SVG file as a square picture and writes its pixels to standard output.
//
// Usage: rondure-svg FILE SIZE
// The daemon runs this in a child process, so that the SVG library with all
// it brings never lives in the daemon, and a crash or a hang costs only this
// process. The output format is in RendererOutput.h; any failure prints one
// line on standard error and ends with status 1 (2 for a bad command line).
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

[[noreturn]] void fail(const std::string &path, const std::string &problem) {
    fprintf(stderr, "%s: cannot draw \"%s\": %s\n", program, path.c_str(), problem.c_str());
    exit(1);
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

std::string readSvg(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        fail(path, strerror(errno));
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        fail(path, "not a regular file");
    if (info.st_size > RendererOutput::maximumFileSize)
        fail(path, "the file is too large");
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(path, strerror(errno));
        if (got == 0)
            break;
        if (static_cast<long>(content.size()) + got > RendererOutput::maximumFileSize)
            fail(path, "the file is too large");
        content.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return content;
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

void writeAll(const unsigned char *bytes, size_t length) {
    while (length > 0) {
        ssize_t put = write(1, bytes, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            exit(1);
        bytes += put;
        length -= static_cast<size_t>(put);
    }
}

}  // namespace

int main(int argc, char **argv) {
    int size = 0;
    if (argc != 3 || !parseSize(argv[2], size)) {
        fprintf(stderr, "usage: %s FILE SIZE (SIZE from 1 to %d)\n", program, RendererOutput::maximumSize);
        return 2;
    }
    const std::string path = argv[1];
    // Local files only: no virtual file system modules, no session bus.
    setenv("GIO_USE_VFS", "local", 1);
    setenv("GIO_MODULE_DIR", "/nonexistent", 1);

    const std::string svg = readSvg(path);
    GInputStream *stream = g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr);
    // The file's own name lets relative references resolve beside it.
    GFile *base = g_file_new_for_path(path.c_str());
    GError *error = nullptr;
    RsvgHandle *handle = rsvg_handle_new_from_stream_sync(stream, base, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
    g_object_unref(base);
    g_object_unref(stream);
    if (!handle)
        fail(path, error && error->message ? error->message : "not an SVG document");

    // Fitted into the square with its aspect kept, centred on whole pixels.
    const double aspect = aspectOf(handle);
    const double width = aspect >= 1 ? size : size * aspect;
    const double height = aspect >= 1 ? size / aspect : size;
    RsvgRectangle viewport;
    viewport.x = static_cast<double>(static_cast<long>((size - width) / 2 + 0.5));
    viewport.y = static_cast<double>(static_cast<long>((size - height) / 2 + 0.5));
    viewport.width = width;
    viewport.height = height;

    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        fail(path, "cannot make a picture of that size");
    cairo_t *cairo = cairo_create(surface);
    if (!rsvg_handle_render_document(handle, cairo, &viewport, &error))
        fail(path, error && error->message ? error->message : "cannot draw the document");
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        fail(path, "drawing failed");

    // cairo's pixels are native 32-bit words, premultiplied.
    std::vector<unsigned char> output(RendererOutput::outputSize(size));
    RendererOutput::writeHeader(output.data(), size);
    const unsigned char *rows = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char *out = output.data() + RendererOutput::headerSize;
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
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    writeAll(output.data(), output.size());
    return 0;
}
