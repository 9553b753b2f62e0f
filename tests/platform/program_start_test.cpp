#include "platform/program_start.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

class ProgramStartTest : public TempDirTest {
  protected:
    // A program that writes its arguments and working directory to `record`, then lingers a moment,
    // so that it is surely still running when the test looks for children.
    void WriteProgram() {
        dir.WriteFile("program",
                      "#!/bin/sh\n"
                      "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > '" +
                          dir.Path("record.part") + "'\nmv '" + dir.Path("record.part") + "' '" +
                          dir.Path("record") + "'\nsleep 1\n");
        chmod(dir.Path("program").c_str(), 0755);
    }

    std::string AwaitRecord() {
        for (int i = 0; i < 1500 && !dir.Exists("record"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return dir.ReadFile("record");
    }
};

TEST_F(ProgramStartTest, StartsTheProgramInItsDirectoryWithTheArgumentAndLeavesNoChild) {
    WriteProgram();
    std::filesystem::create_directory(dir.path() / "work");
    ASSERT_TRUE(StartProgram(dir.Path("program"), "one argument; $(no shell)", dir.Path("work")));

    // The intermediate child has been reaped and the program is not ours: nothing to wait for.
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(AwaitRecord(), "1\none argument; $(no shell)\n" + dir.Path("work") + "\n");
}

TEST_F(ProgramStartTest, AnEmptyArgumentIsNoArgument) {
    WriteProgram();
    ASSERT_TRUE(StartProgram(dir.Path("program"), "", dir.path().string()));
    EXPECT_EQ(AwaitRecord(), "0\n" + dir.path().string() + "\n");
}

}  // namespace
