// The launcher's own decoding of its pictures must give what gdk-pixbuf's loaders give: the splash
// is checked pixel by pixel on the screen, and the icon goes to the window manager as it is.
#include "app/gtk/bitmap_pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/gtk/window_resources.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& out, uint32_t value) {
    out.push_back(value & 0xff);
    out.push_back(value >> 8 & 0xff);
}
void Put32(Bytes& out, uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

size_t Padded(size_t rowBytes) { return (rowBytes + 3) / 4 * 4; }

// BITMAPINFOHEADER of an uncompressed image, or of a longer version when `size` says so (its
// further fields zero but for the bit fields, which follow the 40 bytes in every version).
void PutInfoHeader(Bytes& out, int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                   uint32_t size = 40) {
    Put32(out, size);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, compression);
    for (int i = 0; i < 5; ++i) {
        Put32(out, 0);
    }
    out.resize(out.size() + size - 40, 0);
}

// The bit fields current tools write for 32-bit pixels: red, green, blue, then alpha.
void PutStandardMasks(Bytes& out, size_t at) {
    const uint32_t masks[] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
    for (size_t i = 0; i < 4; ++i) {
        for (size_t b = 0; b < 4; ++b) {
            out[at + i * 4 + b] = static_cast<uint8_t>(masks[i] >> (8 * b));
        }
    }
}

// Colour rows of a width x rows image whose pixel (x, y) in file order is a pattern of both; at 32
// bits with an alpha byte that is the pattern too (`alpha`) or 0.
void PutColourRows(Bytes& out, int width, int rows, int bits = 24, bool alpha = false) {
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            out.push_back(static_cast<uint8_t>(10 + x * 40));  // blue
            out.push_back(static_cast<uint8_t>(20 + y * 60));  // green
            out.push_back(static_cast<uint8_t>(200 - x * y));  // red
            if (bits == 32) {
                out.push_back(alpha ? static_cast<uint8_t>(255 - (x + y) * 30) : 0);
            }
        }
        out.resize(out.size() + Padded(width * bits / 8) - width * bits / 8, 0);
    }
}

// A 32-bit bitmap file: uncompressed, or with bit fields after a 40-byte header or inside a 124-byte
// one (what ImageMagick writes by default).
Bytes Bitmap32File(int width, int height, uint32_t compression, uint32_t headerSize = 40) {
    Bytes out = {'B', 'M'};
    const size_t masks = compression == 3 && headerSize == 40 ? 12 : 0;
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(14 + headerSize + masks));
    PutInfoHeader(out, width, height, 32, compression, headerSize);
    out.resize(out.size() + masks, 0);
    if (compression == 3) {
        PutStandardMasks(out, 14 + 40);
    }
    PutColourRows(out, width, height < 0 ? -height : height, 32, true);
    return out;
}

Bytes BitmapFile(int width, int height, uint16_t bits = 24, uint32_t compression = 0) {
    Bytes out = {'B', 'M'};
    const int rows = height < 0 ? -height : height;
    Put32(out, 0);  // file size: unused by the readers
    Put32(out, 0);
    Put32(out, 54);
    PutInfoHeader(out, width, height, bits, compression);
    PutColourRows(out, width, rows);
    Put32(out, 0);  // some writers leave extra bytes at the end
    return out;
}

