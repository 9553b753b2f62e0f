// The minimum rate's window: given up only once a whole window held too few bytes.
#include "net/minimum_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;

// The time counts from the start of the case, while the bytes are those of this arrival alone, not
// a running total.
struct Arrival {
    int at_ms;
    uint64_t bytes;
    bool still_fast_enough;
};

struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
};

// At 30000 ms, 1000 + 23 = 1023 bytes are one short, while 1024 pass. Old bytes drop out as the
// window moves: the burst at 1000 ms still counts at 30500 but not at 32000, where one byte is
// left. At 40000 the early 100 are gone, and 1000 + 50 suffice.
TEST(MinimumRate, GivesUpOnlyWhenTheLastWholeWindowHeldTooLittle) {
    // A window of 30 s and a minimum of 1024 bytes, as the launcher's.
    const Case cases[] = {
        {"fast from the start", {{100, 5000, true}, {31000, 5000, true}, {62000, 5000, true}}},
        {"slow, but not yet a whole window", {{1000, 1, true}, {29000, 1, true}}},
        {"too little in the first window", {{1000, 1000, true}, {29000, 23, true}, {30000, 0, false}}},
        {"exactly the minimum is enough",
         {{29000, 1024, true}, {30000, 0, true}, {58000, 0, true}, {59500, 0, false}}},
        {"a burst keeps it going for a window", {{1000, 4096, true}, {30500, 0, true}, {32000, 1, false}}},
        {"a trickle of one byte every eight seconds",
         {{8000, 1, true}, {16000, 1, true}, {24000, 1, true}, {32000, 1, false}}},
        {"slow but steady: 1100 bytes every 30 s",
         {{15000, 550, true},
          {30000, 550, true},
          {45000, 550, true},
          {60000, 550, true},
          {75000, 550, true}}},
        {"speeds up again in time", {{1000, 100, true}, {29000, 1000, true}, {40000, 50, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Any fixed point will do, because the times are passed in and the clock is never read or
        // waited for.
        const MinimumRate::Clock::time_point start{};
        // A new object for each case, so no bytes carry over.
        MinimumRate rate(milliseconds(30000), 1024, start);
        for (const Arrival& arrival : c.arrivals) {
            EXPECT_EQ(rate.Record(arrival.bytes, start + milliseconds(arrival.at_ms)),
                      arrival.still_fast_enough)
                << "at " << arrival.at_ms << " ms";
        }
    }
}

}  // namespace
