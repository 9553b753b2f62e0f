#include <ctime>

#include "platform/file.h"
#include "zip/zip_reader.h"

void CZipReader::ApplyEntryStatus(File& file, const ZipEntryInfo& info) const {
    const std::string path = file.FullPath();
    file.Close();
    const std::time_t now = std::time(nullptr);
    FileStatus status;
    status.creationTime = now;
    status.lastWriteTime = info.m_modificationTime;
    status.lastAccessTime = now;
    status.attributes = 0;
    SetFileStatus(path, status);
    // All 32 bits as the central directory holds them; a failure changes nothing the caller relies on.
    ApplyFileAttributes(path, info.m_externalAttributes);
}
