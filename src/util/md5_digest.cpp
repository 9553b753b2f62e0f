#include "util/md5_digest.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/stdio_file.h"

namespace {

// Words are read and written in little-endian order byte by byte, which is right on any host;
// compilers turn the load into a single move where the host allows it.
inline uint32_t LoadLittleEndian(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreLittleEndian(uint32_t value, unsigned char* p) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

inline uint32_t RotateLeft(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Three of the four auxiliary functions, in forms that need the fewest operations; the second
// round's G(x, y, z) = (x & z) | (y & ~z) is folded into its step below.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
    return z ^ (x & (y ^ z));
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) {
    return y ^ (x | ~z);
}

#define MD5_STEP(f, a, b, c, d, x, s, t) \
    a += f(b, c, d) + (x) + (t);         \
    a = RotateLeft(a, s) + (b)

// G's two terms never have a bit set in common, so they can be added instead of or-ed; the term
// without b (the result of the step before) then starts early, which shortens the chain of
// dependent operations.
#define MD5_GSTEP(a, b, c, d, x, s, t) \
    a += (~(d) & (c)) + (x) + (t);     \
    a += (d) & (b);                    \
    a = RotateLeft(a, s) + (b)

// Transforms `blocks` consecutive 64-byte blocks; the chaining words stay in registers throughout.
void TransformBlocks(uint32_t state[4], const unsigned char* data, size_t blocks) {
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i) {
            x[i] = LoadLittleEndian(data + 4 * i);
        }
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
        MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
        MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);
        MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
        MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
        MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
        MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
        MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
        MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
        MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
        MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
        MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
        MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
        MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
        MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
        MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

        MD5_GSTEP(a, b, c, d, x[1], 5, 0xf61e2562);
        MD5_GSTEP(d, a, b, c, x[6], 9, 0xc040b340);
        MD5_GSTEP(c, d, a, b, x[11], 14, 0x265e5a51);
        MD5_GSTEP(b, c, d, a, x[0], 20, 0xe9b6c7aa);
        MD5_GSTEP(a, b, c, d, x[5], 5, 0xd62f105d);
        MD5_GSTEP(d, a, b, c, x[10], 9, 0x02441453);
        MD5_GSTEP(c, d, a, b, x[15], 14, 0xd8a1e681);
        MD5_GSTEP(b, c, d, a, x[4], 20, 0xe7d3fbc8);
        MD5_GSTEP(a, b, c, d, x[9], 5, 0x21e1cde6);
        MD5_GSTEP(d, a, b, c, x[14], 9, 0xc33707d6);
        MD5_GSTEP(c, d, a, b, x[3], 14, 0xf4d50d87);
        MD5_GSTEP(b, c, d, a, x[8], 20, 0x455a14ed);
        MD5_GSTEP(a, b, c, d, x[13], 5, 0xa9e3e905);
        MD5_GSTEP(d, a, b, c, x[2], 9, 0xfcefa3f8);
        MD5_GSTEP(c, d, a, b, x[7], 14, 0x676f02d9);
        MD5_GSTEP(b, c, d, a, x[12], 20, 0x8d2a4c8a);

        MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);
        MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
        MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122);
        MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
        MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);
        MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
        MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
        MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
        MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);
        MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
        MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);
        MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
        MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);
        MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
        MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
        MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);

        MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
        MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
        MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
        MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
        MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
        MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
        MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
        MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
        MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
        MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
        MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
        MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
        MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
        MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
        MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
        MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_STEP

constexpr size_t kReadSize = 1024;
// The stream's own buffer: large enough that the operating system is asked for big pieces while
// the digest still takes its 1024 bytes at a time.
constexpr size_t kStreamBufferSize = 64 * 1024;

}  // namespace

CMd5Digest::CMd5Digest() {
    m_padding[0] = 0x80;
    std::memset(m_padding + 1, 0, sizeof m_padding - 1);
}

CMd5Digest::~CMd5Digest() = default;

int CMd5Digest::DigestFile(const char* path, char* out) {
    // A directory, a FIFO or a device does not open (platform/stdio_file.h): it is no file to digest.
    // Declared before the stream, so that it outlives the stream that uses it.
    std::unique_ptr<char[]> streamBuffer(new char[kStreamBufferSize]);
    StdioFile file = OpenStdioFile(path, "rb");
    if (!file) {
        return -1;
    }
    std::setvbuf(file.get(), streamBuffer.get(), _IOFBF, kStreamBufferSize);

    Context context;
    Begin(context);
    unsigned char piece[kReadSize];
    // A read error ends the input like the end of the file does.
    for (;;) {
        size_t got = std::fread(piece, 1, sizeof piece, file.get());
        if (got == 0) {
            break;
        }
        Add(context, piece, got);
    }
    file.reset();
    FinishText(context, out);
    return 0;
}

void CMd5Digest::FinishText(Context& context, char* out) {
    unsigned char digest[16];
    Finish(context, digest);
    static const char kHexDigits[] = "0123456789abcdef";
    char* end = out + std::strlen(out);
    for (unsigned char byte : digest) {
        *end++ = kHexDigits[byte >> 4];
        *end++ = kHexDigits[byte & 0x0f];
    }
    *end = '\0';
}

void CMd5Digest::Begin(Context& context) {
    // The padding, set once by the constructor, is only read from here on: one object can serve
    // digests on several threads at once, each with its own context (the delta's scan does).
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.count[0] = 0;
    context.count[1] = 0;
}

void CMd5Digest::Add(Context& context, const unsigned char* bytes, size_t length) {
    size_t gathered = (context.count[0] >> 3) & 0x3f;
    uint64_t bits = (static_cast<uint64_t>(context.count[1]) << 32 | context.count[0]) +
                    (static_cast<uint64_t>(length) << 3);
    context.count[0] = static_cast<uint32_t>(bits);
    context.count[1] = static_cast<uint32_t>(bits >> 32);

    if (gathered > 0) {
        size_t room = 64 - gathered;
        if (length < room) {
            std::memcpy(context.buffer + gathered, bytes, length);
            return;
        }
        std::memcpy(context.buffer + gathered, bytes, room);
        TransformBlocks(context.state, context.buffer, 1);
        bytes += room;
        length -= room;
    }
    size_t blocks = length / 64;
    TransformBlocks(context.state, bytes, blocks);
    bytes += blocks * 64;
    length -= blocks * 64;
    if (length > 0) {
        std::memcpy(context.buffer, bytes, length);
    }
}

void CMd5Digest::Finish(Context& context, unsigned char digest[16]) {
    unsigned char bitCount[8];
    StoreLittleEndian(context.count[0], bitCount);
    StoreLittleEndian(context.count[1], bitCount + 4);

    size_t gathered = (context.count[0] >> 3) & 0x3f;
    size_t fill = gathered < 56 ? 56 - gathered : 120 - gathered;
    Add(context, m_padding, fill);
    Add(context, bitCount, sizeof bitCount);

    for (int i = 0; i < 4; ++i) {
        StoreLittleEndian(context.state[i], digest + 4 * i);
    }
    std::memset(&context, 0, sizeof context);
}
