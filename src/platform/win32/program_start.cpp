#include "platform/program_start.h"

#include <windows.h>
// after windows.h, which they build on
#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "platform/win32/command_line_quoting.h"
#include "platform/win32/path_text.h"

namespace {

// The shell hands its work to COM components (for a prompt about a program from the internet, say),
// which need COM on the calling thread; apartment-threaded, as the shell asks.
class ComScope {
  public:
    ComScope()
        : m_initialised(
              SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComScope() {
        if (m_initialised) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    const bool m_initialised;
};

// A program cannot be started, nor a current directory set, from a path of MAX_PATH or more, whatever
// the form. Such a path is given in its short (8.3) form where the volume keeps short names; otherwise
// as it is, and the start fails as it must.
std::wstring StartablePath(const std::string& path) {
    const std::wstring wide = PathTextToUtf16(path);
    if (wide.size() < MAX_PATH) {
        return wide;
    }
    const std::wstring longForm = Win32Path(path);
    const DWORD size = GetShortPathNameW(longForm.c_str(), nullptr, 0);
    if (size == 0) {
        return wide;
    }
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetShortPathNameW(longForm.c_str(), buffer.data(), size);
    if (length == 0 || length >= size) {
        return wide;
    }
    std::wstring shortForm(buffer.data(), length);
    const std::wstring uncPrefix = L"\\\\?\\UNC\\";
    const std::wstring prefix = L"\\\\?\\";
    if (shortForm.compare(0, uncPrefix.size(), uncPrefix) == 0) {
        shortForm = L"\\\\" + shortForm.substr(uncPrefix.size());
    } else if (shortForm.compare(0, prefix.size(), prefix) == 0) {
        shortForm.erase(0, prefix.size());
    }
    return shortForm.size() < MAX_PATH ? shortForm : wide;
}

// The current directory of the process, in full; empty when it cannot be read.
std::wstring CurrentDirectory() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring directory(size, L'\0');
    const DWORD length = size == 0 ? 0 : GetCurrentDirectoryW(size, &directory[0]);
    directory.resize(length < size ? length : 0);
    return directory;
}

// Enters a directory for its lifetime and goes back to the one it left.
class CurrentDirectoryScope {
  public:
    explicit CurrentDirectoryScope(const std::wstring& directory)
        : m_previous(CurrentDirectory()), m_entered(SetCurrentDirectoryW(directory.c_str()) != FALSE) {}
    ~CurrentDirectoryScope() {
        if (m_entered && !m_previous.empty()) {
            SetCurrentDirectoryW(m_previous.c_str());
        }
    }
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

    bool Entered() const { return m_entered; }

  private:
    const std::wstring m_previous;
    const bool m_entered;
};

// The system's process start, for a program beyond the classic limit, where the shell fails. The program
// is named relative to its own directory, entered for the call: a partial name is completed from the
// current directory (never from the search path), and its long form stays short. Wine expands the
// program's name to its long form in a buffer of MAX_PATH and, when that is too small, goes on with
// whatever the buffer held, so an absolute name, short form or not, starts nothing or by chance.
// Without the shell there is no prompt for a program from the internet.
bool CreateProgramProcess(const std::wstring& file, const std::wstring& parameters,
                          const std::wstring& directory) {
    const size_t separator = file.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return false;
    }
    const CurrentDirectoryScope programDirectory(file.substr(0, separator + 1));
    if (!programDirectory.Entered()) {
        return false;
    }
    const std::wstring relativeName = L".\\" + file.substr(separator + 1);
    std::wstring commandLine = QuoteCommandLineArgument(file);
    if (!parameters.empty()) {
        commandLine += L" " + parameters;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(relativeName.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &started)) {
        return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

// `quiet`: no error box of the shell's own, for a start that has another way to go.
bool ShellStart(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                HWND owner, bool quiet) {
    ComScope com;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC: the start is complete on return, before the launcher may end.
    info.fMask = SEE_MASK_NOASYNC | (quiet ? SEE_MASK_FLAG_NO_UI : 0);
    info.hwnd = owner;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

}  // namespace

bool StartProgram(const std::string& path, const std::string& argument, const std::string& workingDirectory,
                  std::uintptr_t ownerWindow) {
    const std::wstring file = StartablePath(path);
    const std::wstring directory =
        workingDirectory.empty() ? std::wstring() : StartablePath(workingDirectory);
    // The parameter text is split again by the started program: quoted, the argument arrives as the
    // one argument it is, blanks and quotes included. No argument at all when it is empty.
    const std::wstring parameters =
        argument.empty() ? std::wstring() : QuoteCommandLineArgument(PathTextToUtf16(argument));
    const bool beyondTheLimit =
        PathTextToUtf16(path).size() >= MAX_PATH || PathTextToUtf16(workingDirectory).size() >= MAX_PATH;
    if (ShellStart(file, parameters, directory, reinterpret_cast<HWND>(ownerWindow), beyondTheLimit)) {
        return true;
    }
    return beyondTheLimit && CreateProgramProcess(file, parameters, directory);
}
