// Reading a whole file with one open, one size query and one read, for the text file buffer.
// Windows: CreateFileW(GENERIC_READ, FILE_SHARE_READ, no security attributes, OPEN_EXISTING,
// FILE_ATTRIBUTE_NORMAL), so that others may read the file meanwhile but not write it; GetFileSize
// without the high part; one ReadFile. POSIX has no share modes: the file is simply opened read-only.
#pragma once

#include <cstdint>

class ReadOnlyFile {
  public:
    // Opens an existing regular file; a directory, a FIFO, a device does not open, and the opening
    // never waits (POSIX: O_NONBLOCK and fstat; Windows: GetFileType).
    explicit ReadOnlyFile(const char* path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const;
    // The file's size; false when it cannot be determined or needs more than 32 bits.
    bool Size(uint32_t& size) const;
    // Reads up to `length` bytes from the start of the file into `buffer`; false when reading fails.
    // Fewer bytes may arrive (the file shrank); the caller's buffer then keeps the rest as it was.
    bool ReadFromStart(void* buffer, uint32_t length) const;

  private:
    intptr_t m_handle;  // a file descriptor, or a HANDLE; -1 when not open
};
