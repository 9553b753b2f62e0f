// Reads the first entry of a zip archive (stored or deflated; one disk; 32-bit sizes and offsets).
// Every operation raises on failure: CZipException for the archive's content and zlib's errors,
// FileException for the file underneath. After a raise the reader is only fit to be destroyed, which
// releases everything without comparing any CRC. Used by one thread at a time.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"
#include "zip/zip_archive_base.h"
#include "zip/zip_entry_info.h"

// One open entry. Nothing in it grows with what the archive records: one input buffer and zlib's
// fixed-size window and state.
struct ZipReadState {
    static constexpr std::size_t kInputBufferSize = 0x4000;

    std::unique_ptr<unsigned char[]> m_inputBuffer = std::make_unique<unsigned char[]>(kInputBufferSize);
    z_stream m_stream{};
    std::uint32_t m_dataPosition = 0;  // next compressed byte, relative to the archive start
    bool m_streamInitialised = false;
    std::uint32_t m_runningCrc = 0;
    std::uint32_t m_expectedCrc = 0;
    std::uint32_t m_compressedLeft = 0;
    std::uint32_t m_uncompressedLeft = 0;
    std::uint32_t m_method = 0;
    std::uint32_t m_bytesBefore = 0;
};

// Offsets are relative to the archive start; the file may hold `m_bytesBefore` bytes in front of it.
// Declared so that the read state goes first and the archive file last.
struct ZipArchiveState {
    File m_archiveFile;
    std::uint32_t m_bytesBefore = 0;
    std::uint32_t m_currentHeaderPosition = 0;
    bool m_currentEntryValid = false;
    std::uint32_t m_centralDirectorySize = 0;
    std::uint32_t m_centralDirectoryOffset = 0;
    ZipEntryInfo m_currentEntryInfo{};
    std::uint32_t m_currentLocalHeaderOffset = 0;
    std::unique_ptr<ZipReadState> m_readState;
};

class CZipReader : public CZipArchiveBase {
  public:
    // Opens the archive at `path` and makes its first entry current.
    explicit CZipReader(const std::string& path);
    ~CZipReader() override = default;

    void GoToFirstEntry();
    // Re-reads the current entry's central header into `info` (may be null) and, when `name` is given,
    // copies the name: terminated when it is shorter than `nameSize`, else cut to `nameSize` bytes with
    // no terminator.
    void GetCurrentEntryInfo(ZipEntryInfo* info, char* name, std::uint32_t nameSize);
    void OpenCurrentEntry();
    // Delivers up to `count` uncompressed bytes, never more than the entry's recorded size in all.
    std::uint32_t ReadCurrentEntry(void* buffer, std::uint32_t count);
    // Compares the CRC-32 when the whole entry has been handed out.
    void CloseCurrentEntry();
    void CloseArchive();
    // Closes the extracted `file` and gives it the entry's modification time and external attributes.
    void ApplyEntryStatus(File& file, const ZipEntryInfo& info) const;

  private:
    void OpenArchive(const std::string& path);
    std::uint32_t FindEndRecord();
    void ReadEntryHeader(ZipEntryInfo& info, std::uint32_t& localOffset, char* name, std::uint32_t nameSize);
    std::uint32_t CheckLocalHeader();
    void RefillInput(ZipReadState& read);

    void SeekInArchive(std::uint32_t position, std::uint32_t bytesBefore);
    void ReadExactly(void* buffer, std::size_t count);
    std::uint32_t ReadByte();
    std::uint32_t ReadShort();
    std::uint32_t ReadLong();

    ZipArchiveState m_state;
};
