// The mark drawn on menu items that have open windows, and where it sits.
#pragma once

#include <string>

namespace Rondure {

class ArgbSurfaceSizeMap;

class ActiveIndicator {
public:
    // One enumeration for both directions; xAlignment takes Left, Right or
    // Center, yAlignment Top, Bottom or Center.
    enum Alignment { Left = 0, Right = 1, Top = 2, Bottom = 3, Center = 4 };

    ActiveIndicator() = default;
    virtual ~ActiveIndicator();
    ActiveIndicator(const ActiveIndicator &) = delete;
    ActiveIndicator &operator=(const ActiveIndicator &) = delete;

    // Replaces the image; on a decoding failure the message is thrown and
    // the indicator is left without an image.
    virtual void load(const std::string &file);
    // "left", "center", "right"; any other word changes nothing and gives false.
    virtual bool setXAlignment(const std::string &word);
    // "top", "center", "bottom"; any other word changes nothing and gives false.
    virtual bool setYAlignment(const std::string &word);
    // No image, Right, Bottom.
    virtual void reset();

    // Where a mark of `mark` pixels goes inside an icon box `width` wide
    // (or `height` high), from the box's left (top) edge.
    int xOffset(int width, int mark) const { return offset(xAlignment == Right, xAlignment == Center, width, mark); }
    int yOffset(int height, int mark) const { return offset(yAlignment == Bottom, yAlignment == Center, height, mark); }

    // Null when none is loaded: the item's own icon then serves as the mark.
    ArgbSurfaceSizeMap *image = nullptr;
    Alignment xAlignment = Right;
    Alignment yAlignment = Bottom;

private:
    static int offset(bool far, bool centre, int box, int mark) {
        return far ? box - mark : centre ? (box - mark) >> 1 : 0;
    }
};

}  // namespace Rondure
