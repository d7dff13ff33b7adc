// Reading the screen through a shared memory segment.
#include "window/SharedImage.h"

#include <X11/Xutil.h>

#include <algorithm>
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
    awaitPut();
    return XShmGetImage(display, drawable, image, x, y, AllPlanes);
}

void SharedImage::put(Drawable drawable, GC gc, const XImage *from) {
    awaitPut();
    const size_t row = std::min(from->bytes_per_line, image->bytes_per_line);
    for (int y = 0; y < image->height && y < from->height; ++y)
        memcpy(image->data + size_t(y) * image->bytes_per_line,
               from->data + size_t(y) * from->bytes_per_line, row);
    pendingPut = NextRequest(display);
    XShmPutImage(display, drawable, gc, image, 0, 0, 0, 0, image->width, image->height, False);
}

}  // namespace Rondure
