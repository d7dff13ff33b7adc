// What the SVG renderer writes on standard output, shared by the renderer and the daemon that reads it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Rondure {
namespace RendererOutput {

// One record per file asked for, in order. A picture is a 12-byte header,
// "RNDP" and the width and height as 32-bit little-endian numbers, then
// width * height pixels: bytes blue, green, red, alpha, straight alpha, row
// by row without padding; the renderer draws only square pictures. A file
// that cannot be drawn is the header "RNDF" with width and height 0, and a
// line on standard error that starts with failurePrefix(path).
constexpr std::size_t headerSize = 12;
// Pictures are icons: one side at most this many pixels.
constexpr int maximumSize = 1024;
// SVG icons are a few kilobytes; the renderer refuses larger files.
constexpr long maximumFileSize = 8L << 20;

inline std::size_t outputSize(int size) {
    return headerSize + static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4;
}

inline void putNumber(unsigned char *at, uint32_t value) {
    at[0] = value & 0xFF;
    at[1] = (value >> 8) & 0xFF;
    at[2] = (value >> 16) & 0xFF;
    at[3] = value >> 24;
}

inline uint32_t getNumber(const unsigned char *at) {
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

inline void writeHeader(unsigned char *header, int size) {
    header[0] = 'R';
    header[1] = 'N';
    header[2] = 'D';
    header[3] = 'P';
    putNumber(header + 4, static_cast<uint32_t>(size));
    putNumber(header + 8, static_cast<uint32_t>(size));
}

inline void writeFailure(unsigned char *header) {
    header[0] = 'R';
    header[1] = 'N';
    header[2] = 'D';
    header[3] = 'F';
    putNumber(header + 4, 0);
    putNumber(header + 8, 0);
}

inline bool isFailure(const unsigned char *header) {
    return header[0] == 'R' && header[1] == 'N' && header[2] == 'D' && header[3] == 'F' &&
           getNumber(header + 4) == 0 && getNumber(header + 8) == 0;
}

inline std::string failurePrefix(const std::string &path) {
    return "rondure-svg: cannot draw \"" + path + "\": ";
}

// True when the header announces a picture of exactly `size` x `size`.
inline bool headerMatches(const unsigned char *header, int size) {
    return header[0] == 'R' && header[1] == 'N' && header[2] == 'D' && header[3] == 'P' &&
           getNumber(header + 4) == static_cast<uint32_t>(size) &&
           getNumber(header + 8) == static_cast<uint32_t>(size);
}

// The straight value of a channel premultiplied by `alpha`, rounded to the
// nearest; a transparent pixel has no colour.
inline uint8_t unpremultiply(uint8_t channel, uint8_t alpha) {
    if (alpha == 0)
        return 0;
    // Most pixels of an icon are opaque, where the division is exact: the
    // long double arithmetic would cost a third of the renderer's time.
    if (alpha == 255)
        return channel;
    const long double straight = std::floor(channel * 255.0L / alpha + 0.5L);
    return straight >= 255.0L ? 255 : static_cast<uint8_t>(straight);
}

}  // namespace RendererOutput
}  // namespace Rondure
