#include "platform/stdio_file.h"

#include "platform/win32/path_text.h"

StdioFile OpenStdioFile(const std::string& path, const char* mode) {
    const std::string modeText(mode);
    return StdioFile(
        _wfopen(Win32Path(path).c_str(), std::wstring(modeText.begin(), modeText.end()).c_str()));
}
