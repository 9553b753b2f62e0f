// Starting the main program on Windows: the shell's "open" with the launch argument quoted so that
// the program gets it back as one argument, whatever blanks, quotes or backslashes it holds.
#include "platform/program_start.h"

#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/stdio_file.h"
#include "util/paths.h"

#include "platform/win32/command_line_quoting.h"
#include "platform/win32/path_text.h"
#include "support/temp_dir.h"

namespace {

std::string Utf8(const std::wstring& text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], length, nullptr, nullptr);
    out.resize(static_cast<size_t>(length) - 1);
    return out;
}

// The arguments the system's splitter makes of a command line with `quoted` after a program name.
std::vector<std::string> Split(const std::wstring& quoted) {
    std::wstring line = L"program.exe " + quoted;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(Utf8(words[i]));
    }
    LocalFree(words);
    return args;
}

// UTF-8, the launcher's text. 淺 is 0x9C 0x5C in GBK: quoted byte-wise in that code page, its second byte
// would be taken for a backslash before the closing quote or an escaped quote.
const char* const kArguments[] = {
    "readme.txt",
    "C:\\My Documents\\read me.txt",
    "say \"hi\"",
    "\"quoted already\"",
    "trailing backslash\\",
    "a\\\\\"b c",
    "\\\\server\\share\\x",
    "tab\there",
    "one;two&three|four",
    u8"a b淺",
    u8"x淺\" y",
    u8"游戏 \U0001F600",
};

TEST(CommandLineQuoting, EveryArgumentComesBackWhole) {
    for (const char* argument : kArguments) {
        EXPECT_EQ(Split(QuoteCommandLineArgument(PathTextToUtf16(argument))),
                  std::vector<std::string>{argument})
            << argument;
    }
    // Text that needs no quotes is handed on as it stands.
    EXPECT_EQ(QuoteCommandLineArgument(L"readme.txt"), L"readme.txt");
    EXPECT_EQ(QuoteCommandLineArgument(L"a\\b"), L"a\\b");
    EXPECT_EQ(QuoteCommandLineArgument(L"say \"hi\""), L"\"say \\\"hi\\\"\"");
    EXPECT_EQ(QuoteCommandLineArgument(L"a b\u6dfa"), L"\"a b\u6dfa\"");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// `path` with every short (8.3) name spelt out.
std::string LongForm(const std::string& path) {
    const std::wstring wide = Win32Path(path);
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetLongPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring result(buffer.data(), length);
    if (result.compare(0, 4, L"\\\\?\\") == 0) {
        result.erase(0, 4);
    }
    return length == 0 ? path : PathTextFromUtf16(result);
}

class ProgramStartTest : public TempDirTest {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(LORVANE_MAIN_PROGRAM_STUB, dir.path() / "kw.exe");
        std::filesystem::create_directory(dir.path() / "work");
    }

    // The stub's record: working directory, argument count, the arguments. The name may show a moment
    // before the file can be read (the stub still holds it while it renames it into place).
    std::string AwaitRecord() {
        std::string record;
        for (int i = 0; i < 1500 && record.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            record = dir.ReadFile("started.txt");
        }
        std::filesystem::remove(dir.path() / "started.txt");
        return record;
    }
};

TEST_F(ProgramStartTest, TheArgumentArrivesAsOneArgumentInTheWorkingDirectory) {
    for (const char* argument : kArguments) {
        ASSERT_TRUE(StartProgram(dir.Path("kw.exe"), argument, dir.Path("work"))) << argument;
        EXPECT_EQ(AwaitRecord(), dir.Path("work") + "\n1\n" + argument + "\n") << argument;
    }
}

TEST_F(ProgramStartTest, AnEmptyArgumentIsNoArgument) {
    ASSERT_TRUE(StartProgram(dir.Path("kw.exe"), "", dir.Path("work")));
    EXPECT_EQ(AwaitRecord(), dir.Path("work") + "\n0\n");
}

TEST_F(ProgramStartTest, FromAChineseDirectoryAndFromOneBeyondTheClassicLimit) {
    const std::string chinese = PathTextFromUtf16(dir.path().wstring()) + u8"\\游戏目录";
    std::string deep = chinese;
    while (deep.size() <= 300) {
        deep += "\\" + std::string(60, 'd');
    }
    for (const std::string& home : {chinese, deep}) {
        SCOPED_TRACE(home);
        ASSERT_EQ(EnsureDirectories(home + "\\"), 0);
        ASSERT_TRUE(CopyFileW(PathTextToUtf16(dir.Path("kw.exe")).c_str(),
                              Win32Path(home + "\\kw.exe").c_str(), FALSE));
        ASSERT_TRUE(StartProgram(home + "\\kw.exe", u8"x淺\" y", home));
        // The stub writes its record beside itself; the test's own directory gets it via the rename.
        std::string record;
        for (int i = 0; i < 1500 && record.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            StdioFile stream = OpenStdioFile(home + "\\started.txt", "rb");
            if (stream != nullptr) {
                char buffer[4096];
                record.assign(buffer, std::fread(buffer, 1, sizeof buffer, stream.get()));
            }
        }
        const std::vector<std::string> lines = Lines(record);
        ASSERT_EQ(lines.size(), 3u) << record;
        // The working directory may be the short form of a directory beyond the classic limit.
        EXPECT_EQ(LongForm(lines[0]), home);
        EXPECT_EQ(lines[1], "1");
        EXPECT_EQ(lines[2], u8"x淺\" y");
    }
}

TEST_F(ProgramStartTest, AMissingProgramIsReported) {
    EXPECT_FALSE(StartProgram(dir.Path("absent.exe"), "x", dir.Path("work")));
}

}  // namespace
