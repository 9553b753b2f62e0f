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

// BITMAPINFOHEADER of an uncompressed image.
void PutInfoHeader(Bytes& out, int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0) {
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, compression);
    for (int i = 0; i < 5; ++i) {
        Put32(out, 0);
    }
}

// Colour rows of a width x rows image whose pixel (x, y) in file order is a pattern of both.
void PutColourRows(Bytes& out, int width, int rows) {
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            out.push_back(static_cast<uint8_t>(10 + x * 40));  // blue
            out.push_back(static_cast<uint8_t>(20 + y * 60));  // green
            out.push_back(static_cast<uint8_t>(200 - x * y));  // red
        }
        out.resize(out.size() + Padded(width * 3) - width * 3, 0);
    }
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

// An icon file with one 24-bit image; every third pixel, counted in file order, is masked.
Bytes IconFile(int width, int height) {
    Bytes out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    const size_t maskRow = Padded((width + 7) / 8);
    const size_t imageSize = 40 + Padded(width * 3) * height + maskRow * height;
    out.push_back(static_cast<uint8_t>(width));
    out.push_back(static_cast<uint8_t>(height));
    out.push_back(0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, static_cast<uint32_t>(imageSize));
    Put32(out, 22);
    PutInfoHeader(out, width, height * 2, 24);
    PutColourRows(out, width, height);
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
