// The swap of a file in use with the end of the process requested at every step of it, as the user
// closing the splash requests it at any moment: the end waits until the swap is whole, so that the
// launcher replacing itself never ends between its two renames with no launcher at its name. The
// renames are the platform layer's own; the stand-in only chooses when the end comes and which rename
// fails. Built for both back ends (only Windows swaps, but the rule is the same code).
#include "platform/file_swap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/file_operations.h"
#include "support/temp_dir.h"

namespace {

using std::chrono::milliseconds;

enum class Step { kNone, kAside, kIn, kBack };

class EndDuringStepSwap : public SwapSteps {
  public:
    EndDuringStepSwap(const TempDir& dir, Step endDuring, Step failing)
        : m_dir(dir), m_endDuring(endDuring), m_failing(failing) {}
    ~EndDuringStepSwap() override {
        if (m_ending.joinable()) {
            m_ending.join();
        }
    }

    StepResult MoveAside() override { return Run(Step::kAside, "lorvane.exe", kAside); }
    StepResult MoveIn() override { return Run(Step::kIn, kStaging, "lorvane.exe"); }
    StepResult MoveBack() override { return Run(Step::kBack, kAside, "lorvane.exe"); }

    // What the end of the process found at the launcher's name, once it was let through.
    std::string SeenAtEnd() {
        m_ending.join();
        return m_seenAtEnd;
    }
    bool EndedDuringSwap() const { return m_endedDuringSwap; }

    static constexpr char kStaging[] = "lorvane.exe.lorvane-new";
    static constexpr char kAside[] = "lorvane.exe.lorvane-old";

  private:
    StepResult Run(Step step, const char* from, const char* to) {
        if (step == m_endDuring) {
            RequestEnd();
        }
        if (step == m_failing) {
            return StepResult::kFailed;
        }
        return RenameFile(m_dir.Path(from), m_dir.Path(to)) ? StepResult::kDone : StepResult::kFailed;
    }

    // The end of the process from another thread, as the window's thread ends it. An end that did not
    // wait would look at once; it is given a moment to show that it does not.
    void RequestEnd() {
        std::promise<void> looked;
        std::future<void> lookedSoon = looked.get_future();
        m_ending = std::thread([this, looked = std::move(looked)]() mutable {
            const FileSwapHold hold = HoldFileSwapsForExit();
            m_seenAtEnd = m_dir.Exists("lorvane.exe") ? m_dir.ReadFile("lorvane.exe") : "(nothing)";
            looked.set_value();
        });
        m_endedDuringSwap = lookedSoon.wait_for(milliseconds(200)) == std::future_status::ready;
    }

    const TempDir& m_dir;
    Step m_endDuring;
    Step m_failing;
    std::thread m_ending;
    std::string m_seenAtEnd;
    bool m_endedDuringSwap = false;
};

class FileSwapTest : public TempDirTest {};

TEST_F(FileSwapTest, TheEndOfTheProcessAtAnyStepFindsAStartableLauncher) {
    struct Case {
        const char* name;
        Step endDuring;
        Step failing;
        StepResult result;
        const char* launcher;  // what stands at the launcher's name once the swap is over
    };
    const Case cases[] = {
        {"end while moving the old one aside", Step::kAside, Step::kNone, StepResult::kDone, "new"},
        {"end while moving the new one in", Step::kIn, Step::kNone, StepResult::kDone, "new"},
        {"end while the move-in fails", Step::kIn, Step::kIn, StepResult::kFailed, "old"},
        {"end while moving the old one back", Step::kBack, Step::kIn, StepResult::kFailed, "old"},
        {"end while the move-aside fails", Step::kAside, Step::kAside, StepResult::kFailed, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.WriteFile("lorvane.exe", "old");
        dir.WriteFile(EndDuringStepSwap::kStaging, "new");
        EndDuringStepSwap swap(dir, c.endDuring, c.failing);

        EXPECT_EQ(SwapThroughSteps(swap), c.result);
        EXPECT_FALSE(swap.EndedDuringSwap());
        EXPECT_EQ(swap.SeenAtEnd(), c.launcher);
        EXPECT_EQ(dir.ReadFile("lorvane.exe"), c.launcher);
        std::filesystem::remove(dir.Path(EndDuringStepSwap::kStaging));
        std::filesystem::remove(dir.Path(EndDuringStepSwap::kAside));
    }
}

}  // namespace
