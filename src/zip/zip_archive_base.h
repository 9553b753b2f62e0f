// What every zip archive object shares: the archive file that decides whether it is closed, the raising
// of CZipException, and the blocks zlib allocates through it. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

class File;

class CZipArchiveBase {
  public:
    CZipArchiveBase(const CZipArchiveBase&) = delete;
    CZipArchiveBase& operator=(const CZipArchiveBase&) = delete;
    // Frees every block zlib still holds through this object (a stream cut short by an exception).
    virtual ~CZipArchiveBase();

  protected:
    using AllocationList = std::vector<void*>;

    CZipArchiveBase() = default;

    // True when there is no archive file or it is not open.
    bool IsClosed() const;
    // Raises CZipException with the cause for `code`, this object's origin flag and the archive's path.
    [[noreturn]] void ThrowError(int code) const;
    // Codes 0 (Z_OK) and 2 (Z_NEED_DICT) pass; every other code is raised.
    void CheckResult(int code) const;

    // zlib's allocation callbacks; `opaque` is the AllocationList or null. They run inside zlib, so they
    // report exhaustion with a null pointer (zlib's Z_MEM_ERROR), never with an exception.
    static void* TrackedAlloc(void* opaque, unsigned items, unsigned size);
    static void TrackedFree(void* opaque, void* block);

    AllocationList m_allocations;
    File* m_archiveFile = nullptr;
    std::uint8_t m_originFlag = 1;
};
