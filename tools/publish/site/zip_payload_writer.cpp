// A single-entry zip archive written with zlib: local header, raw deflate data, central directory,
// end record. The local header is written first with zero CRC and sizes and patched once the data is
// known, so no data descriptor is needed and readers that trust the local header are served too.
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "site/file_handle.h"
#include "site/payload_writer.h"
#include "util/md5_digest.h"

namespace {

// WriteZipPayload reads the source once, passing each block through the MD5 digest, the CRC-32 and
// the compressor, so memory use does not grow with file size. The facts both headers need gather
// in one EntryFields, which LocalHeader and CentralDirectoryAndEnd serialise through LittleEndian,
// so the two records agree. The header can be overwritten in place because its length depends only
// on the entry name. The result is filled in only after the destination has been closed
// successfully.
constexpr uint16_t kVersion = 20;  // 2.0: deflate; made on MS-DOS, so the external attributes are DOS ones
constexpr uint16_t kFlagUtf8Name = 0x0800;
constexpr uint16_t kMethodDeflate = 8;
// The largest value a 32-bit size or offset field holds; no zip64 records are written, so anything
// above it is refused.
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

// Frees zlib's internal state before the struct itself, so a stream left to this deleter must have
// passed deflateInit2.
struct DeflateEnder {
    void operator()(z_stream* stream) const {
        deflateEnd(stream);
        delete stream;
    }
};
using DeflateStream = std::unique_ptr<z_stream, DeflateEnder>;

// Builds a record low byte first whatever the host's byte order: U32(0x04034b50) appends 50 4b 03
// 04.
class LittleEndian {
  public:
    // Keeps only the low 16 bits, so callers must check the range first, as WriteZipPayload does
    // for the name length.
    void U16(uint32_t value) {
        m_bytes.push_back(static_cast<unsigned char>(value));
        m_bytes.push_back(static_cast<unsigned char>(value >> 8));
    }
    void U32(uint32_t value) {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    void Bytes(const std::string& text) { m_bytes.insert(m_bytes.end(), text.begin(), text.end()); }
    const std::vector<unsigned char>& bytes() const { return m_bytes; }

  private:
    std::vector<unsigned char> m_bytes;
};

// Packs the date into the high half and the time into the low half, so U32 emits the time field
// first, as zip headers need. For 2024-03-15 10:30:20 the date is 0x586F and the time 0x53CA,
// giving 0x586F53CA.
uint32_t DosDateTime(std::time_t when) {
    std::tm local{};
    // If the conversion fails, the zeroed struct has year 0 and takes the 1980 branch below.
    if (const std::tm* converted = std::localtime(&when)) {
        local = *converted;
    }
    // MS-DOS dates run from 1980 to 2107.
    if (local.tm_year < 80) {
        return (0u << 25) | (1u << 21) | (1u << 16);  // 1980-01-01 00:00
    }
    // The year field has seven bits: 207 - 80 = 127 is its largest value, and a later year would
    // overflow it.
    if (local.tm_year > 207) {
        local.tm_year = 207;
    }
    uint32_t date = (static_cast<uint32_t>(local.tm_year - 80) << 9) |
                    (static_cast<uint32_t>(local.tm_mon + 1) << 5) | static_cast<uint32_t>(local.tm_mday);
    // Seconds are stored in units of two, so 59 becomes 29 and reads back as 58.
    uint32_t time = (static_cast<uint32_t>(local.tm_hour) << 11) |
                    (static_cast<uint32_t>(local.tm_min) << 5) | static_cast<uint32_t>(local.tm_sec / 2);
    return (date << 16) | time;
}

bool HasHighBytes(const std::string& text) {
    // The bytes must be unsigned here: where char is signed, no value would ever reach 0x80.
    for (unsigned char byte : text) {
        if (byte >= 0x80) {
            return true;
        }
    }
    return false;
}

// The flags and time are set before the first header is written; the CRC and sizes stay zero until
// compression ends.
struct EntryFields {
    uint16_t flags = 0;
    uint32_t dosTime = 0;
    uint32_t crc = 0;
    uint32_t compressed = 0;
    uint32_t uncompressed = 0;
};

// Always 30 bytes plus the name, which lets the second call's output cover the first exactly.
LittleEndian LocalHeader(const EntryFields& entry, const std::string& name) {
    LittleEndian out;
    out.U32(0x04034b50);
    out.U16(kVersion);
    out.U16(entry.flags);
    out.U16(kMethodDeflate);
    out.U32(entry.dosTime);
    out.U32(entry.crc);
    out.U32(entry.compressed);
    out.U32(entry.uncompressed);
    out.U16(static_cast<uint32_t>(name.size()));
    out.U16(0);  // extra field length
    out.Bytes(name);
    return out;
}

// `centralOffset` is where this block will start in the file, just past the compressed data. The
// block is 46 bytes plus the name, then a 22-byte end record: 73 bytes for a five-byte name.
LittleEndian CentralDirectoryAndEnd(const EntryFields& entry, const std::string& name,
                                    uint32_t centralOffset) {
    LittleEndian out;
    out.U32(0x02014b50);
    out.U16(kVersion);  // made by
    out.U16(kVersion);  // needed to extract
    out.U16(entry.flags);
    out.U16(kMethodDeflate);
    out.U32(entry.dosTime);
    out.U32(entry.crc);
    out.U32(entry.compressed);
    out.U32(entry.uncompressed);
    out.U16(static_cast<uint32_t>(name.size()));
    out.U16(0);  // extra field length
    out.U16(0);  // comment length
    out.U16(0);  // disk number start
    out.U16(0);  // internal attributes
    out.U32(0);  // external attributes: a plain file
    out.U32(0);  // local header offset
    out.Bytes(name);
    // Taken before the end record joins the same buffer, since the size must cover the central
    // directory alone.
    uint32_t centralSize = static_cast<uint32_t>(out.bytes().size());
    out.U32(0x06054b50);
    out.U16(0);  // this disk
    out.U16(0);  // disk of the central directory
    out.U16(1);  // entries on this disk
    out.U16(1);  // entries in total
    out.U32(centralSize);
    out.U32(centralOffset);
    out.U16(0);  // comment length
    return out;
}

bool WriteAll(std::FILE* file, const unsigned char* bytes, size_t count) {
    return std::fwrite(bytes, 1, count, file) == count;
}

bool WriteAll(std::FILE* file, const LittleEndian& record) {
    return WriteAll(file, record.bytes().data(), record.bytes().size());
}

}  // namespace

bool WriteZipPayload(const std::string& sourcePath, const std::string& destinationPath,
                     const std::string& entryName, std::time_t modified, PayloadResult& result,
                     std::string& error) {
    // The name length is stored in a 16-bit field.
    if (entryName.empty() || entryName.size() > 0xFFFF) {
        error = "unusable zip entry name for " + sourcePath;
        return false;
    }
    StdioFile in = OpenStdioFile(sourcePath, "rb");
    if (!in) {
        error = "cannot read " + sourcePath;
        return false;
    }
    StdioFile out = OpenStdioFile(destinationPath, "wb");
    if (!out) {
        error = "cannot create " + destinationPath;
        return false;
    }
    const std::string writeError = "cannot write " + destinationPath;

    EntryFields entry;
    entry.flags = HasHighBytes(entryName) ? kFlagUtf8Name : 0;
    entry.dosTime = DosDateTime(modified);
    LittleEndian placeholder = LocalHeader(entry, entryName);
    if (!WriteAll(out.get(), placeholder)) {
        error = writeError;
        return false;
    }

    DeflateStream stream(new z_stream{});
    // Negative window bits select raw deflate, without the zlib header and checksum that a zip
    // entry must not contain.
    if (deflateInit2(stream.get(), Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        stream.release();  // never initialised: nothing for deflateEnd to free
        error = "cannot start the compressor";
        return false;
    }

    CMd5Digest md5;
    CMd5Digest::Context context;
    md5.Begin(context);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t sourceBytes = 0;
    uint64_t compressedBytes = 0;
    std::vector<unsigned char> input(1 << 16);
    std::vector<unsigned char> output(1 << 16);
    int flush = Z_NO_FLUSH;
    // The pass that reads nothing switches to Z_FINISH and flushes what the compressor still
    // holds. An empty source goes straight to that pass and still gets a valid deflate stream.
    while (flush != Z_FINISH) {
        size_t got = std::fread(input.data(), 1, input.size(), in.get());
        if (got == 0) {
            if (std::ferror(in.get())) {
                error = "read error in " + sourcePath;
                return false;
            }
            flush = Z_FINISH;
        }
        md5.Add(context, input.data(), got);
        crc = crc32(crc, input.data(), static_cast<uInt>(got));
        sourceBytes += got;
        stream->next_in = input.data();
        stream->avail_in = static_cast<uInt>(got);
        // A full output buffer may mean more is pending, so deflate runs again until it leaves
        // room. If the data ended exactly at the buffer's end, the extra call makes no progress
        // and returns Z_BUF_ERROR, which is harmless; hence only Z_STREAM_ERROR counts as failure.
        do {
            stream->next_out = output.data();
            stream->avail_out = static_cast<uInt>(output.size());
            int status = deflate(stream.get(), flush);
            if (status == Z_STREAM_ERROR) {
                error = "compressor failed on " + sourcePath;
                return false;
            }
            size_t produced = output.size() - stream->avail_out;
            if (!WriteAll(out.get(), output.data(), produced)) {
                error = writeError;
                return false;
            }
            compressedBytes += produced;
        } while (stream->avail_out == 0);
    }
    // The 64-bit totals must be checked before the casts below, which would silently drop the high
    // bits.
    if (sourceBytes > kMaxSize || compressedBytes > kMaxSize) {
        error = sourcePath + " is too large for a zip payload (4 GiB at most); publish it plain";
        return false;
    }

    entry.crc = static_cast<uint32_t>(crc);
    entry.compressed = static_cast<uint32_t>(compressedBytes);
    entry.uncompressed = static_cast<uint32_t>(sourceBytes);
    uint64_t centralOffset = placeholder.bytes().size() + compressedBytes;
    // The header can push the offset over the limit even when the data fits: 0xFFFFFFF0 compressed
    // bytes plus a 35-byte header give 0x100000013.
    if (centralOffset > kMaxSize) {
        error = sourcePath + " is too large for a zip payload (4 GiB at most); publish it plain";
        return false;
    }
    LittleEndian tail = CentralDirectoryAndEnd(entry, entryName, static_cast<uint32_t>(centralOffset));
    // The order matters: the finished header replaces the placeholder at the start, then the seek
    // to the end keeps the tail from overwriting compressed data.
    if (std::fseek(out.get(), 0, SEEK_SET) != 0 || !WriteAll(out.get(), LocalHeader(entry, entryName)) ||
        std::fseek(out.get(), 0, SEEK_END) != 0 || !WriteAll(out.get(), tail)) {
        error = writeError;
        return false;
    }
    // Buffered data may fail to reach the disk only at this point, so success is not reported
    // before the close.
    if (!CloseWritten(out)) {
        error = writeError;
        return false;
    }
    unsigned char digest[16];
    md5.Finish(context, digest);
    // The digest is of the source's bytes, not the archive's, so it matches the file after
    // unpacking.
    result.digest = DigestText(digest);
    result.sourceBytes = sourceBytes;
    // `centralOffset` already counts the local header and data: with a five-byte name and 100
    // compressed bytes, 135 + 73 = 208.
    result.payloadBytes = centralOffset + tail.bytes().size();
    return true;
}
