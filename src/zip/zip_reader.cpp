/*
 * Opens a zip archive, parses its first central header and hands out that entry's bytes, stored or
 * inflated. The constructor finds the end record, works out how many bytes precede the archive and
 * reads the header into the state. OpenCurrentEntry then checks the local header and creates the
 * read state that ReadCurrentEntry draws on; CloseCurrentEntry compares the CRC and drops that
 * state. All of them move one file position, so each sequence of reads starts with its own seek.
 */
#include "zip/zip_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "zip/zip_exception.h"

namespace {

constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr unsigned char kEndRecordSignature[4] = {0x50, 0x4B, 0x05, 0x06};
// The local header up to its name: signature 4, three shorts 6, four longs 16 and two lengths 4
// bytes.
constexpr std::uint32_t kLocalHeaderFixedSize = 30;
constexpr std::uint32_t kSizesFollowData = 0x0008;
constexpr std::uint32_t kStored = 0;
constexpr std::uint32_t kDeflated = 8;

// The end record is looked for in the last 65,535 bytes, in windows of 1,024 bytes that overlap by 4 so
// that a signature across two windows is still seen.
constexpr std::uint64_t kEndRecordSearchLimit = 0xFFFF;
constexpr std::uint64_t kEndRecordStep = 1024;
constexpr std::size_t kEndRecordWindow = 1028;

bool IsSupportedMethod(std::uint32_t method) {
    return method == kStored || method == kDeflated;
}

}  // namespace

CZipReader::CZipReader(const std::string& path) {
    // Set before the archive is opened, because ThrowError finds the path through this pointer: an
    // error raised in OpenArchive then names the file.
    m_archiveFile = &m_state.m_archiveFile;
    m_originFlag = 0;
    OpenArchive(path);
}

void CZipReader::OpenArchive(const std::string& path) {
    FileException openError;
    if (!m_state.m_archiveFile.Open(path, File::Mode::kReadDenyWrite, &openError)) {
        throw openError;
    }
    const std::uint32_t endRecord = FindEndRecord();
    m_state.m_archiveFile.Seek(endRecord);
    ReadLong();  // the signature, already matched
    const std::uint32_t thisDisk = ReadShort();
    const std::uint32_t directoryDisk = ReadShort();
    const std::uint32_t entriesOnDisk = ReadShort();
    const std::uint32_t totalEntries = ReadShort();
    // An archive split over several disks is refused, as its offsets would refer to other files.
    if (totalEntries != entriesOnDisk || thisDisk != 0 || directoryDisk != 0) {
        ThrowError(kZipBadArchive);
    }
    m_state.m_centralDirectorySize = ReadLong();
    m_state.m_centralDirectoryOffset = ReadLong();
    ReadShort();  // comment length: the comment is never read
    // Summed in 64 bits: two large fields must not wrap around and pass.
    const std::uint64_t directoryEnd =
        std::uint64_t{m_state.m_centralDirectoryOffset} + m_state.m_centralDirectorySize;
    if (endRecord < directoryEnd) {
        ThrowError(kZipBadArchive);
    }
    // Offsets in the archive count from its own start, which need not be the file's. With the end
    // record at 1500 and a directory of 200 bytes recorded at 800, the directory should end at
    // 1000, so 500 bytes come first and the directory really lies at 1300. The check above keeps
    // the difference from going negative.
    m_state.m_bytesBefore = static_cast<std::uint32_t>(endRecord - directoryEnd);
    GoToFirstEntry();
}

