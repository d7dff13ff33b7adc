// Reading the screen and putting frames through a shared memory segment.
#include "window/SharedImage.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <xcb/shm.h>

#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace Rondure {

namespace {

bool attachRefused;

int noteRefusal(Display *, XErrorEvent *) {
    attachRefused = true;
    return 0;
}

void destroyUnshared(XImage *image) {
    // XDestroyImage would free the data, which is not its to free here.
    image->data = nullptr;
    XDestroyImage(image);
}

}  // namespace

std::unique_ptr<SharedImage> SharedImage::create(Display *display, Visual *visual,
                                                 unsigned depth, int width, int height) {
    if (!XShmQueryExtension(display))
        return nullptr;
    XShmSegmentInfo segment{};
    XImage *image =
        XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment, width, height);
    if (!image)
        return nullptr;
    segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height,
                           IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        destroyUnshared(image);
        return nullptr;
    }
    segment.shmaddr = static_cast<char *>(shmat(segment.shmid, nullptr, 0));
    if (segment.shmaddr == reinterpret_cast<char *>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        destroyUnshared(image);
        return nullptr;
    }
    image->data = segment.shmaddr;
    segment.readOnly = False;

    // A server on another machine refuses the attachment with an error,
    // which must neither end the program nor reach its own handler.
    XSync(display, False);
    attachRefused = false;
    int (*previous)(Display *, XErrorEvent *) = XSetErrorHandler(noteRefusal);
    Status attached = XShmAttach(display, &segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    // Marked for removal at once: it goes when both sides have let go of it,
    // however the program ends.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached || attachRefused) {
        shmdt(segment.shmaddr);
        destroyUnshared(image);
        return nullptr;
    }
    return std::unique_ptr<SharedImage>(new SharedImage(display, image, segment));
}

SharedImage::SharedImage(Display *display_, XImage *image_, const XShmSegmentInfo &segment_)
    : display(display_), image(image_), segment(segment_) {
    // The image names its segment through a pointer, which was to a copy.
    image->obdata = reinterpret_cast<char *>(&segment);
}

SharedImage::~SharedImage() {
    XShmDetach(display, &segment);
    destroyUnshared(image);
    shmdt(segment.shmaddr);
}

// The server reads a put from the segment when it handles the request; a
// reply to any later request (each frame asks for the pointer first) shows
// it has, so a wait is rare.
void SharedImage::awaitPut() {
    if (pendingPut && LastKnownRequestProcessed(display) < pendingPut)
        XSync(display, False);
    pendingPut = 0;
}

bool SharedImage::read(Drawable drawable, int x, int y) {
    finishRead();
    awaitPut();
    return XShmGetImage(display, drawable, image, x, y, AllPlanes);
}

void SharedImage::startRead(Drawable drawable, int x, int y) {
    finishRead();
    awaitPut();
    xcb_connection_t *connection = XGetXCBConnection(display);
    readSequence = xcb_shm_get_image(connection, xcb_drawable_t(drawable), int16_t(x), int16_t(y),
                                     uint16_t(image->width), uint16_t(image->height), ~0u,
                                     XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_shm_seg_t(segment.shmseg), 0)
                       .sequence;
    // Out now, so that the server reads while the caller works.
    xcb_flush(connection);
    reading = true;
}

bool SharedImage::finishRead() {
    if (!reading)
        return false;
    reading = false;
    xcb_connection_t *connection = XGetXCBConnection(display);
    // An error comes with the reply, not to any handler.
    xcb_generic_error_t *error = nullptr;
    xcb_shm_get_image_reply_t *reply =
        xcb_shm_get_image_reply(connection, xcb_shm_get_image_cookie_t{readSequence}, &error);
    const bool read = reply && !error;
    free(reply);
    free(error);
    return read;
}

void SharedImage::put(Drawable drawable, GC gc, XImage *from) {
    finishRead();
    awaitPut();
    copyImage(from, image, 0, 0);
    pendingPut = NextRequest(display);
    XShmPutImage(display, drawable, gc, image, 0, 0, 0, 0, image->width, image->height, False);
}

void copyImage(XImage *from, XImage *to, int x, int y) {
    const int w = from->width, h = from->height;
    if (from->bits_per_pixel == to->bits_per_pixel && from->depth == to->depth &&
        from->byte_order == to->byte_order && from->bits_per_pixel % 8 == 0) {
        size_t bytesPerPixel = from->bits_per_pixel / 8;
        for (int row = 0; row < h; ++row)
            memcpy(to->data + size_t(y + row) * to->bytes_per_line + x * bytesPerPixel,
                   from->data + size_t(row) * from->bytes_per_line, w * bytesPerPixel);
    } else {
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                XPutPixel(to, x + column, y + row, XGetPixel(from, column, row));
    }
}

}  // namespace Rondure
