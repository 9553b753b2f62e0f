#include "update/state/launcher_files.h"

#include <string_view>

#include "platform/install_steps.h"

const char kDataDirectoryName[] = "data";
const char kSavedManifestName[] = "main.htm";
const char kDownloadName[] = "data_tmp.dat";
const char kRebuildName[] = "delta_tmp.dat";
const char kUnpackDirectoryName[] = "unpack_tmp";
const char kUpdateLockName[] = "update.lock";
const char kInstallJournalName[] = "install.journal";
const char kPartialDirectoryName[] = "partial";
const char kRunLogName[] = "last-run.log";
const char kVerifiedFilesName[] = "verified.files";
const char kStagingSuffix[] = ".lorvane-new";

namespace {

const char* const kOwnedNames[] = {
    kSavedManifestName,    kDownloadName, kUnpackDirectoryName, kUpdateLockName, kInstallJournalName,
    kPartialDirectoryName, kRunLogName,   kVerifiedFilesName,   kRebuildName,
};

// The libraries the Windows launcher loads: its imports, the system client it loads when it first
// fetches, and netapi32.dll, which libgcrypt loads by name. For a library that is no KnownDLL the
// system looks in the program's directory first wherever the launcher cannot tell it otherwise
// (platform/library_search.h), so a manifest must not put one there.
const char* const kLoadedLibraries[] = {
    "advapi32.dll", "comctl32.dll", "gdi32.dll",  "kernel32.dll", "msvcrt.dll", "netapi32.dll",
    "ole32.dll",    "shell32.dll",  "user32.dll", "wininet.dll",  "ws2_32.dll",
};

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// A component as the file system finds it on Windows: an alternate stream's name and trailing dots
// and spaces dropped. Compared without case.
std::string_view Comparable(std::string_view name) {
    name = name.substr(0, name.find(':'));
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.remove_suffix(1);
    }
    return name;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` ends with `lower` (in lower case) when its ASCII letters are lowered.
bool EndsWithLowered(std::string_view text, std::string_view lower) {
    if (text.size() < lower.size()) {
        return false;
    }
    const std::string_view end = text.substr(text.size() - lower.size());
    for (size_t i = 0; i < lower.size(); ++i) {
        if (LowerAscii(end[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

bool EqualsLowered(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && EndsWithLowered(text, lower);
}

bool IsOwnedSuffix(std::string_view component) {
    return EndsWithLowered(component, kStagingSuffix) || EndsWithLowered(component, kMovedAsideSuffix) ||
           EndsWithLowered(component, kFreshTemporarySuffix);
}

}  // namespace

// Walked in place, without copies: every start asks for every entry of the manifest.
bool IsLauncherOwnedPath(const std::string& relative) {
    // The components, empty and "." ones left out; the path is the launcher's (UTF-8), where no byte
    // of a multibyte character has the value of a separator.
    std::string_view first;
    std::string_view second;
    size_t count = 0;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) {
            ++end;
        }
        const std::string_view raw = std::string_view(relative).substr(start, end - start);
        start = end + 1;
        if (raw.empty() || raw == ".") {
            continue;
        }
        const std::string_view component = Comparable(raw);
        if (IsOwnedSuffix(component)) {
            return true;
        }
        if (count == 0) {
            first = component;
        } else if (count == 1) {
            second = component;
        }
        ++count;
    }
    if (count == 1) {
        for (const char* library : kLoadedLibraries) {
            if (EqualsLowered(first, library)) {
                return true;
            }
        }
    }
    if (count == 0 || !EqualsLowered(first, kDataDirectoryName)) {
        return false;
    }
    if (count == 1) {
        return true;
    }
    for (const char* owned : kOwnedNames) {
        if (EqualsLowered(second, owned)) {
            return true;
        }
    }
    return false;
}
