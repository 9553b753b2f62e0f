// The install's retry around the system's file steps, with a stand-in that answers busy on one step a
// given number of times before handing it to the system, as a scanner holding a fresh file would make
// it. Built for both back ends.
#include "platform/busy_retry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_operations.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

enum class Step { kWriteStaging, kReplace, kRemove, kCreate };

// The system's steps, except that `busyStep` answers busy its first `busyTimes` times.
class BusyFirstSteps : public InstallSteps {
  public:
    BusyFirstSteps(Step busyStep, int busyTimes, StepResult busyAs = StepResult::kBusy)
        : m_busyStep(busyStep), m_busyLeft(busyTimes), m_busyAs(busyAs) {}

    StepResult WriteStaging(const std::string& source, const std::string& staging, const std::string& target,
                            int permissions) override {
        return Busy(Step::kWriteStaging) ? m_busyAs
                                         : m_system.WriteStaging(source, staging, target, permissions);
    }
    StepResult Replace(const std::string& staging, const std::string& target) override {
        return Busy(Step::kReplace) ? m_busyAs : m_system.Replace(staging, target);
    }
    StepResult Remove(const std::string& path) override {
        return Busy(Step::kRemove) ? m_busyAs : m_system.Remove(path);
    }
    StepResult Create(const std::string& path) override {
        if (path == m_heldName) {
            return StepResult::kBusy;
        }
        return Busy(Step::kCreate) ? m_busyAs : m_system.Create(path);
    }
    // A name that stays busy for good, as a deleted name stays pending while a scanner holds its file.
    void HoldName(std::string path) { m_heldName = std::move(path); }

  private:
    bool Busy(Step step) {
        if (step != m_busyStep || m_busyLeft == 0) {
            return false;
        }
        --m_busyLeft;
        return true;
    }

    SystemInstallSteps m_system;
    std::string m_heldName;
    Step m_busyStep;
    int m_busyLeft;
    StepResult m_busyAs;
};

class BusyRetryTest : public TempDirTest {
  protected:
    bool Install(InstallSteps& steps) {
        return InstallThroughSteps(
            steps, [this](milliseconds pause) { pauses.push_back(pause); }, dir.Path("source"),
            dir.Path("target.staging"), dir.Path("target"), kKeepPermissions);
    }
    milliseconds TotalPause() const {
        milliseconds total{0};
        for (milliseconds pause : pauses) {
            total += pause;
        }
        return total;
    }

    std::vector<milliseconds> pauses;
};

