// PNG decoding of every colour type and bit depth, the failures, and the built-in missing icon.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "imaging/MissingIcon.h"
#include "imaging/PngSurface.h"
#include "Pixels.h"

using namespace Rondure;
using ImagingTest::pixel;

namespace {

// Encodes images to PNG in memory with libpng, decodes them through PngSurface and compares the
// result with values worked out separately. One Image drives both sides: encode turns its samples
// into a byte string, and expectedPixel computes each decoded word from those same samples, so
// they must be filled before either runs. Broken and oversized streams go through failureOf, which
// turns the thrown message into a string that can be compared. The last tests decode the icon
// bytes built into the program and match them against the output of the generator.
struct Image {
    int width, height;
    int colorType, bitDepth;
    bool interlaced = false;
    std::vector<unsigned> samples{};      // row by row, channel by channel, in the bit depth's range
    std::vector<png_color> palette{};
    std::vector<png_byte> paletteAlpha{};  // tRNS of a palette image
    bool colorKey = false;               // tRNS of a grey or RGB image: samples equal to key are transparent
    png_color_16 key{};
};

// A palette image counts as one channel because its sample is an index, not a colour. RGBA is
// handled by the default branch.
int channelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// Write callback for libpng: the io pointer is the output string that encode registers, so each
// chunk of bytes lands at its end.
void append(png_structp png, png_bytep bytes, size_t length) {
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<char *>(bytes), length);
}

// A string needs no flushing, but passing null would make libpng use its own flush, which treats
// the io pointer as a FILE.
void noFlush(png_structp) {}

// CRC-32 as PNG defines it, worked out bit by bit without a table. It is needed only to re-seal a
// header after its size fields are patched. Zero bytes of input give 0.
uint32_t crc(const char *bytes, size_t length) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        c ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

std::string encode(const Image &image) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so the block is skipped on the first pass and
    // entered only after a failed call.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "test image cannot be encoded";
        return out;
    }
    png_set_write_fn(png, &out, append, noFlush);
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colorType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!image.palette.empty())
        png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
    // The alpha list may be shorter than the palette; entries past its end are opaque, a rule
    // expectedPixel follows as well.
    if (!image.paletteAlpha.empty())
        png_set_tRNS(png, info, image.paletteAlpha.data(), static_cast<int>(image.paletteAlpha.size()), nullptr);
    // The key is compared with raw samples, so it is given in the image's own bit depth and not
    // scaled to 0-255.
    if (image.colorKey)
        png_set_tRNS(png, info, nullptr, 0, &image.key);
    png_write_info(png, info);
    // With packing on, libpng squeezes samples of 1, 2 or 4 bits together itself, so the rows
    // below can hold one sample per byte at every low depth.
    if (image.bitDepth < 8)
        png_set_packing(png);
    // Counts samples, not bytes: at 16 bits a row holds twice as many bytes.
    const int perRow = image.width * channelsOf(image.colorType);
    std::vector<std::vector<png_byte>> rows(image.height);
    for (int y = 0; y < image.height; ++y)
        for (int i = 0; i < perRow; ++i) {
            const unsigned s = image.samples[y * perRow + i];
            // PNG stores 16-bit samples high byte first, so 0x1234 becomes 0x12, 0x34. The second
            // push keeps only the low byte.
            if (image.bitDepth == 16)
                rows[y].push_back(png_byte(s >> 8));
            rows[y].push_back(png_byte(s));
        }
    // Adam7 needs seven passes and a plain image one. Full rows are handed over in every pass, and
    // libpng picks out the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (auto &row : rows)
            png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Varied samples that use the whole range of the bit depth.
std::vector<unsigned> samplesFor(int width, int height, int channels, int bitDepth) {
    const unsigned range = bitDepth == 16 ? 65536 : 1u << bitDepth;
    std::vector<unsigned> samples;
    // The sequence is fixed, so a failure repeats exactly. At 8 bits the first two samples are
    // 12345 % 256 = 57 and 60767 % 256 = 95.
    for (int i = 0; i < width * height * channels; ++i)
        samples.push_back((i * 40503u + (i % 5) * 7919u + 12345u) % range);
    return samples;
}