// An icon file with one 24-bit image (or a 32-bit one, its alpha the pattern or 0); every third
// pixel, counted in file order, is masked.
Bytes IconFile(int width, int height, int bits = 24, bool alpha = false) {
    Bytes out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    const size_t maskRow = Padded((width + 7) / 8);
    const size_t imageSize = 40 + Padded(width * bits / 8) * height + maskRow * height;
    out.push_back(static_cast<uint8_t>(width));
    out.push_back(static_cast<uint8_t>(height));
    out.push_back(0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, static_cast<uint32_t>(imageSize));
    Put32(out, 22);
    PutInfoHeader(out, width, height * 2, static_cast<uint16_t>(bits));
    PutColourRows(out, width, height, bits, alpha);
    for (int y = 0, n = 0; y < height; ++y) {
        Bytes row(maskRow, 0);
        for (int x = 0; x < width; ++x, ++n) {
            if (n % 3 == 0) {
                row[x / 8] |= 0x80 >> (x % 8);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

struct BytesRef {
    explicit BytesRef(const Bytes& data) : bytes(g_bytes_new(data.data(), data.size())) {}
    ~BytesRef() { g_bytes_unref(bytes); }
    GBytes* bytes;
};

// The picture through gdk-pixbuf's own loader for the file type.
GdkPixbuf* LoaderPicture(const Bytes& file, const char* type) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    EXPECT_NE(loader, nullptr) << type;
    if (loader == nullptr) {
        return nullptr;
    }
    const bool written = gdk_pixbuf_loader_write(loader, file.data(), file.size(), nullptr) &&
                         gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* picture = written ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (picture != nullptr) {
        g_object_ref(picture);
    }
    g_object_unref(loader);
    return picture;
}

// Same size, channels and pixels (row padding aside).
void ExpectSamePicture(GdkPixbuf* ours, GdkPixbuf* theirs, const std::string& what) {
    ASSERT_NE(ours, nullptr) << what;
    ASSERT_NE(theirs, nullptr) << what;
    ASSERT_EQ(gdk_pixbuf_get_width(ours), gdk_pixbuf_get_width(theirs)) << what;
    ASSERT_EQ(gdk_pixbuf_get_height(ours), gdk_pixbuf_get_height(theirs)) << what;
    ASSERT_EQ(gdk_pixbuf_get_n_channels(ours), gdk_pixbuf_get_n_channels(theirs)) << what;
    EXPECT_EQ(gdk_pixbuf_get_has_alpha(ours), gdk_pixbuf_get_has_alpha(theirs)) << what;
    const size_t rowBytes = static_cast<size_t>(gdk_pixbuf_get_width(ours)) * gdk_pixbuf_get_n_channels(ours);
    int differentRows = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(ours); ++y) {
        const guchar* a = gdk_pixbuf_read_pixels(ours) + static_cast<size_t>(gdk_pixbuf_get_rowstride(ours)) * y;
        const guchar* b = gdk_pixbuf_read_pixels(theirs) + static_cast<size_t>(gdk_pixbuf_get_rowstride(theirs)) * y;
        differentRows += std::string(a, a + rowBytes) != std::string(b, b + rowBytes);
    }
    EXPECT_EQ(differentRows, 0) << what;
}

TEST(BitmapPictures, TheBuiltInPicturesAreWhatTheLoadersMakeOfThem) {
    const struct {
        const char* path;
        GdkPixbuf* (*load)();
    } cases[] = {
        {"/org/lorvane/launcher/splash.bmp", &LoadSplashPicture},
        {"/org/lorvane/launcher/lorvane.ico", &LoadProgramIcon},
    };
    for (const auto& c : cases) {
        GdkPixbuf* ours = c.load();
        GdkPixbuf* theirs = gdk_pixbuf_new_from_resource(c.path, nullptr);
        ExpectSamePicture(ours, theirs, c.path);
        for (GdkPixbuf* picture : {ours, theirs}) {
            if (picture != nullptr) {
                g_object_unref(picture);
            }
        }
    }
}

TEST(BitmapPictures, DecodesLikeTheLoaders) {
    // Widths with and without row padding, bottom-up and top-down rows, and the icon's mask.
    const struct {
        const char* what;
        Bytes file;
        const char* type;
    } cases[] = {
        {"bitmap 4x3", BitmapFile(4, 3), "bmp"},
        {"bitmap 5x2, padded rows", BitmapFile(5, 2), "bmp"},
        {"bitmap 3x4, top-down", BitmapFile(3, -4), "bmp"},
        {"bitmap 1x1", BitmapFile(1, 1), "bmp"},
        {"icon 16x16", IconFile(16, 16), "ico"},
        {"icon 5x3, padded rows", IconFile(5, 3), "ico"},
        {"icon 32x32, 32-bit with alpha", IconFile(32, 32, 32, true), "ico"},
    };
    for (const auto& c : cases) {
        BytesRef file(c.file);
        GdkPixbuf* ours = std::string(c.type) == "bmp" ? PictureFromBitmapFile(file.bytes) : PictureFromIconFile(file.bytes);
        GdkPixbuf* theirs = LoaderPicture(c.file, c.type);
        ExpectSamePicture(ours, theirs, c.what);
        for (GdkPixbuf* picture : {ours, theirs}) {
            if (picture != nullptr) {
                g_object_unref(picture);
            }
        }
    }
}

// A 32-bit icon whose alpha is 0 everywhere is drawn by its mask, as Windows draws it (gdk-pixbuf's
// loader would make it wholly transparent).
TEST(BitmapPictures, A32BitIconWithoutAlphaIsDrawnByItsMask) {
    BytesRef file(IconFile(5, 3, 32, false));
    GdkPixbuf* picture = PictureFromIconFile(file.bytes);
    ASSERT_NE(picture, nullptr);
    std::string alphas;
    for (int y = 2, n = 0; y >= 0; --y) {  // file order: bottom row first
        for (int x = 0; x < 5; ++x, ++n) {
            const guchar* pixel = gdk_pixbuf_read_pixels(picture) +
                                  static_cast<size_t>(gdk_pixbuf_get_rowstride(picture)) * y + x * 4;
            alphas += pixel[3] == 0 ? (n % 3 == 0 ? 'm' : '?') : (pixel[3] == 255 && n % 3 != 0 ? 'o' : '!');
            EXPECT_EQ(pixel[2], static_cast<guchar>(10 + x * 40)) << x << "," << y;  // blue
        }
    }
    EXPECT_EQ(alphas, "moomoomoomoomoo");  // m: masked, transparent; o: opaque
    g_object_unref(picture);
}

// A 32-bit splash shows the colours of the same picture at 24 bits: its alpha is left out, as the
// Windows build's picture control leaves it.
TEST(BitmapPictures, A32BitBitmapIsTheSamePictureAsAt24Bits) {
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"uncompressed", Bitmap32File(5, 3, 0)},
        {"bit fields after the header", Bitmap32File(5, 3, 3)},
        {"bit fields in a 124-byte header", Bitmap32File(5, 3, 3, 124)},
        {"top-down, bit fields in a 124-byte header", Bitmap32File(5, -3, 3, 124)},
    };
    const Bytes reference24 = BitmapFile(5, 3);
    for (const auto& c : cases) {
        BytesRef file(c.file);
        BytesRef reference(c.what[0] == 't' ? BitmapFile(5, -3) : reference24);
        GdkPixbuf* ours = PictureFromBitmapFile(file.bytes);
        GdkPixbuf* expected = PictureFromBitmapFile(reference.bytes);
        ExpectSamePicture(ours, expected, c.what);
        for (GdkPixbuf* picture : {ours, expected}) {
            if (picture != nullptr) {
                g_object_unref(picture);
            }
        }
    }
}

