#include "zip/first_entry_extraction.h"

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/manifest_text.h"
#include "util/path_rules.h"
#include "util/windows_names.h"
#include "zip/buffered_file_writer.h"
#include "zip/zip_reader.h"

namespace {

constexpr std::uint32_t kCopyPieceSize = 10240;
// The pieces reach the file in writes of this size rather than one system call each (13,000 calls for
// 128 MiB). A fixed buffer: memory stays the same whatever the entry's size.
constexpr std::size_t kOutputBufferSize = 256 * 1024;

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The entry's name is the archive's to choose, so it must not lead out of the archive's directory: no
// separator in front, no drive, no ".." component (nor "..." or ".. ", which Windows reads as ".."). A name
// ending in a separator is a directory, which is never created as a file (a trailing "\" would otherwise make
// one on POSIX). Separators are found byte by byte: a double-byte character ending in 0x5C can only cause a
// refusal, never an escape.
bool IsPlainEntryName(const std::string& name) {
    if (!name.empty() && (IsSeparator(name.front()) || IsSeparator(name.back()))) {
        return false;
    }
    if (name.size() >= 2 && name[1] == ':') {
        return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) {
            ++end;
        }
        if (IsParentReference(name.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// The entry name read whole, up to its first zero byte, as the name buffer holds it.
std::string ReadEntryName(CZipReader& reader, const ZipEntryInfo& info) {
    std::vector<char> name(std::size_t{info.m_fileNameLength} + 1);
    reader.GetCurrentEntryInfo(nullptr, name.data(), static_cast<std::uint32_t>(name.size()));
    return std::string(name.data());
}

// The entry name as a path of the launcher: UTF-8 when the archive marks it so, otherwise bytes of
// the maker's code page, read like the manifest's names.
std::string EntryNameAsPath(const std::string& name, const ZipEntryInfo& info) {
    constexpr std::uint32_t kUtf8NameFlag = 0x0800;
    return (info.m_flags & kUtf8NameFlag) != 0 ? name : ManifestNameToPath(name);
}

// Copies until a read comes back short and returns the number of bytes copied. The reader hands out no
// more than the recorded size, so a stream that inflates beyond it cannot fill the disk.
std::uint64_t CopyEntry(CZipReader& reader, BufferedFileWriter& output) {
    std::vector<char> piece(kCopyPieceSize);
    std::uint64_t copied = 0;
    for (;;) {
        const auto count = static_cast<std::int32_t>(reader.ReadCurrentEntry(piece.data(), kCopyPieceSize));
        if (count > 0) {
            output.Write(piece.data(), static_cast<std::size_t>(count));
            copied += static_cast<std::uint64_t>(count);
        }
        if (count != static_cast<std::int32_t>(kCopyPieceSize)) {
            return copied;
        }
    }
}

// Leaves the extracted file with no attributes, keeping the times it was just given. Its own failure
// makes the result 1 but stops nothing.
int ClearAttributes(const std::string& fullPath, const std::string& composedPath) {
    try {
        FileStatus status;
        if (!GetFileStatus(fullPath, status)) {
            return 0;
        }
        status.attributes = 0;
        SetFileStatus(composedPath, status);
        return 0;
    } catch (...) {
        return 1;
    }
}

// The path the first entry is unpacked to: the archive's directory and the entry's name. False when
// the name is refused or empty (it would name the directory), or the directory cannot be had whole.
bool ComposeOutputPath(CZipReader& reader, const ZipEntryInfo& info, const std::string& archivePath,
                       std::string& composedPath) {
    const std::string storedName = ReadEntryName(reader, info);
    const std::string name = EntryNameAsPath(storedName, info);
    std::string drive;
    std::string directory;
    // Judged before anything is opened or written: a device name would send the payload to a port.
    if (name.empty() || !IsPlainEntryName(storedName) || !IsPlainEntryName(name) ||
        FaultOfPath(name) != WindowsNameFault::kNone || !SplitPath(archivePath, drive, directory)) {
        return false;
    }
    composedPath = drive + directory + name;
    return true;
}

int Extract(const std::string& archivePath, std::string& outputPath,
            std::optional<std::uint64_t> expectedSize) {
    CZipReader reader(archivePath);
    ZipEntryInfo info{};
    reader.GetCurrentEntryInfo(&info, nullptr, 0);
    if (expectedSize && info.m_uncompressedSize != *expectedSize) {
        return 1;
    }
    std::string composedPath;
    if (!ComposeOutputPath(reader, info, archivePath, composedPath)) {
        return 1;
    }
    // Windows refuses to truncate the archive it is reading through its share modes; here that takes a
    // check of our own.
    if (IsSameFile(composedPath, archivePath)) {
        return 1;
    }
    File output;
    if (!output.Open(composedPath, File::Mode::kCreateExclusive, nullptr)) {
        return 1;
    }
    outputPath = output.FullPath();
    reader.OpenCurrentEntry();
    BufferedFileWriter writer(output, kOutputBufferSize);
    const std::uint64_t copied = CopyEntry(reader, writer);
    // A failure of the last write ends the extraction here, before the file is given the entry's time.
    writer.Flush();
    reader.ApplyEntryStatus(output, info);
    reader.CloseArchive();
    const int result = ClearAttributes(outputPath, composedPath);
    // A deflate stream that ends before the recorded size leaves the CRC unchecked: the file is
    // incomplete, and saying so is all that is left to do.
    return copied == info.m_uncompressedSize ? result : 1;
}

}  // namespace

int ExtractFirstEntry(std::string archivePath, std::string& outputPath,
                      std::optional<std::uint64_t> expectedSize) {
    try {
        return Extract(archivePath, outputPath, expectedSize);
    } catch (...) {
        // Archive, file and memory errors alike end the operation; the caller judges the output file by
        // its digest, not by the cause.
        return 1;
    }
}

bool FirstEntryOutputPath(const std::string& archivePath, std::string& outputPath) {
    try {
        CZipReader reader(archivePath);
        ZipEntryInfo info{};
        reader.GetCurrentEntryInfo(&info, nullptr, 0);
        return ComposeOutputPath(reader, info, archivePath, outputPath);
    } catch (...) {
        return false;
    }
}
