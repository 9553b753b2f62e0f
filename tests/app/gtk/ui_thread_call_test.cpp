#include "app/gtk/ui_thread_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "app/latest_report.h"

// The hand-over needs only a GLib main loop, no display: the test thread plays the user-interface
// thread and iterates the default main context itself.
namespace {

// Iterates the main loop until `done` holds.
template <typename Done>
void IterateUntil(Done done) {
    while (!done()) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::yield();
    }
}

TEST(UiThreadCall, EveryCallRunsOnTheLoopThreadAndIsDoneWhenRunReturns) {
    auto ui = std::make_shared<UiThreadCall>();
    const std::thread::id loopThread = std::this_thread::get_id();
    constexpr int kCalls = 3000;
    int ran = 0;  // touched by the work only, read by the worker after each call
    int offLoop = 0;
    int notDoneOnReturn = 0;
    int refused = 0;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        for (int i = 0; i < kCalls; ++i) {
            if (!ui->Run([&] {
                    offLoop += std::this_thread::get_id() != loopThread;
                    ++ran;
                })) {
                ++refused;
            }
            notDoneOnReturn += ran != i + 1;
        }
        finished = true;
    });
    IterateUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(ran, kCalls);
    EXPECT_EQ(offLoop, 0);
    EXPECT_EQ(notDoneOnReturn, 0);
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(ui->IsOpen());
}

// A download's progress never waits for the window: while the window thread hangs in a draw, the
// worker leaves every report of a whole download and goes on; the window then draws the latest, not
// each one, and the last report is on the window before the worker's next call (the step's end) runs.
TEST(UiThreadCall, ProgressLeftForAStalledWindowNeverHoldsTheWorker) {
    auto ui = std::make_shared<UiThreadCall>();
    LatestReport<int> latest;
    constexpr int kReports = 5000;
    std::promise<void> allReported;
    std::shared_future<void> reported = allReported.get_future().share();
    int draws = 0;
    int drawn = 0;
    bool reportedWhileStalled = false;
    ui->SetCatchUp([&] {
        std::optional<int> value = latest.Take();
        if (!value) {
            return;
        }
        if (draws == 0) {
            // The first draw hangs until the worker has made every report, or gives up after a while.
            reportedWhileStalled = reported.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        }
        ++draws;
        drawn = *value;
    });
    int drawnAtStepEnd = -1;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        for (int i = 1; i <= kReports; ++i) {
            if (latest.Put(i)) {
                ui->Wake();
            }
        }
        allReported.set_value();
        ui->Run([&] { drawnAtStepEnd = drawn; });
        finished = true;
    });
    IterateUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_TRUE(reportedWhileStalled);
    EXPECT_LE(draws, 3);
    EXPECT_EQ(drawnAtStepEnd, kReports);
}

TEST(UiThreadCall, ShutReleasesTheWaitingWorkerAndRefusesLaterCalls) {
    auto ui = std::make_shared<UiThreadCall>();
    bool ran = false;
    std::atomic<int> result{-1};
    std::thread worker([&] { result = ui->Run([&] { ran = true; }) ? 1 : 0; });
    // The call is handed over once the main loop has something to dispatch; it is never run.
    while (!g_main_context_pending(nullptr)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ui->Shut();
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(ui->IsOpen());

    EXPECT_FALSE(ui->Run([&] { ran = true; }));
    for (int i = 0; i < 10 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    EXPECT_FALSE(ran);
}

TEST(UiThreadCall, WorkThatOutlivesTheWindowRunsToItsEnd) {
    // A call whose work runs a nested loop, in which the window goes: the worker is released at
    // once, while the work it handed over goes on with its own copy of what it captured.
    auto ui = std::make_shared<UiThreadCall>();
    std::atomic<bool> workerReturned{false};
    bool finishedWork = false;
    bool result = true;
    std::thread worker([&, ui] {
        auto marker = std::make_shared<int>(7);
        result = ui->Run([&, marker] {
            ui->Shut();
            IterateUntil([&] { return workerReturned.load(); });
            finishedWork = *marker == 7;
        });
        workerReturned = true;
    });
    IterateUntil([&] { return finishedWork; });
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(finishedWork);
    EXPECT_FALSE(ui->IsOpen());
}

}  // namespace
