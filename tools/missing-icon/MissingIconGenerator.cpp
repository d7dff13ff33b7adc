// Draws the built-in missing icon (a half-transparent white question mark with a dark halo) and writes
// it as a PNG, as the C++ source compiled into the program, and a seed corpus of PNG variants for fuzzing.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Computes the icon from distances to a question mark's outline, encodes it once in memory as a
// PNG, and then writes it in the form each command line option asks for. The same encoder serves
// the icon and the fuzzing corpus, which runs a small test pattern through many colour types and
// depths and also cuts one encoded file short in several places. An encoding failure ends the
// program, while file failures travel back as false to main, which turns them into the exit
// status.
constexpr int iconSize = 128;
constexpr double markAlpha = 128;   // the mark is half transparent
constexpr double haloAlpha = 112;   // peak of the halo, right at the mark's edge
constexpr double haloSpread = 5.5;  // gaussian width of the halo in pixels
constexpr double strokeHalfWidth = 9;

struct Point {
    double x, y;
};

double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // Position of the nearest point along the segment, 0 at a and 1 at b. A segment of no length
    // gives 0, which avoids a division by zero and measures to a.
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    // Beyond the ends the distance is to the end point itself, which gives the stroke round ends
    // and joins.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The mark as a centre line (hook arc, then a curve bending into the stem) plus a dot.
class QuestionMark {
public:
    QuestionMark() {
        const Point centre{64, 43};
        const double radius = 21;
        // Screen angles (y down): from the left, over the top, to the lower right.
        const double from = 160 * M_PI / 180, to = 410 * M_PI / 180;
        const int arcSteps = 200;
        for (int i = 0; i <= arcSteps; ++i) {
            const double angle = from + (to - from) * i / arcSteps;
            line.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
        }
        // A quadratic curve leaves the arc along its tangent and ends pointing straight down.
        const Point start = line.back();
        const double tx = -std::sin(to), ty = std::cos(to);
        // Steps along the tangent until x reaches 64. The arc ends near (77.5, 59.1), so t is
        // about 17.6 and the control point lies near (64, 70.4). As it is straight above the end
        // point, the curve arrives vertically.
        const double t = (start.x - 64) / -tx;
        const Point control{64, start.y + t * ty};
        const Point end{64, 80};
        const int curveSteps = 60;
        // Starts at 1 because the arc has already added the start point.
        for (int i = 1; i <= curveSteps; ++i) {
            const double s = double(i) / curveSteps, u = 1 - s;
            line.push_back({u * u * start.x + 2 * u * s * control.x + s * s * end.x,
                            u * u * start.y + 2 * u * s * control.y + s * s * end.y});
        }
    }

    // Signed distance to the mark's outline, negative inside.
    double distance(Point p) const {
        double stroke = 1e9;
        for (size_t i = 1; i < line.size(); ++i)
            stroke = std::min(stroke, distanceToSegment(p, line[i - 1], line[i]));
        const double dot = std::hypot(p.x - dotCentre.x, p.y - dotCentre.y) - dotRadius;
        // Taking the smaller distance joins the two shapes. At the dot's centre the stroke gives
        // 24 - 9 = 15 and the dot -10.5, so the result is -10.5, inside.
        return std::min(stroke - strokeHalfWidth, dot);
    }

private:
    std::vector<Point> line;
    Point dotCentre{64, 104};
    double dotRadius = 10.5;
};

