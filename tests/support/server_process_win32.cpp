#include "support/server_process.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/ansi_text_win32.h"
#include "support/temp_dir.h"
#include "support/wine_host.h"

// The Windows test programs run under Wine, and the server is the host's Python: a Unix program,
// which Wine starts like any other when given its path on the Z: drive. Wine's own kernel32 exports
// translate paths between the two sides.

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);

// Through the generic function pointer type, which converts to any other without a warning.
using AnyFunction = void (*)();
using DosFileName = wchar_t*(__stdcall*)(const char*);

AnyFunction WineExport(const char* name) {
    return reinterpret_cast<AnyFunction>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
}

// The Windows path of a Unix program of the host.
std::wstring ProgramPath(const std::string& unixPath) {
    auto toDos = reinterpret_cast<DosFileName>(WineExport("wine_get_dos_file_name"));
    wchar_t* dos = toDos != nullptr ? toDos(unixPath.c_str()) : nullptr;
    if (dos == nullptr) {
        return WidenAnsi(unixPath);
    }
    std::wstring result(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
}

// The Unix process id behind this Windows process: /proc/self, opened from this process, is its own.
long UnixProcessId() {
    std::ifstream stat("Z:\\proc\\self\\stat");
    long pid = 0;
    stat >> pid;
    return pid;
}

// One argument quoted so that the receiving program's splitter gives it back unchanged.
std::wstring Quote(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// Waits for the server's "PORT <n>" line in `path`, which appears whole (it is renamed into place).
int ReadPort(const std::string& path) {
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        int port = 0;
        std::string word;
        if (in >> word >> port && word == "PORT") {
            return port;
        }
        Sleep(20);
    }
    return 0;
}

}  // namespace

struct ServerProcess::Handles {
    TempDir dir;  // holds the port file
};

ServerProcess::ServerProcess(const std::string& python, const std::vector<std::string>& args)
    : m_handles(std::make_unique<Handles>()) {
    long pid = UnixProcessId();
    if (pid <= 0) {
        throw std::runtime_error("cannot learn the Unix process id; is this Wine?");
    }
    std::string portFile = m_handles->dir.Path("port");
    std::wstring commandLine = Quote(ProgramPath(python));
    for (const std::string& arg : args) {
        commandLine += L" " + Quote(WidenAnsi(arg));
    }
    commandLine +=
        L" --watch-pid " + std::to_wstring(pid) + L" --port-file " + Quote(WidenAnsi(ServerPath(portFile)));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        throw std::runtime_error("cannot start " + python);
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);

    m_port = ReadPort(portFile);
    if (m_port == 0) {
        throw std::runtime_error("the loopback HTTP server did not start");
    }
}

// The server ends by itself once its routes file is gone (the owner's directory goes right after
// this) or this process has ended.
ServerProcess::~ServerProcess() = default;

std::string ServerProcess::ServerPath(const std::string& path) {
    return HostPath(path);
}
