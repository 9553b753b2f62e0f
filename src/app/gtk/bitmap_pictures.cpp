#include "app/gtk/bitmap_pictures.h"

#include <cstdint>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kIconDirSize = 6;
constexpr size_t kIconEntrySize = 16;
constexpr int kMaxSide = 4096;  // far above any built-in picture; keeps the sizes below in range

// A bounds-checked view of the file's bytes; every field is little-endian.
class Bytes {
  public:
    explicit Bytes(GBytes* bytes) {
        gsize size = 0;
        m_data = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
        m_size = size;
    }
    bool Has(size_t offset, size_t length) const {
        return m_data != nullptr && offset <= m_size && length <= m_size - offset;
    }
    uint32_t U16(size_t at) const { return m_data[at] | m_data[at + 1] << 8; }
    uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
    const uint8_t* At(size_t at) const { return m_data + at; }

  private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// BITMAPINFOHEADER at `at`, of an uncompressed 24-bit image; `height` may be negative (top-down).
struct InfoHeader {
    int width = 0;
    int height = 0;
};

bool ReadInfoHeader(const Bytes& bytes, size_t at, InfoHeader& info) {
    if (!bytes.Has(at, kInfoHeaderSize) || bytes.U32(at) < kInfoHeaderSize) {
        return false;
    }
    info.width = static_cast<int32_t>(bytes.U32(at + 4));
    info.height = static_cast<int32_t>(bytes.U32(at + 8));
    const bool uncompressed24 = bytes.U16(at + 12) == 1 && bytes.U16(at + 14) == 24 && bytes.U32(at + 16) == 0;
    return uncompressed24 && info.width > 0 && info.width <= kMaxSide && info.height != 0 &&
           info.height >= -kMaxSide && info.height <= kMaxSide;
}

// Rows of the file are padded to four bytes.
size_t RowBytes(int width, int bitsPerPixel) {
    return (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// Copies the BGR rows at `pixels` (bottom-up unless `topDown`) into `picture`, which has 3 or 4
// channels; a fourth channel is set opaque.
void CopyPixels(const uint8_t* pixels, bool topDown, GdkPixbuf* picture) {
    const int width = gdk_pixbuf_get_width(picture);
    const int height = gdk_pixbuf_get_height(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    guchar* out = gdk_pixbuf_get_pixels(picture);
    const size_t rowBytes = RowBytes(width, 24);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + rowBytes * static_cast<size_t>(topDown ? y : height - 1 - y);
        guchar* row = out + static_cast<size_t>(stride) * y;
        for (int x = 0; x < width; ++x, in += 3, row += channels) {
            row[0] = in[2];
            row[1] = in[1];
            row[2] = in[0];
            if (channels == 4) {
                row[3] = 0xff;
            }
        }
    }
}

}  // namespace

GdkPixbuf* PictureFromBitmapFile(GBytes* file) {
    const Bytes bytes(file);
    InfoHeader info;
    if (!bytes.Has(0, kFileHeaderSize) || bytes.U16(0) != 0x4d42 /* "BM" */ ||
        !ReadInfoHeader(bytes, kFileHeaderSize, info)) {
        return nullptr;
    }
    const int height = info.height < 0 ? -info.height : info.height;
    const size_t offset = bytes.U32(10);
    if (!bytes.Has(offset, RowBytes(info.width, 24) * height)) {
        return nullptr;
    }
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, info.width, height);
    if (picture != nullptr) {
        CopyPixels(bytes.At(offset), info.height < 0, picture);
    }
    return picture;
}

GdkPixbuf* PictureFromIconFile(GBytes* file) {
    const Bytes bytes(file);
    if (!bytes.Has(0, kIconDirSize + kIconEntrySize) || bytes.U16(0) != 0 || bytes.U16(2) != 1 ||
        bytes.U16(4) == 0) {
        return nullptr;
    }
    // The image's header gives the colour rows and the mask rows together: twice the height.
    const size_t at = bytes.U32(kIconDirSize + 12);
    InfoHeader info;
    if (!ReadInfoHeader(bytes, at, info) || info.height <= 0 || info.height % 2 != 0) {
        return nullptr;
    }
    const int width = info.width;
    const int height = info.height / 2;
    const size_t colourAt = at + bytes.U32(at);
    const size_t maskAt = colourAt + RowBytes(width, 24) * height;
    const size_t maskRowBytes = RowBytes(width, 1);
    if (!bytes.Has(colourAt, maskAt - colourAt) || !bytes.Has(maskAt, maskRowBytes * height)) {
        return nullptr;
    }
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (picture == nullptr) {
        return nullptr;
    }
    CopyPixels(bytes.At(colourAt), false, picture);
    // A set mask bit makes the pixel transparent; the mask's rows are bottom-up as well.
    const int stride = gdk_pixbuf_get_rowstride(picture);
    guchar* out = gdk_pixbuf_get_pixels(picture);
    for (int y = 0; y < height; ++y) {
        const uint8_t* mask = bytes.At(maskAt + maskRowBytes * static_cast<size_t>(height - 1 - y));
        for (int x = 0; x < width; ++x) {
            if (mask[x / 8] & (0x80 >> (x % 8))) {
                out[static_cast<size_t>(stride) * y + static_cast<size_t>(x) * 4 + 3] = 0;
            }
        }
    }
    return picture;
}
