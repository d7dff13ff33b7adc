// Drawing the digit badges once per size: the plate, then the digit over it.
#include "menu/HintBadges.h"

#include "config/Settings.h"
#include "imaging/Cartouche.h"
#include "text/TextPicture.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace Rondure {

namespace {

// The digit's font size for a badge: ink about two thirds of its height.
const double digitShare = 0.9;
// Where the badge is too small for any digit to be read.
const int smallestBadge = 6;

// `top` over `bottom`, both straight alpha.
uint32_t over(uint32_t top, uint32_t bottom) {
    const uint32_t a = top >> 24;
    const uint32_t b = (bottom >> 24) * (255 - a) / 255;
    const uint32_t alpha = a + b;
    if (alpha == 0)
        return 0;
    uint32_t result = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t channel =
            (((top >> shift) & 0xff) * a + ((bottom >> shift) & 0xff) * b) / alpha;
        result |= channel << shift;
    }
    return result;
}

}  // namespace

HintBadges::HintBadges(Display *display_, const Settings &settings_)
    : display(display_), settings(settings_) {}

HintBadges::~HintBadges() = default;

const ArgbSurface *HintBadges::badge(int digit, int size) {
    if (digit < 0 || digit > 9 || size < smallestBadge)
        return nullptr;
    if (failed)
        return nullptr;
    auto found = sizes.find(size);
    if (found == sizes.end()) {
        Digits badges;
        make(size, badges);
        if (failed)
            return nullptr;
        found = sizes.emplace(size, std::move(badges)).first;
    }
    return found->second[size_t(digit)].get();
}

void HintBadges::make(int size, Digits &badges) {
    std::vector<std::string> digits;
    for (char c = '0'; c <= '9'; ++c)
        digits.push_back(std::string(1, c));
    std::vector<std::unique_ptr<ArgbSurface>> glyphs;
    try {
        glyphs = drawTextPictures(display, settings.font.family, size * digitShare, digits,
                                  settings.font.color.getArgb());
    } catch (const char *message) {
        std::cerr << "hints: " << message << '\n';
        failed = true;
        return;
    }
    for (size_t d = 0; d < 10; ++d) {
        // As round as a plate can be: its corners must leave a middle. In
        // the plate's colour without the title plate's opacity: a digit on
        // an icon needs all the contrast it can get.
        auto badge = std::make_unique<Cartouche>(size, size, ((size - 1) >> 1) & ~1,
                                                 settings.cartoucheColor);
        const ArgbSurface &glyph = *glyphs[d];
        // Centred; a glyph larger than the plate keeps its middle.
        const int left = (size - glyph.getWidth()) / 2;
        const int top = (size - glyph.getHeight()) / 2;
        for (int y = 0; y < glyph.getHeight(); ++y) {
            if (top + y < 0 || top + y >= size)
                continue;
            const auto *from = reinterpret_cast<const uint32_t *>(
                glyph.getData() + size_t(y) * size_t(glyph.getBytesPerLine()));
            auto *to = reinterpret_cast<uint32_t *>(
                badge->getData() + size_t(top + y) * size_t(badge->getBytesPerLine()));
            for (int x = 0; x < glyph.getWidth(); ++x)
                if (left + x >= 0 && left + x < size)
                    to[left + x] = over(from[x], to[left + x]);
        }
        badges[d] = std::move(badge);
    }
}

}  // namespace Rondure
