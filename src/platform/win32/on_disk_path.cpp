#include "platform/on_disk_path.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/win32/path_text.h"

namespace {

// The longest path the wide functions take, in UTF-16 units.
constexpr size_t kLongestPath = 32768;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The final path of an open file from its name within its volume (FileNameInfo) and the volume that
// `path` lies on; false when the file lies on another volume (a junction leading there). For where
// GetFinalPathNameByHandleW gives up: Wine's answers ERROR_MORE_DATA beyond MAX_PATH at any size.
bool FinalPathOnVolumeOf(HANDLE handle, const std::wstring& path, std::wstring& final) {
    std::vector<wchar_t> volume(kLongestPath);
    DWORD volumeSerial = 0;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size())) ||
        !GetVolumeInformationW(volume.data(), nullptr, 0, &volumeSerial, nullptr, nullptr, nullptr, 0) ||
        !GetFileInformationByHandle(handle, &information) ||
        information.dwVolumeSerialNumber != volumeSerial) {
        return false;
    }
    std::vector<char> buffer(sizeof(FILE_NAME_INFO) + kLongestPath * sizeof(wchar_t));
    auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, name, static_cast<DWORD>(buffer.size()))) {
        return false;
    }
    std::wstring root(volume.data());
    while (!root.empty() && root.back() == L'\\') {
        root.pop_back();
    }
    if (root.compare(0, 4, L"\\\\?\\") != 0) {
        root = L"\\\\?\\" + root;
    }
    final = root + std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t));
    while (!final.empty() && final.back() == L'\\') {
        final.pop_back();
    }
    return true;
}

// The final path of an existing file or directory, every junction and link on the way followed, in
// one spelling ("\\?\C:\...", long names, the letter case on the disk).
bool FinalPath(const std::wstring& path, std::wstring& final) {
    HANDLE opened = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    Handle handle(opened);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return GetLastError() == ERROR_MORE_DATA && FinalPathOnVolumeOf(handle.get(), path, final);
        }
        if (length < buffer.size()) {
            final.assign(buffer.data(), length);
            while (!final.empty() && final.back() == L'\\') {
                final.pop_back();
            }
            return true;
        }
        buffer.resize(length + 1);
    }
}

bool SameIgnoringCase(const std::wstring& first, size_t length, const std::wstring& second) {
    return length == second.size() &&
           CompareStringOrdinal(first.data(), static_cast<int>(length), second.data(),
                                static_cast<int>(length), TRUE) == CSTR_EQUAL;
}

// `real` relative to `base` (both final paths) when inside it, with a trailing "\" unless empty.
bool RelativeInside(const std::wstring& real, const std::wstring& base, std::wstring& relative) {
    if (SameIgnoringCase(real, real.size(), base)) {
        relative.clear();
        return true;
    }
    if (real.size() <= base.size() || real[base.size()] != L'\\' ||
        !SameIgnoringCase(real, base.size(), base)) {
        return false;
    }
    relative = real.substr(base.size() + 1) + L'\\';
    return true;
}

std::vector<std::wstring> ComponentsOf(const std::wstring& relative) {
    std::vector<std::wstring> components;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) {
            end = relative.size();
        }
        std::wstring component = relative.substr(start, end - start);
        if (!component.empty() && component != L".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    return components;
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

OnDiskDirectory::OnDiskDirectory(const std::string& baseDir) : m_given(baseDir) {
    std::wstring base;
    if (FinalPath(Win32Path(baseDir), base)) {
        m_base = PathTextFromUtf16(base);
    }
}

bool OnDiskDirectory::ResolveBelow(const std::string& relative, std::string& onDisk) const {
    const std::wstring base = PathTextToUtf16(m_base);
    for (const std::wstring& component : ComponentsOf(PathTextToUtf16(relative))) {
        if (component.find_first_not_of(L". ") == std::wstring::npos) {
            return false;  // "..", and what Windows reads as it
        }
    }
    // The names below the directory as the write will open them. Under the resolved "\\?\" form of
    // the directory "sub." would be taken literally (a new directory) while the write, cleaned up by
    // the system, goes through "sub", a junction perhaps.
    const std::wstring givenBase = OpenedPath(m_given);
    const std::wstring written = OpenedPath(m_given + relative);
    if (written.size() <= givenBase.size() || !SameIgnoringCase(written, givenBase.size(), givenBase)) {
        return false;
    }
    const std::vector<std::wstring> components = ComponentsOf(written.substr(givenBase.size()));
    if (base.empty() || components.empty()) {
        return false;
    }

    std::wstring current = base;
    std::wstring resolved;
    size_t level = 0;
    for (; level + 1 < components.size(); ++level) {
        const std::wstring next = current + L'\\' + components[level];
        if (GetFileAttributesW(next.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (IsMissing(GetLastError())) {
                break;  // this level and the ones below it are new: made inside `current`
            }
            return false;
        }
        std::wstring real;
        if (!FinalPath(next, real)) {
            return false;
        }
        const DWORD attributes = GetFileAttributesW(real.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            !RelativeInside(real, base, resolved)) {
            return false;
        }
        current = real;
    }
    std::wstring rest;
    for (; level + 1 < components.size(); ++level) {
        rest += components[level] + L'\\';
    }
    // The last name as the disk has it (its long name, its letter case) unless it is a reparse point,
    // which an install replaces without following.
    std::wstring last = components.back();
    if (rest.empty()) {
        const std::wstring full = current + L'\\' + last;
        const DWORD attributes = GetFileAttributesW(full.c_str());
        std::wstring real;
        std::wstring realRelative;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
            FinalPath(full, real) && RelativeInside(real, base, realRelative) && !realRelative.empty()) {
            realRelative.pop_back();
            onDisk = PathTextFromUtf16(realRelative);
            return true;
        }
    }
    onDisk = PathTextFromUtf16(resolved + rest + last);
    return true;
}