TEST_F(BusyRetryTest, AStepThatIsBusyForAMomentIsTriedAgainUntilItIsDone) {
    struct Case {
        const char* name;
        Step step;
        int busyTimes;
    };
    const Case cases[] = {
        {"staging file held once", Step::kWriteStaging, 1},
        {"staging file held for a while", Step::kWriteStaging, 5},
        {"target held once", Step::kReplace, 1},
        {"target held for a while", Step::kReplace, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pauses.clear();
        dir.WriteFile("source", std::string("new for ") + c.name);
        dir.WriteFile("target", "old");
        BusyFirstSteps steps(c.step, c.busyTimes);

        EXPECT_TRUE(Install(steps));
        EXPECT_EQ(dir.ReadFile("target"), std::string("new for ") + c.name);
        EXPECT_FALSE(dir.Exists("target.staging"));
        EXPECT_EQ(pauses.size(), static_cast<size_t>(c.busyTimes));
        // Short pauses first: a scanner is usually done within a few tens of milliseconds.
        EXPECT_LE(pauses.front(), milliseconds(50));
    }
}

TEST_F(BusyRetryTest, AFileHeldForGoodIsLeftForTheNextRunAfterASecondOrTwo) {
    struct Case {
        const char* name;
        Step step;
    };
    const Case cases[] = {
        {"staging file held", Step::kWriteStaging},
        {"target held", Step::kReplace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pauses.clear();
        dir.WriteFile("source", "new");
        dir.WriteFile("target", "old");
        BusyFirstSteps steps(c.step, 1000);

        EXPECT_FALSE(Install(steps));
        // The target is never torn: the rename did not happen, so it is the old file whole.
        EXPECT_EQ(dir.ReadFile("target"), "old");
        EXPECT_FALSE(dir.Exists("target.staging"));
        EXPECT_GE(TotalPause(), milliseconds(1000));
        EXPECT_LE(TotalPause(), milliseconds(2000));
    }
}

// A scanner over a large fresh file holds it for seconds; giving up would throw the verified download
// away. The new file is waited for up to 30 seconds, the old one no longer than before.
TEST_F(BusyRetryTest, TheNewFileHeldIsWaitedForLongerThanTheOldOne) {
    struct Case {
        const char* name;
        Step step;
        int busyTimes;
        StepResult busyAs;
        bool installed;
        milliseconds atLeast;
        milliseconds atMost;
    };
    const Case cases[] = {
        {"the download held for 10 s", Step::kWriteStaging, 17, StepResult::kNewFileBusy, true,
         milliseconds(10000), milliseconds(12000)},
        {"the staging file held for 20 s", Step::kReplace, 27, StepResult::kNewFileBusy, true,
         milliseconds(20000), milliseconds(22000)},
        {"the staging file held for good", Step::kReplace, 1000, StepResult::kNewFileBusy, false,
         milliseconds(29000), milliseconds(30000)},
        {"the old file held for good", Step::kReplace, 1000, StepResult::kBusy, false, milliseconds(1000),
         milliseconds(2000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pauses.clear();
        dir.WriteFile("source", "new");
        dir.WriteFile("target", "old");
        BusyFirstSteps steps(c.step, c.busyTimes, c.busyAs);

        EXPECT_EQ(Install(steps), c.installed);
        EXPECT_EQ(dir.ReadFile("target"), c.installed ? "new" : "old");
        EXPECT_FALSE(dir.Exists("target.staging"));
        EXPECT_GE(TotalPause(), c.atLeast);
        EXPECT_LE(TotalPause(), c.atMost);
    }
}

TEST_F(BusyRetryTest, AStagingFileStillHeldAfterAFailureStaysForTheNextRun) {
    dir.WriteFile("target", "old");
    // No source: the write fails for good, and the staging file left by a killed run cannot be removed.
    dir.WriteFile("target.staging", "left by a killed run");
    BusyFirstSteps steps(Step::kRemove, 1000);

    EXPECT_FALSE(Install(steps));
    EXPECT_EQ(dir.ReadFile("target"), "old");
    EXPECT_TRUE(dir.Exists("target.staging"));
    EXPECT_LE(TotalPause(), milliseconds(2000));
}

TEST_F(BusyRetryTest, AFailureForGoodIsNotTriedAgain) {
    dir.WriteFile("target", "old");
    int tries = 0;
    const StepResult result = RetryWhileBusy(
        [&tries] {
            ++tries;
            return StepResult::kFailed;
        },
        [this](milliseconds pause) { pauses.push_back(pause); });

    EXPECT_EQ(result, StepResult::kFailed);
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(pauses.empty());
    // Through the install: a missing source fails at once, without a pause.
    SystemInstallSteps steps;
    EXPECT_FALSE(Install(steps));
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(dir.ReadFile("target"), "old");
}

TEST_F(BusyRetryTest, ATemporaryNameThatStaysBusyGivesWayToAFreshOne) {
    const std::string usual = dir.Path("data_tmp.dat");
    struct Case {
        const char* name;
        int busyTimes;               // every name busy this many times at first
        std::vector<int> heldNames;  // these names busy for good: 0 the usual one, n the n-th fresh one
        std::string claimed;
    };
    const Case cases[] = {
        {"free at once", 0, {}, usual},
        {"busy for a moment", 3, {}, usual},
        {"the usual name held", 0, {0}, FreshTemporaryName(usual, 1)},
        {"the usual and the first fresh name held", 0, {0, 1}, FreshTemporaryName(usual, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pauses.clear();
        BusyFirstSteps steps(Step::kCreate, c.busyTimes);
        std::vector<std::string> held;
        for (int n : c.heldNames) {
            held.push_back(n == 0 ? usual : FreshTemporaryName(usual, n));
        }
        // The stand-in holds one name; a second held name is made a directory, which cannot be created
        // as a file either (and fails for good, so the next fresh name is tried).
        if (!held.empty()) {
            steps.HoldName(held[0]);
        }
        for (size_t i = 1; i < held.size(); ++i) {
            fs::create_directory(held[i]);
        }

        EXPECT_EQ(ClaimTemporaryName(
                      steps, [this](milliseconds pause) { pauses.push_back(pause); }, usual),
                  c.claimed);
        EXPECT_TRUE(fs::is_regular_file(c.claimed));
        EXPECT_EQ(fs::file_size(c.claimed), 0u);
        // The usual name is waited for (about 1.6 s in all) before a fresh one is taken.
        EXPECT_EQ(pauses.size(), held.empty() ? static_cast<size_t>(c.busyTimes) : 7u);
        fs::remove(c.claimed);
        for (size_t i = 1; i < held.size(); ++i) {
            fs::remove(held[i]);
        }
    }
}

TEST_F(BusyRetryTest, ATemporaryFileIsRemovedOnceItsHolderLetsGo) {
    struct Case {
        const char* name;
        int busyTimes;
        bool removed;
    };
    const Case cases[] = {
        {"free", 0, true},
        {"held for a moment", 4, true},
        {"held for good", 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pauses.clear();
        dir.WriteFile("data_tmp.dat", "a download");
        BusyFirstSteps steps(Step::kRemove, c.busyTimes);

        EXPECT_EQ(
            RemoveTemporaryFile(
                steps, [this](milliseconds pause) { pauses.push_back(pause); }, dir.Path("data_tmp.dat")),
            c.removed);
        EXPECT_EQ(dir.Exists("data_tmp.dat"), !c.removed);
        EXPECT_LE(TotalPause(), milliseconds(2000));
    }
}

TEST_F(BusyRetryTest, ATemporaryNameThatCannotBeCreatedStaysTheUsualOne) {
    // Failing for good (no such directory) is not busy: no wait and no fresh name, and writing the
    // usual name fails as before.
    const std::string usual = dir.Path("missing/data_tmp.dat");
    SystemInstallSteps steps;
    EXPECT_EQ(ClaimTemporaryName(
                  steps, [this](milliseconds pause) { pauses.push_back(pause); }, usual),
              usual);
    EXPECT_TRUE(pauses.empty());
    // Every name held: the usual one is handed back.
    BusyFirstSteps held(Step::kCreate, 1000);
    const std::string other = dir.Path("data_tmp.dat");
    EXPECT_EQ(ClaimTemporaryName(
                  held, [this](milliseconds pause) { pauses.push_back(pause); }, other),
              other);
    EXPECT_FALSE(dir.Exists(FreshTemporaryName("data_tmp.dat", 1)));
}

// A swap whose move-in and move-back both failed: the old file aside, nothing at the target. Every try
// after it finds the new file still held.
class StrandedSwapSteps : public InstallSteps {
  public:
    StepResult WriteStaging(const std::string& source, const std::string& staging, const std::string& target,
                            int permissions) override {
        return m_system.WriteStaging(source, staging, target, permissions);
    }
    StepResult Replace(const std::string&, const std::string& target) override {
        if (FileExists(target)) {
            RenameFile(target, target + kMovedAsideSuffix);
        }
        return StepResult::kBusy;
    }
    StepResult Remove(const std::string& path) override { return m_system.Remove(path); }
    StepResult Create(const std::string& path) override { return m_system.Create(path); }

  private:
    SystemInstallSteps m_system;
};

TEST_F(BusyRetryTest, TheOnlyCompleteNewCopyIsKeptWhileNothingStandsAtTheTarget) {
    dir.WriteFile("source", "new");
    dir.WriteFile("target", "old");
    StrandedSwapSteps steps;

    EXPECT_FALSE(Install(steps));
    EXPECT_FALSE(dir.Exists("target"));
    EXPECT_EQ(dir.ReadFile("target.staging"), "new");
    EXPECT_EQ(dir.ReadFile(std::string("target") + kMovedAsideSuffix), "old");

    // The next run: the old file goes back first, and only then is the staging file no longer needed.
    EXPECT_TRUE(OnlyNewCopy(dir.Path("target.staging"), dir.Path("target")));
    SettleMovedAside(dir.Path("target"));
    EXPECT_EQ(dir.ReadFile("target"), "old");
    EXPECT_FALSE(OnlyNewCopy(dir.Path("target.staging"), dir.Path("target")));
}

TEST_F(BusyRetryTest, WhatAnEarlierInstallMovedAsideIsRemovedOrPutBack) {
    const std::string aside = std::string("target") + kMovedAsideSuffix;
    dir.WriteFile("target", "new");
    dir.WriteFile(aside, "old, in use during the last run");
    SettleMovedAside(dir.Path("target"));
    EXPECT_FALSE(dir.Exists(aside));
    EXPECT_EQ(dir.ReadFile("target"), "new");

    // A run that ended between moving the old file aside and moving the new one in: the old one goes back.
    dir.WriteFile(std::string("lone") + kMovedAsideSuffix, "old");
    SettleMovedAside(dir.Path("lone"));
    EXPECT_EQ(dir.ReadFile("lone"), "old");
    EXPECT_FALSE(dir.Exists(std::string("lone") + kMovedAsideSuffix));

    SettleMovedAside(dir.Path("nothing"));  // nothing moved aside, nothing to do
    EXPECT_FALSE(dir.Exists("nothing"));
}

}  // namespace
