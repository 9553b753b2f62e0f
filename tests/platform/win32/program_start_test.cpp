// Starting the main program on Windows: the shell's "open" with the launch argument quoted so that
// the program gets it back as one argument, whatever blanks, quotes or backslashes it holds.
#include "platform/program_start.h"

#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/command_line_quoting.h"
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
std::vector<std::string> Split(const std::string& quoted) {
    std::wstring line = L"program.exe " + std::wstring(quoted.begin(), quoted.end());
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(Utf8(words[i]));
    }
    LocalFree(words);
    return args;
}

const char* const kArguments[] = {
    "readme.txt", "C:\\My Documents\\read me.txt", "say \"hi\"", "\"quoted already\"", "trailing backslash\\",
    "a\\\\\"b c", "\\\\server\\share\\x",          "tab\there",  "one;two&three|four",
};

TEST(CommandLineQuoting, EveryArgumentComesBackWhole) {
    for (const char* argument : kArguments) {
        EXPECT_EQ(Split(QuoteCommandLineArgument(argument)), std::vector<std::string>{argument}) << argument;
    }
    // Text that needs no quotes is handed on as it stands.
    EXPECT_EQ(QuoteCommandLineArgument("readme.txt"), "readme.txt");
    EXPECT_EQ(QuoteCommandLineArgument("a\\b"), "a\\b");
    EXPECT_EQ(QuoteCommandLineArgument("say \"hi\""), "\"say \\\"hi\\\"\"");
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

TEST_F(ProgramStartTest, AMissingProgramIsReported) {
    EXPECT_FALSE(StartProgram(dir.Path("absent.exe"), "x", dir.Path("work")));
}

}  // namespace
