// What the built lorvane.exe carries for Windows itself, read back from the file: the application
// manifest, the version resource and the libraries the system loads at its start.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "update/state/launcher_files.h"

namespace {

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// The embedded application manifest as text; empty when there is none.
std::string ApplicationManifest() {
    HMODULE module = LoadLibraryExW(Wide(LORVANE_EXECUTABLE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        return std::string();
    }
    std::string text;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    if (loaded != nullptr) {
        text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

// One text of the version resource's US English Unicode block; "(none)" when it is missing.
std::wstring VersionText(const std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) {
        return L"(none)";
    }
    return std::wstring(static_cast<const wchar_t*>(value));
}

// The names of the libraries in the import table of a PE file: what the system loads before the
// program's first instruction. Empty when the file cannot be read as one.
std::vector<std::string> ImportedLibraries(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto at = [&](size_t offset, size_t size) {
        return offset + size <= image.size() ? &image[offset] : nullptr;
    };
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS64 nt;
    if (at(0, sizeof dos) == nullptr) {
        return {};
    }
    std::memcpy(&dos, image.data(), sizeof dos);
    if (at(dos.e_lfanew, sizeof nt) == nullptr) {
        return {};
    }
    std::memcpy(&nt, &image[dos.e_lfanew], sizeof nt);
    const size_t sections =
        dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    // A relative virtual address as an offset in the file, through the section holding it.
    auto fileOffset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section;
            if (at(sections + i * sizeof section, sizeof section) == nullptr) {
                return 0;
            }
            std::memcpy(&section, &image[sections + i * sizeof section], sizeof section);
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData) {
                return rva - section.VirtualAddress + section.PointerToRawData;
            }
        }
        return 0;
    };
    std::vector<std::string> names;
    size_t descriptor =
        fileOffset(nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
    for (IMAGE_IMPORT_DESCRIPTOR entry; descriptor != 0 && at(descriptor, sizeof entry) != nullptr;
         descriptor += sizeof entry) {
        std::memcpy(&entry, &image[descriptor], sizeof entry);
        const size_t name = fileOffset(entry.Name);
        if (entry.Name == 0 || name == 0) {
            break;
        }
        names.emplace_back(&image[name], strnlen(&image[name], image.size() - name));
    }
    return names;
}

// wininet.dll is no KnownDLL: imported, the system would take it from the launcher's directory before
// the launcher could say otherwise. It is loaded on first use, after the start has limited the search
// to System32; and a manifest may not place any library the start does load beside the launcher.
TEST(ExecutableResources, TheStartLoadsNoLibraryAManifestCouldPlaceBesideTheLauncher) {
    const std::vector<std::string> imported = ImportedLibraries(LORVANE_EXECUTABLE);
    ASSERT_FALSE(imported.empty());
    EXPECT_NE(std::find(imported.begin(), imported.end(), "KERNEL32.dll"), imported.end());
    for (const std::string& name : imported) {
        EXPECT_NE(_stricmp(name.c_str(), "wininet.dll"), 0);
        EXPECT_TRUE(IsLauncherOwnedPath(name))
            << name << " is loaded at the start; a manifest entry could replace it";
    }
}

TEST(ExecutableResources, TheApplicationManifestIsEmbedded) {
    const std::string manifest = ApplicationManifest();
    ASSERT_FALSE(manifest.empty()) << "no RT_MANIFEST resource 1 in " << LORVANE_EXECUTABLE;
    const char* const required[] = {
        "level=\"asInvoker\"",
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        ">true</longPathAware>",
        ">true</dpiAware>",
    };
    for (const char* text : required) {
        EXPECT_NE(manifest.find(text), std::string::npos) << text;
    }
    // The process keeps the system's ANSI code page.
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);
}

TEST(ExecutableResources, TheVersionResourceCarriesTheBuildSettings) {
    const std::wstring path = Wide(LORVANE_EXECUTABLE);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << LORVANE_EXECUTABLE;
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    EXPECT_EQ(VersionText(block, L"ProductName"), Wide(LORVANE_PRODUCT_NAME));
    EXPECT_EQ(VersionText(block, L"CompanyName"), Wide(LORVANE_COMPANY_NAME));
    EXPECT_EQ(VersionText(block, L"FileDescription"), Wide(LORVANE_FILE_DESCRIPTION));
    EXPECT_EQ(VersionText(block, L"ProductVersion"), Wide(LORVANE_PRODUCT_VERSION));
    EXPECT_EQ(VersionText(block, L"OriginalFilename"), L"lorvane.exe");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    std::string numbers = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                          std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                          std::to_string(HIWORD(fixed->dwProductVersionLS)) + "." +
                          std::to_string(LOWORD(fixed->dwProductVersionLS));
    // The setting's numbers, padded with zeros to four.
    EXPECT_EQ(numbers.compare(0, std::string(LORVANE_PRODUCT_VERSION).size(), LORVANE_PRODUCT_VERSION), 0)
        << numbers;
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
