#include "platform/program_start.h"

#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include "platform/win32/command_line_quoting.h"

bool StartProgram(const std::string& path, const std::string& argument, const std::string& workingDirectory) {
    // The parameter text is split again by the started program: quoted, the argument arrives as the
    // one argument it is, blanks and quotes included. No argument at all when it is empty.
    const std::string parameters = argument.empty() ? std::string() : QuoteCommandLineArgument(argument);
    HINSTANCE result =
        ShellExecuteA(nullptr, "open", path.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                      workingDirectory.empty() ? nullptr : workingDirectory.c_str(), SW_SHOWNORMAL);
    // Values up to 32 are the shell's error codes.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
