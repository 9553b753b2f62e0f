// The zip reader's exception for archive and decompression errors. File errors travel separately as
// FileException. Both are caught by the extraction; nothing else sees them.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

// The reader's own error codes; zlib's result codes are raised as they come.
constexpr int kZipNoCurrentEntry = -102;  // no current entry, or no entry open
constexpr int kZipBadArchive = -103;      // damaged or not supported
constexpr int kZipCrcMismatch = -105;

class CZipException : public std::exception {
  public:
    enum Cause {
        kGeneric = 1,
        kStreamEnd = 2,
        kNeedDictionary = 3,
        kSystemError = 4,
        kStreamError = 5,
        kDataError = 6,
        kOutOfMemory = 7,
        kBufferError = 8,
        kVersionError = 9,
        kNoCurrentEntry = 10,
        kBadArchive = 11,
        kCrcMismatch = 12,
    };

    CZipException(std::uint8_t originFlag, std::string fileName, int cause)
        : m_originFlag(originFlag), m_fileName(std::move(fileName)), m_cause(cause) {}

    // The cause for a reader or zlib error code; any code not listed, 0 included, is kGeneric.
    static int CauseForCode(int code);

    std::uint8_t OriginFlag() const { return m_originFlag; }
    // The full path of the archive, or empty when no archive file was open.
    const std::string& FileName() const { return m_fileName; }
    int Cause() const { return m_cause; }
    // The exception carries no message text.
    const char* what() const noexcept override { return ""; }

  private:
    std::uint8_t m_originFlag;
    std::string m_fileName;
    int m_cause;
};
