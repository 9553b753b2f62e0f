// What the built lorvane.exe carries for Windows itself, read back from the file: the application
// manifest and the version resource.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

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
