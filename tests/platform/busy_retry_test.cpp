// The install's retry around the system's file steps, with a stand-in that answers busy on one step a
// given number of times before handing it to the system, as a scanner holding a fresh file would make
// it. Built for both back ends.
#include "platform/busy_retry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/file_operations.h"
#include "support/temp_dir.h"

namespace {

using std::chrono::milliseconds;

enum class Step { kWriteStaging, kReplace, kRemove };

// The system's steps, except that `busyStep` answers busy its first `busyTimes` times.
class BusyFirstSteps : public InstallSteps {
  public:
    BusyFirstSteps(Step busyStep, int busyTimes) : m_busyStep(busyStep), m_busyLeft(busyTimes) {}

    StepResult WriteStaging(const std::string& source, const std::string& staging, const std::string& target,
                            int permissions) override {
        return Busy(Step::kWriteStaging) ? StepResult::kBusy
                                         : m_system.WriteStaging(source, staging, target, permissions);
    }
    StepResult Replace(const std::string& staging, const std::string& target) override {
        return Busy(Step::kReplace) ? StepResult::kBusy : m_system.Replace(staging, target);
    }
    StepResult Remove(const std::string& path) override {
        return Busy(Step::kRemove) ? StepResult::kBusy : m_system.Remove(path);
    }

  private:
    bool Busy(Step step) {
        if (step != m_busyStep || m_busyLeft == 0) {
            return false;
        }
        --m_busyLeft;
        return true;
    }

    SystemInstallSteps m_system;
    Step m_busyStep;
    int m_busyLeft;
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
