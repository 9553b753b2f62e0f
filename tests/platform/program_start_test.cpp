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

// Found out only by the exec, in the detached grandchild, and told all the same.
TEST_F(ProgramStartTest, AProgramThatCannotRunIsAFailedStart) {
    const struct {
        const char* what;
        const char* content;
        mode_t mode;
    } cases[] = {
        {"without execute permission", "#!/bin/sh\nexit 0\n", 0644},
        {"not a program", "\x01\x02 not a program\n", 0755},
        {"its interpreter missing", "#!/nonexistent/interpreter\n", 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("unstartable", c.content);
        chmod(dir.Path("unstartable").c_str(), c.mode);
        EXPECT_FALSE(StartProgram(dir.Path("unstartable"), "", dir.path().string()));
    }
    EXPECT_FALSE(StartProgram(dir.Path("absent"), "", dir.path().string()));
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "no child is left behind by a failed start";
}

TEST_F(ProgramStartTest, AnEmptyArgumentIsNoArgument) {
    WriteProgram();
    ASSERT_TRUE(StartProgram(dir.Path("program"), "", dir.path().string()));
    EXPECT_EQ(AwaitRecord(), "0\n" + dir.path().string() + "\n");
}

}  // namespace