// RGBA rows, 8 bits per channel, straight alpha.
std::vector<unsigned char> drawIcon() {
    QuestionMark mark;
    // Starts fully transparent, so pixels skipped below need no writing.
    std::vector<unsigned char> rgba(iconSize * iconSize * 4, 0);
    const int samples = 8;
    for (int y = 0; y < iconSize; ++y) {
        for (int x = 0; x < iconSize; ++x) {
            const double centre = mark.distance({x + 0.5, y + 0.5});
            // Far from the edge the coverage is known without supersampling.
            double coverage;
            // A pixel's corner is about 0.71 from its centre, so beyond a distance of 1 no sample
            // can lie across the edge.
            if (centre > 1)
                coverage = 0;
            else if (centre < -1)
                coverage = 1;
            else {
                int inside = 0;
                for (int sy = 0; sy < samples; ++sy)
                    for (int sx = 0; sx < samples; ++sx)
                        inside += mark.distance({x + (sx + 0.5) / samples, y + (sy + 0.5) / samples}) < 0;
                coverage = double(inside) / (samples * samples);
            }
            const double outside = std::max(centre, 0.0);
            // Full strength at the edge and under the mark, falling with distance: 5.5 pixels out,
            // 112 / e leaves about 41.
            const double halo = haloAlpha * std::exp(-(outside / haloSpread) * (outside / haloSpread));
            // The halo counts only for the share the mark leaves free. On the edge with half
            // coverage this is 64 + 56 = 120.
            const double alpha = coverage * markAlpha + (1 - coverage) * halo;
            unsigned char *pixel = &rgba[(y * iconSize + x) * 4];
            const int a = static_cast<int>(std::lround(alpha));
            // Also keeps the division below away from alphas near zero.
            if (a == 0)
                continue;
            // White mark over a black halo, kept straight (not premultiplied).
            const int grey = static_cast<int>(std::lround(255 * coverage * markAlpha / alpha));
            pixel[0] = pixel[1] = pixel[2] = static_cast<unsigned char>(std::min(grey, 255));
            pixel[3] = static_cast<unsigned char>(std::min(a, 128));
        }
    }
    return rgba;
}

struct Encoding {
    int colorType;
    int bitDepth;
    bool transparency;  // tRNS chunk
    bool interlaced;
};

// libpng calls this for each piece of output; the io pointer is the vector that encode registered.
void collect(png_structp png, png_bytep bytes, size_t length) {
    auto *out = static_cast<std::vector<unsigned char> *>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + length);
}

// Memory needs no flushing, but with a null pointer libpng would use its default, which treats the
// io pointer as a stdio file.
void flush(png_structp) {}

