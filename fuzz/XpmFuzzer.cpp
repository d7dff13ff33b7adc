// libFuzzer target: XPM text from memory through the decoder and its colour resolution.
#include <cstdint>
#include <cstdlib>

#include "imaging/XpmSurface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        Rondure::XpmSurface image(reinterpret_cast<const char *>(data), size);
        const int width = image.getWidth(), height = image.getHeight();
        if (width < 1 || height < 1 || width > Rondure::XpmSurface::maximumSize ||
            height > Rondure::XpmSurface::maximumSize || image.getSize() != width * height * 4)
            std::abort();
        // Every pixel is read, so the sanitizers see the whole decoded buffer.
        unsigned sum = 0;
        for (int i = 0; i < image.getSize(); ++i)
            sum += image.getData()[i];
        if (sum == 0xFFFFFFFFu)
            std::abort();
    } catch (const char *) {
    }
    return 0;
}