// What the surface must hold, worked out from the samples: high byte of 16-bit
// samples, low depths scaled up to 0-255, grey copied to all three colours.
uint32_t expectedPixel(const Image &image, int x, int y) {
    const int channels = channelsOf(image.colorType);
    const unsigned *s = &image.samples[(y * image.width + x) * channels];
    auto to8 = [&](unsigned v) -> unsigned {
        if (image.bitDepth == 16)
            return v >> 8;
        // The division is exact because 1, 3, 15 and 255 all divide 255: a 2-bit sample of 2 gives
        // 170, a 4-bit sample of 7 gives 119.
        return v * 255 / ((1u << image.bitDepth) - 1);
    };
    unsigned r, g, b, a = 255;
    if (image.colorType == PNG_COLOR_TYPE_PALETTE) {
        // The sample selects the palette entry directly and must not pass through to8. An index
        // beyond the alpha list keeps the opaque default.
        const png_color &c = image.palette[s[0]];
        r = c.red, g = c.green, b = c.blue;
        if (s[0] < image.paletteAlpha.size())
            a = image.paletteAlpha[s[0]];
    } else if (channels <= 2) {
        r = g = b = to8(s[0]);
        // Grey alone can be transparent only through the key, and the unscaled sample is tested:
        // at 16 bits, two samples may share a high byte while only one equals the key.
        if (channels == 2)
            a = to8(s[1]);
        else if (image.colorKey && s[0] == image.key.gray)
            a = 0;
    } else {
        r = to8(s[0]), g = to8(s[1]), b = to8(s[2]);
        if (channels == 4)
            a = to8(s[3]);
        else if (image.colorKey && s[0] == image.key.red && s[1] == image.key.green && s[2] == image.key.blue)
            a = 0;
    }
    // Same 0xAARRGGBB word that pixel() assembles, so both can be compared directly.
    return a << 24 | r << 16 | g << 8 | b;
}

// The palette gets one entry for every value the bit depth can hold, so no sample can index past
// it. Components wrap to a byte: entry 7 is 3 (259 - 256), 248, 80.
Image image(int width, int height, int colorType, int bitDepth) {
    Image result{width, height, colorType, bitDepth};
    result.samples = samplesFor(width, height, channelsOf(colorType), bitDepth);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < (1 << bitDepth); ++i)
            result.palette.push_back({png_byte(i * 37), png_byte(255 - i), png_byte(i * 11 + 3)});
    }
    return result;
}

// The stream ends with this function, so the constructor has to finish reading before the surface
// is returned.
PngSurface decode(const std::string &bytes) {
    std::istringstream stream(bytes);
    return PngSurface(stream);
}

// Only thrown C strings are turned into a result; an exception of another type escapes and fails
// the test. A successful decode yields a text that matches no expected message.
std::string failureOf(const std::string &bytes) {
    std::istringstream stream(bytes);
    try {
        PngSurface surface(stream);
    } catch (const char *message) {
        return message;
    }
    return "no failure";
}

}  // namespace

// Reads the bytes directly rather than through pixel(), which would hide the order. It also fixes
// that colour is not multiplied by alpha: red stays 255 at alpha 128.
TEST(PngSurfaceTest, RgbaPixelIsStoredBlueGreenRedAlpha) {
    Image red{1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8};
    red.samples = {255, 0, 0, 128};
    PngSurface surface = decode(encode(red));
    ASSERT_EQ(surface.getWidth(), 1);
    ASSERT_EQ(surface.getHeight(), 1);
    EXPECT_EQ(surface.getDepth(), 32);
    const unsigned char *p = surface.getData();
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0, 0, 255, 128}));
}