// Searches from the end of the file towards its start. In a file of 3000 bytes the windows start
// at 1972, 948 and 0; the first two share bytes 1972 to 1975. A file of 4 bytes or fewer is never
// searched and counts as not found.
std::uint32_t CZipReader::FindEndRecord() {
    File& file = m_state.m_archiveFile;
    const std::uint64_t length = file.Length();
    const std::uint64_t limit = std::min(kEndRecordSearchLimit, length);
    std::array<unsigned char, kEndRecordWindow> window;
    std::uint64_t back = 4;
    std::uint64_t found = 0;
    while (back < limit && found == 0) {
        back = std::min(back + kEndRecordStep, limit);
        const std::uint64_t start = length - back;
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kEndRecordWindow, back));
        file.Seek(start);
        ReadExactly(window.data(), size);
        // Runs from the window's last possible position down to 0, so the signature nearest the
        // end of the file wins. The size is at least 5 here, so the subtraction cannot wrap.
        for (std::size_t i = size - 4 + 1; i-- > 0;) {
            if (std::memcmp(window.data() + i, kEndRecordSignature, 4) == 0) {
                found = start + i;
                break;
            }
        }
    }
    // A record at the very first byte counts as not found; one beyond 4 GiB has no 32-bit offsets.
    if (found == 0 || found > std::numeric_limits<std::uint32_t>::max()) {
        ThrowError(kZipBadArchive);
    }
    return static_cast<std::uint32_t>(found);
}

// With a directory of size 0 the position read here is that of the end record, whose signature is
// not a central header's, so such an archive is refused.
void CZipReader::GoToFirstEntry() {
    m_state.m_currentHeaderPosition = m_state.m_centralDirectoryOffset;
    ReadEntryHeader(m_state.m_currentEntryInfo, m_state.m_currentLocalHeaderOffset, nullptr, 0);
    m_state.m_currentEntryValid = true;
}

// Reads the header from the file again and leaves the stored entry info as it is. It may be called
// while an entry is being read, because RefillInput seeks for itself.
void CZipReader::GetCurrentEntryInfo(ZipEntryInfo* info, char* name, std::uint32_t nameSize) {
    if (!m_state.m_currentEntryValid) {
        ThrowError(kZipNoCurrentEntry);
    }
    ZipEntryInfo scratch{};
    std::uint32_t localOffset = 0;
    ReadEntryHeader(info != nullptr ? *info : scratch, localOffset, name, nameSize);
}

void CZipReader::ReadEntryHeader(ZipEntryInfo& info, std::uint32_t& localOffset, char* name,
                                 std::uint32_t nameSize) {
    SeekInArchive(m_state.m_currentHeaderPosition, m_state.m_bytesBefore);
    if (ReadLong() != kCentralHeaderSignature) {
        ThrowError(kZipBadArchive);
    }
    // The fields are read in the order of the record, each call moving the file on, so none of
    // these reads can be dropped or swapped.
    info.m_versionMadeBy = ReadShort();
    info.m_versionNeeded = ReadShort();
    info.m_flags = ReadShort();
    info.m_compressionMethod = ReadShort();
    info.m_dosDateTime = ReadLong();
    info.m_modificationTime = DosDateTimeToTime(info.m_dosDateTime);
    info.m_crc32 = ReadLong();
    info.m_compressedSize = ReadLong();
    info.m_uncompressedSize = ReadLong();
    info.m_fileNameLength = ReadShort();
    info.m_extraFieldLength = ReadShort();
    info.m_commentLength = ReadShort();
    info.m_diskNumberStart = ReadShort();
    info.m_internalAttributes = ReadShort();
    info.m_externalAttributes = ReadLong();
    localOffset = ReadLong();
    if (name == nullptr) {
        return;
    }
    std::uint32_t count = nameSize;
    // The terminator is written only when there is room for it: a name of 10 bytes needs a size of
    // 11, and with a size of 10 it arrives unterminated. A longer name is cut to the buffer.
    if (info.m_fileNameLength < nameSize) {
        name[info.m_fileNameLength] = '\0';
        count = info.m_fileNameLength;
    }
    if (count > 0) {
        ReadExactly(name, count);
    }
}

