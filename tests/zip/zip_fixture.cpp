/*
 * Builds zip archives in memory, field by field, so that tests can produce sound ones as well as
 * ones that contradict themselves. MakeEntry fills an entry whose local and central headers agree,
 * and a test may then change single fields before Build writes them unchecked. Build puts out the
 * local headers with their data, then the central directory, then the end record, and computes
 * offsets, counts and sizes itself unless the test has set its own.
 */
#include "zip/zip_fixture.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// Writes the low byte first and keeps 16 bits, so a length above 65,535 would lose its upper part.
void PutShort(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The low half goes first: 0x06054B50 becomes the bytes 50 4B 05 06.
void PutLong(std::string& out, std::uint32_t value) {
    PutShort(out, value & 0xFFFF);
    PutShort(out, value >> 16);
}

void PutLocalHeader(std::string& out, const ZipFixtureLocalHeader& local) {
    PutLong(out, local.signature);
    PutShort(out, local.versionNeeded);
    PutShort(out, local.flags);
    PutShort(out, local.method);
    // Time and date are two neighbouring 16-bit fields in the format. With the time in the low
    // half, one 32-bit write puts them in the right order.
    PutLong(out, local.dosDateTime);
    PutLong(out, local.crc);
    PutLong(out, local.compressedSize);
    PutLong(out, local.uncompressedSize);
    PutShort(out, static_cast<std::uint32_t>(local.name.size()));
    PutShort(out, static_cast<std::uint32_t>(local.extra.size()));
    out += local.name;
    out += local.extra;
}

void PutCentralHeader(std::string& out, const ZipFixtureEntry& entry, std::uint32_t localOffset) {
    PutLong(out, entry.signature);
    PutShort(out, entry.versionMadeBy);
    PutShort(out, entry.versionNeeded);
    PutShort(out, entry.flags);
    PutShort(out, entry.method);
    PutLong(out, entry.dosDateTime);
    PutLong(out, entry.crc);
    PutLong(out, entry.compressedSize);
    PutLong(out, entry.uncompressedSize);
    PutShort(out, static_cast<std::uint32_t>(entry.name.size()));
    PutShort(out, static_cast<std::uint32_t>(entry.extra.size()));
    PutShort(out, static_cast<std::uint32_t>(entry.comment.size()));
    PutShort(out, entry.diskNumberStart);
    PutShort(out, entry.internalAttributes);
    PutLong(out, entry.externalAttributes);
    PutLong(out, localOffset);
    out += entry.name;
    out += entry.extra;
    out += entry.comment;
}

}  // namespace

ZipFixtureEntry MakeEntry(const std::string& name, const std::string& content, std::uint16_t method) {
    ZipFixtureEntry entry;
    entry.name = name;
    entry.method = method;
    entry.dosDateTime = DosDateTime(2020, 5, 17, 8, 30, 44);
    // For a method other than 0 or 8 the content goes in as it is, which gives a test an entry
    // with an unsupported method.
    entry.data = method == 8 ? RawDeflate(content) : content;
    entry.local.name = name;
    entry.local.method = method;
    entry.local.dosDateTime = entry.dosDateTime;
    SetSizes(entry, Crc32(content), static_cast<std::uint32_t>(entry.data.size()),
             static_cast<std::uint32_t>(content.size()));
    return entry;
}

// Changes both headers together so that they keep agreeing; a test that wants them to differ
// changes entry.local on its own.
void SetSizes(ZipFixtureEntry& entry, std::uint32_t crc, std::uint32_t compressedSize,
              std::uint32_t uncompressedSize) {
    entry.crc = entry.local.crc = crc;
    entry.compressedSize = entry.local.compressedSize = compressedSize;
    entry.uncompressedSize = entry.local.uncompressedSize = uncompressedSize;
}

std::string ZipFixture::Build() const {
    std::string archive;
    std::vector<std::uint32_t> localOffsets;
    for (const ZipFixtureEntry& entry : entries) {
        // Taken before the header is appended, so it is the position where this header starts; the
        // first is 0.
        localOffsets.push_back(static_cast<std::uint32_t>(archive.size()));
        PutLocalHeader(archive, entry.local);
        archive += entry.data;
    }
    const auto directoryStart = static_cast<std::uint32_t>(archive.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PutCentralHeader(archive, entries[i], entries[i].localHeaderOffset.value_or(localOffsets[i]));
    }
    // Has to be computed before the end record is appended, or the record would count as part of
    // the directory.
    const auto writtenSize = static_cast<std::uint32_t>(archive.size() - directoryStart);
    const auto count = static_cast<std::uint16_t>(entries.size());
    PutLong(archive, 0x06054B50);
    PutShort(archive, thisDisk);
    PutShort(archive, directoryDisk);
    PutShort(archive, entriesOnDisk.value_or(count));
    PutShort(archive, totalEntries.value_or(count));
    PutLong(archive, directorySize.value_or(writtenSize));
    PutLong(archive, directoryOffset.value_or(directoryStart));
    PutShort(archive, static_cast<std::uint32_t>(comment.size()));
    archive += comment;
    // The stub goes in front after all offsets are fixed, so they count from the start of the zip
    // data. With a stub of 4 bytes, each computed offset is 4 less than the position in the file.
    return stub + archive;
}

std::string RawDeflate(const std::string& content) {
    z_stream stream{};
    // Negative window bits make zlib write a bare deflate stream without its own header and
    // checksum, which is the form a zip entry holds.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives the largest size the output can have, so a single deflate call with
    // Z_FINISH is enough; the string is cut to the real length afterwards.
    std::string out(deflateBound(&stream, content.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Runs before the result is checked, so the stream's memory is released even when the function
    // throws.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return out;
}

std::uint32_t Crc32(const std::string& content) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
}

// The date takes the upper 16 bits and the time the lower. 2020-05-17 08:30:44 gives 0x50B1 and
// 0x43D6, together 0x50B143D6. Seconds are halved, so 45 would be stored like 44, and the year
// must not be before 1980.
std::uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
    const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const auto time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

// The generator starts from a fixed state that does not depend on size, so the same size gives the
// same bytes in every run, and a shorter content is the beginning of a longer one.
std::string MixedContent(std::size_t size) {
    std::string content(size, '\0');
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition. The bytes are taken from the upper
        // bits, as the low bits of such a generator repeat quickly; the top four give 0 to 15, so
        // the letters run from 'a' to 'p'.
        state = state * 1103515245 + 12345;
        // Half the bytes random, half from a short alphabet: deflate finds some but not much to gain.
        content[i] = (i & 1) != 0 ? static_cast<char>(state >> 24) : static_cast<char>('a' + (state >> 28));
    }
    return content;
}
