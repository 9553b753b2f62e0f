#include "update/state/launcher_files.h"

#include <vector>

#include "platform/install_steps.h"
#include "util/code_page.h"

const char kDataDirectoryName[] = "data";
const char kSavedManifestName[] = "main.htm";
const char kDownloadName[] = "data_tmp.dat";
const char kUnpackDirectoryName[] = "unpack_tmp";
const char kUpdateLockName[] = "update.lock";
const char kInstallJournalName[] = "install.journal";
const char kPartialDirectoryName[] = "partial";
const char kRunLogName[] = "last-run.log";
const char kVerifiedFilesName[] = "verified.files";
const char kStagingSuffix[] = ".lorvane-new";

namespace {

const char* const kOwnedNames[] = {
    kSavedManifestName,  kDownloadName,         kUnpackDirectoryName, kUpdateLockName,
    kInstallJournalName, kPartialDirectoryName, kRunLogName,          kVerifiedFilesName,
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

// A component as the file system finds it on Windows, in lower case.
std::string Comparable(std::string name) {
    const int stream = FindChar(name, ':', IsNeverLeadByte);
    if (stream >= 0) {
        name.resize(static_cast<size_t>(stream));
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

// The components of `relative`, empty and "." ones left out. The path is the launcher's (UTF-8), where
// no byte of a multibyte character has the value of a separator.
std::vector<std::string> ComponentsOf(const std::string& relative) {
    std::vector<std::string> components;
    std::string current;
    for (size_t i = 0; i < relative.size(); ++i) {
        if (!IsSeparator(relative[i])) {
            current += relative[i];
            continue;
        }
        if (!current.empty() && current != ".") {
            components.push_back(current);
        }
        current.clear();
    }
    if (!current.empty() && current != ".") {
        components.push_back(current);
    }
    return components;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool IsLauncherOwnedPath(const std::string& relative) {
    std::vector<std::string> components = ComponentsOf(relative);
    for (std::string& component : components) {
        component = Comparable(component);
        if (EndsWith(component, kStagingSuffix) || EndsWith(component, kMovedAsideSuffix) ||
            EndsWith(component, kFreshTemporarySuffix)) {
            return true;
        }
    }
    if (components.size() == 1) {
        for (const char* library : kLoadedLibraries) {
            if (components[0] == library) {
                return true;
            }
        }
    }
    if (components.empty() || components[0] != kDataDirectoryName) {
        return false;
    }
    if (components.size() == 1) {
        return true;
    }
    for (const char* owned : kOwnedNames) {
        if (components[1] == owned) {
            return true;
        }
    }
    return false;
}