TEST(PngSurfaceTest, EveryColourTypeAndDepthBecomesArgb) {
    struct Case {
        int colorType, bitDepth;
        bool interlaced, transparency;
    };
    const Case cases[] = {
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},  {PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},   {PNG_COLOR_TYPE_RGB, 8, false, false},
        {PNG_COLOR_TYPE_RGB, 16, true, false},        {PNG_COLOR_TYPE_RGB, 8, false, true},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false}, {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, false},  {PNG_COLOR_TYPE_GRAY, 1, false, false},
        {PNG_COLOR_TYPE_GRAY, 2, false, false},       {PNG_COLOR_TYPE_GRAY, 4, true, false},
        {PNG_COLOR_TYPE_GRAY, 8, false, false},       {PNG_COLOR_TYPE_GRAY, 16, false, false},
        {PNG_COLOR_TYPE_GRAY, 8, false, true},        {PNG_COLOR_TYPE_GRAY, 4, false, true},
        {PNG_COLOR_TYPE_PALETTE, 1, false, false},    {PNG_COLOR_TYPE_PALETTE, 2, false, true},
        {PNG_COLOR_TYPE_PALETTE, 4, true, true},      {PNG_COLOR_TYPE_PALETTE, 8, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "colour type " << c.colorType << " depth " << c.bitDepth
                                        << (c.interlaced ? " interlaced" : "") << (c.transparency ? " tRNS" : ""));
        // Odd sizes, so packed rows end inside a byte and interlace passes are uneven.
        Image picture = image(11, 7, c.colorType, c.bitDepth);
        picture.interlaced = c.interlaced;
        if (c.transparency && c.colorType == PNG_COLOR_TYPE_PALETTE) {
            // The loop stops one short of the palette, so the last entry has to come out opaque.
            // With four entries the alphas are 0, 90 and 180, and index 3 stays 255.
            for (size_t i = 0; i + 1 < picture.palette.size(); ++i)
                picture.paletteAlpha.push_back(png_byte(i * 90 % 256));
        } else if (c.transparency) {
            picture.colorKey = true;
            // Key on the first pixel's colour, so some pixels are transparent.
            picture.key.gray = picture.key.red = static_cast<png_uint_16>(picture.samples[0]);
            // A grey key needs one value, an RGB key all three, and a pixel is transparent only
            // when every channel matches.
            if (c.colorType == PNG_COLOR_TYPE_RGB) {
                picture.key.green = static_cast<png_uint_16>(picture.samples[1]);
                picture.key.blue = static_cast<png_uint_16>(picture.samples[2]);
            }
        }
        PngSurface surface = decode(encode(picture));
        ASSERT_EQ(surface.getWidth(), 11);
        ASSERT_EQ(surface.getHeight(), 7);
        // 11 pixels of 4 bytes leave no padding. These assertions stop the test before the loops
        // could read outside a surface of another size.
        ASSERT_EQ(surface.getBytesPerLine(), 44);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x)
                ASSERT_EQ(pixel(surface, x, y), expectedPixel(picture, x, y)) << std::hex << "at " << std::dec << x << "," << y;
    }
}

TEST(PngSurfaceTest, LoadsFromFileAndFromStreamPosition) {
    Image picture = image(3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8);
    const std::string bytes = encode(picture);
    RondureTest::TempDir dir;
    dir.write("icon.png", bytes);
    PngSurface fromFile(dir.path() + "/icon.png");
    EXPECT_EQ(pixel(fromFile, 2, 1), expectedPixel(picture, 2, 1));

    std::istringstream stream("junk" + bytes);
    char junk[4];
    // Moves the read position to the PNG signature, so decoding works only if it starts where the
    // stream stands and does not rewind.
    stream.read(junk, 4);
    PngSurface fromStream(stream);
    EXPECT_EQ(pixel(fromStream, 0, 0), expectedPixel(picture, 0, 0));
}

TEST(PngSurfaceTest, MissingFileNamesThePath) {
    try {
        PngSurface surface(std::string("/nonexistent/dir/icon.png"));
        ADD_FAILURE() << "no exception";
    } catch (const char *message) {
        EXPECT_STREQ(message, "cannot open PNG file \"/nonexistent/dir/icon.png\"");
    }
}

TEST(PngSurfaceTest, BrokenStreamsAreRefused) {
    const std::string whole = encode(image(5, 4, PNG_COLOR_TYPE_RGB, 8));
    EXPECT_EQ(failureOf(""), "cannot open read from PNG stream");
    EXPECT_EQ(failureOf("GIF89a not a PNG at all, not even close"), "cannot open read from PNG stream");
    std::string damaged = whole;
    // The XOR flips four bits, so the byte is sure to change while the length stays the same. This
    // tests damage apart from truncation.
    damaged[damaged.size() / 2] ^= 0x55;
    EXPECT_EQ(failureOf(damaged), "cannot open read from PNG stream");
    // Every cut, including one inside the final checksum, must fail rather than decode stale bytes.
    for (size_t length = 0; length < whole.size(); ++length)
        ASSERT_EQ(failureOf(whole.substr(0, length)), "cannot open read from PNG stream") << "cut at " << length;

    // All bytes are present, but a stream already marked as ended refuses to read, and that has to
    // surface as the same failure.
    std::istringstream spent(whole);
    spent.setstate(std::ios::eofbit);
    try {
        PngSurface surface(spent);
        ADD_FAILURE() << "no exception";
    } catch (const char *message) {
        EXPECT_STREQ(message, "cannot open read from PNG stream");
    }
}

