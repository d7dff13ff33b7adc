// A rectangular pixel buffer that knows its size and row layout; base of every image.
#pragma once

namespace Rondure {

// Rows are stored top row first, with bytesPerLine a multiple of 4 and
// padding bytes at the end of each row. Pixel (x, y) starts at byte
// y * bytesPerLine + x * bytesPerPixel. A surface owns its buffer and every
// copy is deep.
class Surface {
public:
    Surface();
    Surface(const Surface &other);
    Surface &operator=(const Surface &other);
    virtual ~Surface();

    // Stores the three values and derives the other size fields; allocates nothing.
    virtual void calculateSize(int width, int height, int depth);
    // Throws "cannot allocate surface memory !"; the contents are undefined.
    // A size of 0 allocates nothing and leaves the data null.
    virtual void allocateData();
    virtual void freeData();

    // Frees this buffer, takes other's size fields, allocates through this
    // object's own allocateData and copies the bytes.
    void copy(const Surface &other);

    unsigned char *getData() { return data; }
    const unsigned char *getData() const { return data; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getDepth() const { return depth; }
    int getBytesPerPixel() const { return bytesPerPixel; }
    int getBytesPerLine() const { return bytesPerLine; }
    int getPadding() const { return padding; }
    int getSize() const { return size; }

protected:
    unsigned char *data;
    int width;
    int height;
    int depth;
    int bytesPerPixel;
    int bytesPerLine;
    int padding;
    int size;
};

}  // namespace Rondure