// Compares the local header with the central one and returns the length of the name and extra
// field, which OpenCurrentEntry needs to find where the data starts.
std::uint32_t CZipReader::CheckLocalHeader() {
    const ZipEntryInfo& central = m_state.m_currentEntryInfo;
    SeekInArchive(m_state.m_currentLocalHeaderOffset, m_state.m_bytesBefore);
    if (ReadLong() != kLocalHeaderSignature) {
        ThrowError(kZipBadArchive);
    }
    ReadShort();  // version needed to extract
    const bool sizesFollowData = (ReadShort() & kSizesFollowData) != 0;
    if (ReadShort() != central.m_compressionMethod || !IsSupportedMethod(central.m_compressionMethod)) {
        ThrowError(kZipBadArchive);
    }
    ReadLong();  // date and time
    const std::uint32_t crc = ReadLong();
    const std::uint32_t compressedSize = ReadLong();
    const std::uint32_t uncompressedSize = ReadLong();
    // When the flag says that CRC and sizes follow the data, the local fields need not hold them,
    // and the central values alone are used.
    if (!sizesFollowData && (crc != central.m_crc32 || compressedSize != central.m_compressedSize ||
                             uncompressedSize != central.m_uncompressedSize)) {
        ThrowError(kZipBadArchive);
    }
    const std::uint32_t nameLength = ReadShort();
    if (nameLength != central.m_fileNameLength) {
        ThrowError(kZipBadArchive);
    }
    const std::uint32_t extraLength = ReadShort();  // may differ from the central one
    return nameLength + extraLength;
}

void CZipReader::OpenCurrentEntry() {
    if (!m_state.m_currentEntryValid) {
        ThrowError(kZipNoCurrentEntry);
    }
    // Closing the entry that is still open can itself raise a CRC mismatch, and then the new one
    // is not opened.
    if (m_state.m_readState) {
        CloseCurrentEntry();
    }
    // Checked before the read state exists, so a refused header leaves no entry open.
    const std::uint32_t nameAndExtraSize = CheckLocalHeader();
    m_state.m_readState = std::make_unique<ZipReadState>();
    ZipReadState& read = *m_state.m_readState;
    const ZipEntryInfo& entry = m_state.m_currentEntryInfo;
    if (!IsSupportedMethod(entry.m_compressionMethod)) {
        ThrowError(kZipBadArchive);
    }
    read.m_expectedCrc = entry.m_crc32;
    read.m_method = entry.m_compressionMethod;
    read.m_bytesBefore = m_state.m_bytesBefore;
    if (read.m_method == kDeflated) {
        // zlib takes its allocator from these fields during initialisation, so they are set first.
        // The list passed as opaque lets the base class free the stream's blocks if inflateEnd is
        // never reached.
        read.m_stream.zalloc = TrackedAlloc;
        read.m_stream.zfree = TrackedFree;
        read.m_stream.opaque = &m_allocations;
        const int result = inflateInit2(&read.m_stream, -MAX_WBITS);  // raw deflate, no zlib header
        if (result == Z_OK) {
            read.m_streamInitialised = true;
        } else {
            CheckResult(result);
        }
    }
    read.m_compressedLeft = entry.m_compressedSize;
    read.m_uncompressedLeft = entry.m_uncompressedSize;
    // With the local header at 0, a name of 8 bytes and an extra field of 28, the data starts at
    // 66. The bytes before the archive are added at the seek.
    read.m_dataPosition = m_state.m_currentLocalHeaderOffset + kLocalHeaderFixedSize + nameAndExtraSize;
    // No input yet: this makes the first read fill the buffer.
    read.m_stream.avail_in = 0;
}

