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

// BITMAPINFOHEADER at `at` (or a later version of it), of a 24-bit or 32-bit image, uncompressed or,
// at 32 bits, with the bit fields current tools write (blue, green, red and alpha, a byte each, in
// that order); `height` may be negative (top-down).
struct InfoHeader {
    int width = 0;
    int height = 0;
    int bits = 24;
    size_t colourMasks = 0;  // bytes of bit fields after a 40-byte header, before the pixels
};

constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;

bool ReadInfoHeader(const Bytes& bytes, size_t at, InfoHeader& info) {
    if (!bytes.Has(at, kInfoHeaderSize) || bytes.U32(at) < kInfoHeaderSize) {
        return false;
    }
    info.width = static_cast<int32_t>(bytes.U32(at + 4));
    info.height = static_cast<int32_t>(bytes.U32(at + 8));
    info.bits = static_cast<int>(bytes.U16(at + 14));
    const uint32_t compression = bytes.U32(at + 16);
    bool pixelsKnown = bytes.U16(at + 12) == 1 && (info.bits == 24 || info.bits == 32) && compression == kRgb;
    if (info.bits == 32 && compression == kBitFields) {
        // The masks follow a 40-byte header and lie inside the later, longer ones at the same place.
        info.colourMasks = bytes.U32(at) == kInfoHeaderSize ? 12 : 0;
        pixelsKnown = bytes.U16(at + 12) == 1 && bytes.Has(at + kInfoHeaderSize, 12) &&
                      bytes.U32(at + 40) == 0x00ff0000 && bytes.U32(at + 44) == 0x0000ff00 &&
                      bytes.U32(at + 48) == 0x000000ff;
    }
    return pixelsKnown && info.width > 0 && info.width <= kMaxSide && info.height != 0 &&
           info.height >= -kMaxSide && info.height <= kMaxSide;
}

// Rows of the file are padded to four bytes.
size_t RowBytes(int width, int bitsPerPixel) {
    return (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// Copies the BGR (24 bits) or BGRA (32 bits) rows at `pixels` (bottom-up unless `topDown`) into
// `picture`, which has 3 or 4 channels. A fourth channel takes the file's alpha when `withAlpha`,
// otherwise it is set opaque.
void CopyPixels(const uint8_t* pixels, int bits, bool topDown, bool withAlpha, GdkPixbuf* picture) {
    const int width = gdk_pixbuf_get_width(picture);
    const int height = gdk_pixbuf_get_height(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const int step = bits / 8;
    guchar* out = gdk_pixbuf_get_pixels(picture);
    const size_t rowBytes = RowBytes(width, bits);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = pixels + rowBytes * static_cast<size_t>(topDown ? y : height - 1 - y);
        guchar* row = out + static_cast<size_t>(stride) * y;
        for (int x = 0; x < width; ++x, in += step, row += channels) {
            row[0] = in[2];
            row[1] = in[1];
            row[2] = in[0];
            if (channels == 4) {
                row[3] = withAlpha ? in[3] : 0xff;
            }
        }
    }
}

// Whether any pixel of 32-bit rows has an alpha other than 0: writers that leave the byte at 0
// everywhere mean the mask to say what is transparent, as Windows reads such an icon.
bool CarriesAlpha(const uint8_t* pixels, int width, int height) {
    const size_t rowBytes = RowBytes(width, 32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[rowBytes * static_cast<size_t>(y) + static_cast<size_t>(x) * 4 + 3] != 0) {
                return true;
            }
        }
    }
    return false;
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
    if (!bytes.Has(offset, RowBytes(info.width, info.bits) * height)) {
        return nullptr;
    }
    // The splash is opaque: a 32-bit file's alpha is not looked at, as the Windows build's picture
    // control does not.
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, info.width, height);
    if (picture != nullptr) {
        CopyPixels(bytes.At(offset), info.bits, info.height < 0, false, picture);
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
    const size_t colourAt = at + bytes.U32(at) + info.colourMasks;
    const size_t maskAt = colourAt + RowBytes(width, info.bits) * height;
    const size_t maskRowBytes = RowBytes(width, 1);
    if (!bytes.Has(colourAt, maskAt - colourAt)) {
        return nullptr;
    }
    // A 32-bit image with alpha is drawn by its alpha, and its mask (which some writers leave out)
    // is not read; otherwise the mask says which pixels are transparent.
    if (info.bits == 32 && CarriesAlpha(bytes.At(colourAt), width, height)) {
        GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
        if (picture != nullptr) {
            CopyPixels(bytes.At(colourAt), 32, false, true, picture);
        }
        return picture;
    }
    if (!bytes.Has(maskAt, maskRowBytes * height)) {
        return nullptr;
    }
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (picture == nullptr) {
        return nullptr;
    }
    CopyPixels(bytes.At(colourAt), info.bits, false, false, picture);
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
