// The launcher's own files under data/ (the kept manifest, the install journal, the parts of stopped
// downloads and their index, the run log, the download): read and written only when they are files of
// the launcher's own. Whatever a hand or another program left at such a name (a link, a junction, a
// second hard link of a file elsewhere, a FIFO, a device, a directory) is never followed, never read
// and never written through; a write removes it as it stands and makes a new file in its place.
//
// A file of the launcher's own is a regular file, not a link (Windows: no reparse point), with no other
// name (one hard link). What stands at the path is looked at before it is opened, so that a FIFO or a
// device is never even opened, and the opened file is checked again, so that nothing swapped in
// between is read or written. Opening never waits.
// POSIX: lstat, then open with O_NOFOLLOW | O_NONBLOCK and fstat: S_ISREG and st_nlink == 1.
// Windows: GetFileAttributesW, then CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT, GetFileType
// (FILE_TYPE_DISK) and GetFileInformationByHandle: neither a directory, a reparse point nor a device,
// and nNumberOfLinks == 1; the handle becomes a C stream (_open_osfhandle, _fdopen). Others may read
// the file while it is open, not write it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/stdio_file.h"

enum class OwnFileAccess {
    kRead,    // "rb": an existing file of the launcher's own
    kCreate,  // "wb": a file of the launcher's own there is emptied; anything else there is removed
              // (a directory with everything in it, a link as a link) and a new file made exclusively
    kAppend,  // "ab": an existing file of the launcher's own, written at its end
};

// A C stream on the file at `path` (its caller owns it: StdioFile); null when it is not a file of the launcher's own (kRead, kAppend) or
// cannot be made one (kCreate), and on any other failure.
std::FILE* OpenOwnFile(const std::string& path, OwnFileAccess access);

// The size of the file at `path` when it is a file of the launcher's own; false otherwise (nothing
// there, or anything OpenOwnFile would not open).
bool OwnFileSize(const std::string& path, std::uint64_t& size);