// Encodes an RGBA image in the given PNG form; channels are reduced or widened as the form needs.
std::vector<unsigned char> encode(const std::vector<unsigned char> &rgba, int width, int height,
                                  const Encoding &form, bool ancillary) {
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this setjmp. The branch exits and never returns, so
    // half-built local state is not used again.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "cannot encode PNG\n");
        std::exit(1);
    }
    png_set_write_fn(png, &out, collect, flush);
    png_set_compression_level(png, 9);
    // The header has to be set before the palette, transparency and other chunks, which depend on
    // its colour type and depth.
    png_set_IHDR(png, info, width, height, form.bitDepth, form.colorType,
                 form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The highest sample value: 1, 3, 15 or 255 for depths 1, 2, 4 and 8. Depth 16 is capped at
    // 255, as the source has 8-bit channels.
    const int levels = (1 << std::min(form.bitDepth, 8)) - 1;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    if (form.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i <= levels; ++i) {
            // Red rises, green falls, and blue wraps at 256 (entry 7 gives 259, stored as 3), so
            // neighbouring entries differ clearly.
            palette.push_back({png_byte(i * 255 / levels), png_byte(255 - i * 255 / levels), png_byte(i * 37)});
            paletteAlpha.push_back(png_byte(i * 255 / levels));
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (form.transparency)
            png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
    } else if (form.transparency) {
        // Grey and RGB forms have no alpha table; they name one colour, here black, that readers
        // treat as transparent. The format does not allow this chunk with a full alpha channel, so
        // such forms must not ask for it.
        png_color_16 key{};
        key.gray = 0;
        key.red = key.green = key.blue = 0;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // These chunks have to be set before png_write_info below, which writes them out. The time is
    // fixed, so it does not change from run to run.
    if (ancillary) {
        png_color_16 background{};
        png_set_bKGD(png, info, &background);
        png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
        png_time stamp{2026, 1, 1, 0, 0, 0};
        png_set_tIME(png, info, &stamp);
    }
    png_write_info(png, info);
    // The rows below hold one sample in each byte; packing lets libpng squeeze them to the real
    // depth.
    if (form.bitDepth < 8)
        png_set_packing(png);

    const bool grey = !(form.colorType & PNG_COLOR_MASK_COLOR);
    const bool alpha = form.colorType & PNG_COLOR_MASK_ALPHA;
    const int sampleBytes = form.bitDepth == 16 ? 2 : 1;
    std::vector<std::vector<png_byte>> rows(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char *p = &rgba[(y * width + x) * 4];
            std::vector<int> samples;
            if (form.colorType == PNG_COLOR_TYPE_PALETTE) {
                // The index comes from red alone: with 3 as the top level, red 127 gives 1 and red
                // 255 gives 3.
                samples.push_back(p[0] * levels / 255);
            } else {
                if (grey)
                    samples.push_back((p[0] * 3 + p[1] * 6 + p[2]) / 10);
                else
                    samples.insert(samples.end(), {p[0], p[1], p[2]});
                if (alpha)
                    samples.push_back(p[3]);
            }
            for (int s : samples) {
                if (sampleBytes == 2) {
                    // Distinct low bytes show whether a reader keeps the high one.
                    rows[y].push_back(png_byte(s));
                    // PNG stores 16-bit samples high byte first, so 0x40 becomes 0x40 0x1A.
                    rows[y].push_back(png_byte(s ^ 0x5A));
                } else if (form.bitDepth < 8 && form.colorType != PNG_COLOR_TYPE_PALETTE) {
                    // Scales down with truncation: at depth 4 a sample of 128 becomes 7, and at
                    // depth 1 only 255 becomes 1. Palette indexes are already in range and skip
                    // this.
                    rows[y].push_back(png_byte(s * levels / 255));
                } else {
                    rows[y].push_back(png_byte(s));
                }
            }
        }
    }
    // With interlacing, libpng wants every full row again in each pass and picks the pixels it
    // needs, so all rows are built beforehand.
    const int passes = form.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_write_row(png, rows[y].data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool writeFile(const std::string &path, const std::vector<unsigned char> &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing writes out what is still buffered and can fail too, so its result counts. The file
    // is closed even after a short write.
    return std::fclose(file) == 0 && ok;
}

bool writeSource(const std::string &path, const std::vector<unsigned char> &png) {
    std::string text =
        "// The built-in missing-icon PNG, written by tools/missing-icon; regenerate it there, never edit.\n"
        "#include \"imaging/MissingIcon.h\"\n\nnamespace Rondure {\n\nconst unsigned char missingIconPng[] = {";
    for (size_t i = 0; i < png.size(); ++i) {
        char byte[8];
        // The longest text, such as "0xff,", takes 5 characters and a terminating zero, so it fits
        // the buffer.
        std::snprintf(byte, sizeof byte, "0x%02x,", png[i]);
        text += (i % 12 == 0 ? "\n    " : " ");
        text += byte;
    }
    text += "\n};\n\nconst std::size_t missingIconPngSize = sizeof(missingIconPng);\n\n}  // namespace Rondure\n";
    return writeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// A small image with every alpha level class (0, partial, 255) and varied colours.
std::vector<unsigned char> pattern(int width, int height) {
    std::vector<unsigned char> rgba;
    // The divisors are at least 1, so a one-pixel image does not divide by zero. Column 0 is
    // transparent, and elsewhere every pixel whose x + y is divisible by 3 is opaque; the others
    // take 40 * y, kept to one byte, so row 8 gives 320 - 256 = 64.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {png_byte(x * 255 / std::max(width - 1, 1)), png_byte(y * 255 / std::max(height - 1, 1)),
                                     png_byte((x * 7 + y * 13) & 0xFF), png_byte(x == 0 ? 0 : (x + y) % 3 == 0 ? 255 : 40 * y)});
    return rgba;
}

bool writeCorpus(const std::string &dir, const std::vector<unsigned char> &icon) {
    const Encoding forms[] = {
        {PNG_COLOR_TYPE_GRAY, 1, false, false},       {PNG_COLOR_TYPE_GRAY, 2, false, false},
        {PNG_COLOR_TYPE_GRAY, 4, false, true},        {PNG_COLOR_TYPE_GRAY, 8, true, false},
        {PNG_COLOR_TYPE_GRAY, 16, false, false},      {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, true}, {PNG_COLOR_TYPE_RGB, 8, false, false},
        {PNG_COLOR_TYPE_RGB, 8, true, true},          {PNG_COLOR_TYPE_RGB, 16, true, false},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true},   {PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
        {PNG_COLOR_TYPE_PALETTE, 1, false, false},    {PNG_COLOR_TYPE_PALETTE, 2, true, false},
        {PNG_COLOR_TYPE_PALETTE, 4, true, true},      {PNG_COLOR_TYPE_PALETTE, 8, false, false},
        {PNG_COLOR_TYPE_PALETTE, 8, true, false},
    };
    const std::vector<unsigned char> image = pattern(13, 9);
    int number = 0;
    // The running number keeps names unique and in order: 17 forms and 6 special files give 00 to
    // 22.
    auto put = [&](const std::string &name, const std::vector<unsigned char> &bytes) {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%02d-", number++);
        return writeFile(dir + "/" + prefix + name, bytes);
    };
    bool ok = true;
    for (const Encoding &form : forms) {
        const std::string name = "type" + std::to_string(form.colorType) + "-depth" + std::to_string(form.bitDepth) +
                                 (form.transparency ? "-trns" : "") + (form.interlaced ? "-interlaced" : "") + ".png";
        // After the first failure the && skips both encoding and writing of the rest.
        ok = ok && put(name, encode(image, 13, 9, form, false));
    }
    const std::vector<unsigned char> whole = encode(image, 13, 9, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, true);
    ok = ok && put("one-pixel.png", encode(pattern(1, 1), 1, 1, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, false));
    ok = ok && put("truncated-half.png", {whole.begin(), whole.begin() + whole.size() / 2});
    // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk: length 4, type 4, data 13,
    // checksum 4.
    ok = ok && put("truncated-after-header.png", {whole.begin(), whole.begin() + 33});
    // The last 12 bytes are the empty IEND chunk, so all the image data is still there.
    ok = ok && put("truncated-no-end.png", {whole.begin(), whole.end() - 12});
    ok = ok && put("signature-only.png", {whole.begin(), whole.begin() + 8});
    ok = ok && put("missing-icon.png", icon);
    return ok;
}

void usage() {
    std::fprintf(stderr,
                 "usage: rondure_missing_icon [--png FILE] [--source FILE] [--corpus DIR]\n"
                 "  --png FILE     write the missing icon as a PNG file\n"
                 "  --source FILE  write it as the C++ source compiled into the program\n"
                 "  --corpus DIR   write seed PNGs for the loader's fuzzer into an existing directory\n");
}

}  // namespace

int main(int argc, char **argv) {
    // Options come in pairs after the program name, so a valid argc is odd and at least 3.
    if (argc < 3 || argc % 2 == 0) {
        usage();
        return 2;
    }
    const std::vector<unsigned char> icon =
        encode(drawIcon(), iconSize, iconSize, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, true);
    // Pairs are handled in order, and an unknown option is noticed only when reached, so files
    // named before it have already been written. Exit status 2 means wrong usage, 1 a failed
    // write.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], path = argv[i + 1];
        bool ok;
        if (option == "--png")
            ok = writeFile(path, icon);
        else if (option == "--source")
            ok = writeSource(path, icon);
        else if (option == "--corpus")
            ok = writeCorpus(path, icon);
        else {
            usage();
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "rondure_missing_icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