TEST(PngSurfaceTest, OversizedImagesAreRefusedBeforeDecoding) {
    struct Case {
        int width, height;
        // Expected message, or null when the image has to decode.
        const char *result;
    };
    const Case cases[] = {
        {PngSurface::maximumSize + 1, 1, "PNG image too large"},
        {1, PngSurface::maximumSize + 1, "PNG image too large"},
        {100000, 100000, "PNG image too large"},
        {PngSurface::maximumSize, 2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Image huge{c.width, c.height, PNG_COLOR_TYPE_GRAY, 1};
        // The 100000 x 100000 image is never encoded: its header is enough.
        const bool headerOnly = c.width > 10000;
        std::string bytes;
        if (headerOnly) {
            // A tiny valid file supplies the header. Its pixel data does not fit the patched size,
            // which is harmless only because the size is refused first.
            Image small = image(1, 1, PNG_COLOR_TYPE_GRAY, 1);
            bytes = encode(small);
            // Patch width and height in the header and its checksum.
            auto put32 = [&](size_t at, uint32_t v) {
                // Most significant byte first, as PNG stores integers: 100000 is written as 00 01
                // 86 A0.
                for (int i = 0; i < 4; ++i)
                    bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
            };
            // The signature takes 8 bytes, the chunk length 4 and the chunk type 4, so width
            // starts at 16 and height at 20.
            put32(16, c.width);
            put32(20, c.height);
            // The checksum covers the 4 type bytes and 13 data bytes from offset 12, so it must be
            // computed after both patches. A stale one would fail as a damaged stream, not as too
            // large.
            put32(29, crc(bytes.data() + 12, 17));
        } else {
            huge.samples.assign(static_cast<size_t>(c.width) * c.height, 1);
            bytes = encode(huge);
        }
        if (c.result) {
            EXPECT_EQ(failureOf(bytes), c.result);
        } else {
            PngSurface surface = decode(bytes);
            EXPECT_EQ(surface.getWidth(), c.width);
            // Sample 1 at one bit is white, and this is the last pixel of the last row, so the
            // whole image must have been decoded.
            EXPECT_EQ(pixel(surface, c.width - 1, 1), 0xFFFFFFFFu);
        }
    }
}

namespace {

// The size is passed explicitly because PNG data contains zero bytes, at which a plain C string
// would end.
PngSurface builtIn() {
    return decode(std::string(reinterpret_cast<const char *>(missingIconPng), missingIconPngSize));
}

}  // namespace

TEST(MissingIconTest, HalfTransparentMarkOnTransparentGround) {
    PngSurface icon = builtIn();
    ASSERT_EQ(icon.getWidth(), 128);
    ASSERT_EQ(icon.getHeight(), 128);
    for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}})
        EXPECT_EQ(pixel(icon, x, y), 0u) << x << "," << y;
    int white = 0, halo = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint32_t p = pixel(icon, x, y);
            ASSERT_LE(p >> 24, 128u) << x << "," << y;
            // White counts only at exactly half alpha, the halo at any visible alpha as long as it
            // is pure black, so no pixel is counted twice.
            white += p == 0x80FFFFFF;
            halo += (p >> 24) > 0 && (p & 0xFFFFFF) == 0;
        }
    // The mark and its halo both cover a good part of the picture.
    EXPECT_GT(white, 1000);
    // 1000 of the 16384 pixels is about 6 percent, enough to reject a blank or nearly blank icon
    // without fixing its exact shape.
    EXPECT_GT(halo, 1000);
}

// Compares decoded pixels and not file bytes, so a different compression of the same picture still
// passes.
TEST(MissingIconTest, CompiledBytesAreWhatTheGeneratorDraws) {
    RondureTest::TempDir dir;
    const std::string path = dir.path() + "/missing.png";
    const std::string command = std::string(MISSING_ICON_GENERATOR) + " --png " + path;
    // Stops here when the generator fails, since the file read next might not exist.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    PngSurface generated(path);
    PngSurface compiled = builtIn();
    // Equal sizes must be established first, because memcmp reads that many bytes from both
    // surfaces.
    ASSERT_EQ(generated.getSize(), compiled.getSize());
    EXPECT_EQ(std::memcmp(generated.getData(), compiled.getData(), compiled.getSize()), 0)
        << "regenerate src/imaging/MissingIconData.cpp with rondure_missing_icon --source";
}
