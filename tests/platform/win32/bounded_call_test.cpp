// Blocking calls held to a deadline: the caller gets control back when the deadline passes, whatever
// the call is blocked in, the call finishes later on its own, and the calls after it still run.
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

TEST(BoundedCall, CallsThatReturnInTimeGiveTheirResults) {
    BoundedCaller caller;
    auto result = std::make_shared<int>(0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(caller.CallWithin(Clock::now() + seconds(30), [result] { ++*result; }));
        EXPECT_EQ(*result, i);
    }
}

// Stands in for what no loopback server can make: a name lookup that never answers, a proxy
// discovery that hangs. The call blocks until the test lets it go, long after the deadline.
TEST(BoundedCall, ACallBlockedPastTheDeadlineGivesControlBackAndFinishesAlone) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    {
        BoundedCaller caller;
        const auto start = Clock::now();
        EXPECT_FALSE(caller.CallWithin(start + milliseconds(100), [released, finished] {
            released.wait();
            finished->set_value();
        }));
        EXPECT_GE(Clock::now() - start, milliseconds(100));

        // The next call runs on a new line while the first is still blocked.
        auto next = std::make_shared<bool>(false);
        EXPECT_TRUE(caller.CallWithin(Clock::now() + seconds(30), [next] { *next = true; }));
        EXPECT_TRUE(*next);
        EXPECT_EQ(done.wait_for(milliseconds(0)), std::future_status::timeout);
    }  // and the caller goes without waiting for the blocked call

    release->set_value();
    EXPECT_EQ(done.wait_for(seconds(30)), std::future_status::ready);
}

TEST(BoundedCall, ADeadlineAlreadyPastNeverStartsTheCall) {
    BoundedCaller caller;
    auto ran = std::make_shared<std::atomic<bool>>(false);
    EXPECT_FALSE(caller.CallWithin(Clock::now(), [ran] { *ran = true; }));
    EXPECT_FALSE(caller.CallWithin(Clock::now() - seconds(1), [ran] { *ran = true; }));
    EXPECT_FALSE(*ran);
}

}  // namespace
