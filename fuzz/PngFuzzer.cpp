// libFuzzer target: PNG data from memory through the loader, then through both scaling filters.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "imaging/ArgbSurfaceSizeMap.h"
#include "imaging/PngSurface.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

uint32_t crcTable[256];

uint32_t crc(const uint8_t *bytes, size_t length) {
    if (!crcTable[1]) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            crcTable[n] = c;
        }
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Mutated chunks almost always fail their checksum first; mending it lets mutations reach the decoder.
void fixChecksums(uint8_t *data, size_t size) {
    size_t at = 8;
    while (at + 12 <= size) {
        const uint32_t length = uint32_t(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
        if (length > size - at - 12)
            return;
        const uint32_t sum = crc(data + at + 4, length + 4);
        uint8_t *field = data + at + 8 + length;
        field[0] = sum >> 24;
        field[1] = sum >> 16;
        field[2] = sum >> 8;
        field[3] = sum;
        at += 12 + length;
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    // Now and then keep a broken checksum, so that path is fuzzed too.
    if (seed % 8 != 0)
        fixChecksums(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char *>(data), size));
    try {
        Rondure::PngSurface image(stream);
        const int width = image.getWidth(), height = image.getHeight();
        if (width < 1 || height < 1 || width > Rondure::PngSurface::maximumSize ||
            height > Rondure::PngSurface::maximumSize || image.getSize() != width * height * 4 ||
            image.getBytesPerLine() != width * 4)
            std::abort();
        // Both filters read every source pixel, so the sanitizers see the whole decoded buffer.
        Rondure::ArgbSurface smaller(width > 1 ? width / 2 : 1, height > 1 ? height / 2 : 1);
        Rondure::ArgbSurfaceSizeMap::scaleSurface(smaller, image);
        if (width <= 64 && height <= 64) {
            Rondure::ArgbSurface larger(width * 2 + 1, height + 3);
            Rondure::ArgbSurfaceSizeMap::scaleSurface(larger, image);
        }
    } catch (const char *) {
        // also catches the heap-copied messages, which stream loading never throws
    }
    return 0;
}