TEST(BitmapPictures, RefusesWhatItDoesNotDecode) {
    Bytes truncated = BitmapFile(4, 3);
    truncated.resize(54 + 12 * 2);
    Bytes badMagic = BitmapFile(4, 3);
    badMagic[0] = 'X';
    Bytes pastTheEnd = BitmapFile(4, 3);
    pastTheEnd[10] = 0xf0;  // pixel data said to start beyond the file
    Bytes iconOddHeight = IconFile(4, 4);
    iconOddHeight[6 + 16 + 8] = 7;  // header height no longer twice the image's
    Bytes iconTruncated = IconFile(16, 16);
    iconTruncated.resize(iconTruncated.size() - 1);  // one byte of the mask missing
    Bytes other565 = Bitmap32File(4, 3, 3, 124);
    other565[14 + 40] = 0x00;  // red's mask no longer 0x00ff0000
    other565[14 + 40 + 1] = 0xf8;
    Bytes iconPastTheEnd = IconFile(4, 4);
    iconPastTheEnd[6 + 12 + 2] = 0x10;  // image offset beyond the file

    const struct {
        const char* what;
        Bytes file;
        bool icon;
    } cases[] = {
        {"empty", {}, false},
        {"truncated pixels", truncated, false},
        {"not BM", badMagic, false},
        {"pixels past the end", pastTheEnd, false},
        {"8 bits a pixel", BitmapFile(4, 3, 8), false},
        {"run-length compressed", BitmapFile(4, 3, 24, 1), false},
        {"16 bits a pixel", BitmapFile(4, 3, 16), false},
        {"bit fields at 24 bits", BitmapFile(4, 3, 24, 3), false},
        {"bit fields other than a byte each", other565, false},
        {"zero width", BitmapFile(0, 3), false},
        {"zero height", BitmapFile(4, 0), false},
        {"absurd width", BitmapFile(100000, 1), false},
        {"a bitmap as an icon", BitmapFile(4, 4), true},
        {"empty icon", {}, true},
        {"icon of odd header height", iconOddHeight, true},
        {"icon without its full mask", iconTruncated, true},
        {"icon image past the end", iconPastTheEnd, true},
    };
    for (const auto& c : cases) {
        BytesRef file(c.file);
        GdkPixbuf* picture = c.icon ? PictureFromIconFile(file.bytes) : PictureFromBitmapFile(file.bytes);
        EXPECT_EQ(picture, nullptr) << c.what;
        if (picture != nullptr) {
            g_object_unref(picture);
        }
    }
}

}  // namespace
