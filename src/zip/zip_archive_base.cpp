/*
 * Raises result codes as exceptions naming the open archive, and lists the blocks zlib allocates.
 * TrackedAlloc adds a block and TrackedFree removes it, so the destructor frees what a stream
 * never gave back.
 */
#include "zip/zip_archive_base.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/file.h"
#include "zip/zip_exception.h"

CZipArchiveBase::~CZipArchiveBase() {
    for (void* block : m_allocations) {
        std::free(block);
    }
}

bool CZipArchiveBase::IsClosed() const {
    return m_archiveFile == nullptr || !m_archiveFile->IsOpen();
}

void CZipArchiveBase::ThrowError(int code) const {
    std::string fileName = IsClosed() ? std::string() : m_archiveFile->FullPath();
    throw CZipException(m_originFlag, std::move(fileName), CZipException::CauseForCode(code));
}

void CZipArchiveBase::CheckResult(int code) const {
    if (code != 0 && code != 2) {
        ThrowError(code);
    }
}

void* CZipArchiveBase::TrackedAlloc(void* opaque, unsigned items, unsigned size) {
    // Tested by division before the product is formed, which could wrap where size_t has 32 bits.
    if (size != 0 && items > std::numeric_limits<std::size_t>::max() / size) {
        return nullptr;
    }
    void* block = std::malloc(static_cast<std::size_t>(items) * size);
    if (block == nullptr || opaque == nullptr) {
        return block;
    }
    try {
        static_cast<AllocationList*>(opaque)->push_back(block);
    } catch (...) {
        // A block that cannot be listed is given back, or the destructor would miss it.
        std::free(block);
        return nullptr;
    }
    return block;
}

void CZipArchiveBase::TrackedFree(void* opaque, void* block) {
    if (opaque != nullptr) {
        auto& list = *static_cast<AllocationList*>(opaque);
        auto found = std::find(list.begin(), list.end(), block);
        if (found != list.end()) {
            // Delisted before it is freed, or the destructor would free it again.
            list.erase(found);
        }
    }
    std::free(block);
}
