#include "support/server_process.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

// The Windows test programs run under Wine, and the server is the host's Python: a Unix program,
// which Wine starts like any other when given its path on the Z: drive. Wine's own kernel32 exports
// translate paths between the two sides.

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr DWORD kStopGraceMs = 10000;

using UnixFileName = char*(__stdcall*)(const wchar_t*);
using DosFileName = wchar_t*(__stdcall*)(const char*);

// Through the generic function pointer type, which converts to any other without a warning.
using AnyFunction = void (*)();
AnyFunction WineExport(const char* name) {
    return reinterpret_cast<AnyFunction>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// The host path of a Unix program as a Windows path.
std::wstring ProgramPath(const std::string& unixPath) {
    auto toDos = reinterpret_cast<DosFileName>(WineExport("wine_get_dos_file_name"));
    if (toDos == nullptr) {
        return Widen(unixPath);
    }
    wchar_t* dos = toDos(unixPath.c_str());
    if (dos == nullptr) {
        return Widen(unixPath);
    }
    std::wstring result(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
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

struct Handle {
    HANDLE value = nullptr;
    ~Handle() { Close(); }
    void Close() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) {
            CloseHandle(value);
        }
        value = nullptr;
    }
};

// Reads the server's "PORT <n>" line, waiting at most kStartTimeoutMs.
int ReadPort(HANDLE pipe) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (line.find('\n') == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return 0;
        }
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
            return 0;
        }
        if (available == 0) {
            Sleep(10);
            continue;
        }
        char buffer[64];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            return 0;
        }
        line.append(buffer, got);
    }
    int port = 0;
    return std::sscanf(line.c_str(), "PORT %d", &port) == 1 ? port : 0;
}

}  // namespace

struct ServerProcess::Handles {
    Handle process;
    Handle stdinWrite;  // the server exits when this closes
};

ServerProcess::ServerProcess(const std::string& python, const std::vector<std::string>& args)
    : m_handles(std::make_unique<Handles>()) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle stdinRead;
    Handle stdoutRead;
    Handle stdoutWrite;
    if (!CreatePipe(&stdinRead.value, &m_handles->stdinWrite.value, &inheritable, 0) ||
        !CreatePipe(&stdoutRead.value, &stdoutWrite.value, &inheritable, 0)) {
        throw std::runtime_error("pipe failed");
    }
    SetHandleInformation(m_handles->stdinWrite.value, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(stdoutRead.value, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = Quote(ProgramPath(python));
    for (const std::string& arg : args) {
        commandLine += L" " + Quote(Widen(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = stdinRead.value;
    startup.hStdOutput = stdoutWrite.value;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
        throw std::runtime_error("cannot start " + python);
    }
    CloseHandle(started.hThread);
    m_handles->process.value = started.hProcess;
    stdinRead.Close();
    stdoutWrite.Close();

    m_port = ReadPort(stdoutRead.value);
    if (m_port == 0) {
        Stop();
        throw std::runtime_error("the loopback HTTP server did not start");
    }
}

ServerProcess::~ServerProcess() {
    Stop();
}

void ServerProcess::Stop() {
    if (m_handles == nullptr) {
        return;
    }
    m_handles->stdinWrite.Close();
    // Wine cannot wait for a Unix child; the server ends by itself once its input is closed.
    WaitForSingleObject(m_handles->process.value, kStopGraceMs);
    m_handles.reset();
}

std::string ServerProcess::ServerPath(const std::string& path) {
    auto toUnix = reinterpret_cast<UnixFileName>(WineExport("wine_get_unix_file_name"));
    if (toUnix == nullptr) {
        return path;
    }
    char* unixPath = toUnix(Widen(path).c_str());
    if (unixPath == nullptr) {
        return path;
    }
    std::string result(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

// The server cannot see a Windows process; it relies on its input closing alone.
long ServerProcess::ParentId() {
    return 0;
}
