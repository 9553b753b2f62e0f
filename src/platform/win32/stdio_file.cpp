#include "platform/stdio_file.h"

#include <io.h>
#include <windows.h>

#include "platform/win32/path_text.h"

StdioFile OpenStdioFile(const std::string& path, const char* mode) {
    const std::string modeText(mode);
    StdioFile stream(
        _wfopen(Win32Path(path).c_str(), std::wstring(modeText.begin(), modeText.end()).c_str()));
    // A pipe or a device reached through the path is no file to read or write (a directory does not
    // open at all).
    if (stream &&
        GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream.get())))) != FILE_TYPE_DISK) {
        stream.reset();
    }
    return stream;
}

bool SeekStdioFile(std::FILE* file, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
           _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}
