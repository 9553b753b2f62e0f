// The launcher's own directory on Windows: GetModuleFileNameW, however long the path.
#include "platform/current_process.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/wine_host.h"

namespace fs = std::filesystem;

namespace {

class CurrentProcessTest : public TempDirTest {
  protected:
    // Runs the probe from `home` (it prints its module directory, then the current directory after
    // entering the module directory) and returns its two lines. Windows starts no program from a
    // path beyond MAX_PATH, Wine's loader does: the probe is started through it, from the host's shell.
    std::pair<std::string, std::string> RunProbeFrom(const fs::path& home) {
        fs::create_directories(home);
        const fs::path probe = home / "module_dir_probe.exe";
        fs::copy_file(MODULE_DIR_PROBE, probe);
        const std::string output = dir.Path("output.txt");
        // The last run's lines must never be read as this run's, which may not have started yet.
        fs::remove(output);
        std::wstring commandLine = L"Z:\\bin\\sh -c \"exec \\\"$0\\\" \\\"$1\\\" > \\\"$2\\\"\" \"" +
                                   Wide(std::getenv("WINELOADER")) + L"\" \"" + probe.wstring() + L"\" \"" +
                                   Wide(HostPath(output)) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &started)) {
            ADD_FAILURE() << "cannot start the host's shell";
            return {};
        }
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        // A program of the host cannot be waited for from here: wait for its two lines.
        std::string text;
        for (int i = 0; i < 3000 && std::count(text.begin(), text.end(), '\n') < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            text = dir.ReadFile("output.txt");
        }
        std::istringstream lines(text);
        std::string moduleDir, currentDir;
        std::getline(lines, moduleDir);
        std::getline(lines, currentDir);
        // The probe writes text lines: CR LF.
        for (std::string* line : {&moduleDir, &currentDir}) {
            if (!line->empty() && line->back() == '\r') {
                line->pop_back();
            }
        }
        return {moduleDir, currentDir};
    }

    static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
};

TEST_F(CurrentProcessTest, ThePathOfTheRunningProgram) {
    EXPECT_EQ(fs::path(ExecutablePath()).filename(), THIS_PROGRAM_FILE_NAME);
    EXPECT_TRUE(fs::path(ExecutablePath()).is_absolute());
}

TEST_F(CurrentProcessTest, APathBeyondTheClassicLimitGivesTheWholeDirectory) {
    if (!RunningUnderWine() || std::getenv("WINELOADER") == nullptr) {
        GTEST_SKIP() << "starts the probe through Wine's loader";
    }
    const fs::path fits = dir.path() / "home";
    EXPECT_EQ(RunProbeFrom(fits).first, fits.string() + "\\");

    fs::path deep = dir.path();
    for (int level = 0; level < 5; ++level) {
        deep /= std::string(60, 'd');
    }
    ASSERT_GT(deep.string().size(), 300u);
    auto [moduleDir, currentDir] = RunProbeFrom(deep);
    // Never a cut directory, and never none: the module's path is asked for in a buffer that grows.
    EXPECT_EQ(moduleDir, deep.string() + "\\");
    EXPECT_FALSE(currentDir.empty());  // the probe did run
}

}  // namespace
