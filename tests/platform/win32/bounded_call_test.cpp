// A blocking call held to a deadline: the caller gets control back when the deadline passes, whatever
// the call is blocked in, and the call finishes later on its own.
#include "platform/win32/bounded_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(BoundedCall, ACallThatReturnsInTimeGivesItsResult) {
    auto result = std::make_shared<int>(0);
    EXPECT_TRUE(CallWithin(Clock::now() + seconds(30), [result] { *result = 42; }));
    EXPECT_EQ(*result, 42);
}

// Stands in for what no loopback server can make: a name lookup that never answers, a proxy
// discovery that hangs. The call blocks until the test lets it go, long after the deadline.
TEST(BoundedCall, ACallBlockedPastTheDeadlineGivesControlBackAndFinishesAlone) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();

    const auto start = Clock::now();
    EXPECT_FALSE(CallWithin(start + milliseconds(100), [released, finished] {
        released.wait();
        finished->set_value();
    }));
    EXPECT_GE(Clock::now() - start, milliseconds(100));
    // Still blocked after the caller went on: nothing it touches belongs to the caller.
    EXPECT_EQ(done.wait_for(milliseconds(0)), std::future_status::timeout);

    release->set_value();
    EXPECT_EQ(done.wait_for(seconds(30)), std::future_status::ready);
}

TEST(BoundedCall, ADeadlineAlreadyPastNeverStartsTheCall) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    EXPECT_FALSE(CallWithin(Clock::now(), [ran] { *ran = true; }));
    EXPECT_FALSE(CallWithin(Clock::now() - seconds(1), [ran] { *ran = true; }));
    EXPECT_FALSE(*ran);
}

}  // namespace