std::uint32_t CZipReader::ReadCurrentEntry(void* buffer, std::uint32_t count) {
    if (!m_state.m_readState) {
        ThrowError(kZipNoCurrentEntry);
    }
    if (count == 0 || buffer == nullptr) {
        return 0;
    }
    ZipReadState& read = *m_state.m_readState;
    z_stream& stream = read.m_stream;
    stream.next_out = static_cast<Bytef*>(buffer);
    // Capped by what the entry has left, so the last piece comes back short: an entry of 25,000
    // bytes read in pieces of 10,240 gives 10,240, 10,240 and 4,520, and after that 0.
    stream.avail_out = std::min(count, read.m_uncompressedLeft);
    std::uint32_t total = 0;
    while (stream.avail_out > 0) {
        // Refilled only once the input is used up, since RefillInput overwrites the buffer from
        // its start.
        if (stream.avail_in == 0 && read.m_compressedLeft > 0) {
            RefillInput(read);
        }
        if (read.m_method == kStored) {
            const uInt n = std::min(stream.avail_out, stream.avail_in);
            if (n == 0) {
                // The stored data is shorter than its recorded size: waiting would never end.
                ThrowError(kZipBadArchive);
            }
            // The stream's counters are moved by hand as inflate would move them, so both methods
            // share the loop's conditions and the refill.
            std::memcpy(stream.next_out, stream.next_in, n);
            read.m_runningCrc = crc32(read.m_runningCrc, stream.next_out, n);
            read.m_uncompressedLeft -= n;
            stream.avail_in -= n;
            stream.avail_out -= n;
            stream.next_out += n;
            stream.next_in += n;
            stream.total_out += n;
            total += n;
        } else {
            const uLong totalBefore = stream.total_out;
            // inflate moves next_out, so the start of this output is kept for the CRC.
            Bytef* const outBefore = stream.next_out;
            const int result = inflate(&stream, Z_SYNC_FLUSH);
            const auto produced = static_cast<uInt>(stream.total_out - totalBefore);
            read.m_runningCrc = crc32(read.m_runningCrc, outBefore, produced);
            read.m_uncompressedLeft -= produced;
            total += produced;
            // The stream may end before the recorded size; the count is then short and the rest
            // stays in m_uncompressedLeft.
            if (result == Z_STREAM_END) {
                return total;
            }
            if (result == Z_NEED_DICT) {
                // A raw stream names no dictionary; passing this on would repeat the call forever.
                ThrowError(result);
            }
            // With the compressed data used up and the stream unfinished, inflate makes no
            // progress and returns Z_BUF_ERROR, which is raised here and ends the loop.
            CheckResult(result);
        }
    }
    return total;
}

// Takes no more than the entry's remaining compressed bytes, so data behind the entry never
// reaches the decoder. The position is kept in the read state because other methods move the file
// between refills.
void CZipReader::RefillInput(ZipReadState& read) {
    const auto n =
        static_cast<uInt>(std::min<std::uint32_t>(ZipReadState::kInputBufferSize, read.m_compressedLeft));
    SeekInArchive(read.m_dataPosition, read.m_bytesBefore);
    ReadExactly(read.m_inputBuffer.get(), n);
    read.m_dataPosition += n;
    read.m_compressedLeft -= n;
    read.m_stream.next_in = read.m_inputBuffer.get();
    read.m_stream.avail_in = n;
}

void CZipReader::CloseCurrentEntry() {
    if (!m_state.m_readState) {
        return;
    }
    ZipReadState& read = *m_state.m_readState;
    // Only an entry handed out completely is compared; the read state stays for the destructor.
    if (read.m_uncompressedLeft == 0 && read.m_runningCrc != read.m_expectedCrc) {
        ThrowError(kZipCrcMismatch);
    }
    if (read.m_streamInitialised) {
        // Must come before the reset, which destroys the stream it works on.
        inflateEnd(&read.m_stream);
    }
    m_state.m_readState.reset();
}

void CZipReader::CloseArchive() {
    if (IsClosed()) {
        return;
    }
    // Done while the file is open, so that a CRC mismatch still carries the archive's path; the
    // file then stays open.
    CloseCurrentEntry();
    m_state.m_archiveFile.Close();
}

void CZipReader::SeekInArchive(std::uint32_t position, std::uint32_t bytesBefore) {
    // Added in 64 bits, so a large offset cannot wrap to an earlier place in the file.
    m_state.m_archiveFile.Seek(std::uint64_t{position} + bytesBefore);
}

// A truncated archive ends here, as a damaged one, instead of handing out bytes that are not there.
void CZipReader::ReadExactly(void* buffer, std::size_t count) {
    if (m_state.m_archiveFile.Read(buffer, count) != count) {
        ThrowError(kZipBadArchive);
    }
}

std::uint32_t CZipReader::ReadByte() {
    unsigned char byte = 0;
    ReadExactly(&byte, 1);
    return byte;
}

std::uint32_t CZipReader::ReadShort() {
    // Read in a statement of its own, because the operands of + have no fixed order and the low
    // byte comes first in the file.
    const std::uint32_t low = ReadByte();
    return low + 256 * ReadByte();
}

std::uint32_t CZipReader::ReadLong() {
    const std::uint32_t low = ReadShort();
    // The bytes 50 4B 01 02 give 0x4B50 + 65536 * 0x0201 = 0x02014B50, whatever the byte order of
    // the machine.
    return low + 65536 * ReadShort();
}
