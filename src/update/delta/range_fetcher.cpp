/*
 * Fetches byte ranges of one URL over several connections and hands them to the caller in order.
 * Threads claim the next index, fetch it without holding the lock and leave the bytes in a shared
 * map, from which the calling thread takes them by index. The threads may run only a limited
 * number of ranges ahead of the caller, which bounds the memory held. A failure on either side
 * sets a stop flag, and the threads are joined before the function returns.
 */
#include "update/delta/range_fetcher.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "net/http_transfer.h"

namespace {

// The last position is inclusive: 50 bytes from 100 are "bytes=100-149". The range must not be
// empty, or the end would fall before the start.
std::string RangeHeader(ByteRange range) {
    return "Range: bytes=" + std::to_string(range.first) + "-" +
           std::to_string(range.first + range.length - 1);
}

// A partial answer holding exactly the range asked for; a server that sends the whole body, or
// another part, is no server a delta can use.
bool IsExactRange(const DownloadAnswer& answer, ByteRange range, uint64_t total) {
    // The total is compared too, so a file of another size on the server is refused even when it
    // can serve these positions.
    const std::string expected = "bytes " + std::to_string(range.first) + "-" +
                                 std::to_string(range.first + range.length - 1) + "/" + std::to_string(total);
    return answer.status == 206 && answer.contentRange == expected && answer.length == range.length;
}

// What the fetching threads and the caller share; every field under `lock`.
struct Shared {
    std::mutex lock;
    // Serves both waits, the threads' for room and the caller's for its range, hence notify_all
    // everywhere.
    std::condition_variable changed;
    size_t next = 0;      // the next range a thread takes
    size_t consumed = 0;  // ranges the caller has taken
    bool stop = false;    // a range failed or the caller stopped: no thread starts another
    size_t requests = 0;
    std::map<size_t, std::string> arrived;  // fetched, not yet taken
    bool failed = false;
};

void FetchingThread(const TransferMaker& makeTransfer, const std::string& url, uint64_t total,
                    const std::vector<ByteRange>& ranges, Shared& shared) {
    // An exception leaving a thread's function would end the whole process.
    try {
        std::unique_ptr<CHttpTransfer> transfer = makeTransfer();
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock<std::mutex> hold(shared.lock);
                // If kRangesAhead were 4 and the caller had taken 2, indexes up to 5 could start;
                // 6 would wait for the next take.
                shared.changed.wait(hold, [&] {
                    return shared.stop || shared.next >= ranges.size() ||
                           shared.next < shared.consumed + kRangesAhead;
                });
                if (shared.stop || shared.next >= ranges.size()) {
                    return;
                }
                // Claimed under the lock, so no two threads fetch the same range.
                index = shared.next++;
                ++shared.requests;
            }
            std::string bytes;
            // A null transfer counts as a failed range, which stops the whole fetch.
            const bool fetched = transfer && FetchRange(*transfer, url, total, ranges[index], bytes);
            std::lock_guard<std::mutex> hold(shared.lock);
            if (fetched) {
                shared.arrived.emplace(index, std::move(bytes));
            } else {
                shared.failed = true;
                shared.stop = true;
            }
            shared.changed.notify_all();
        }
    } catch (...) {
        // Memory ran out: the fetch fails as a cut one would.
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.failed = true;
        shared.stop = true;
        shared.changed.notify_all();
    }
}

}  // namespace

// The last piece takes what remains; an empty range gives no pieces.
std::vector<ByteRange> SplitRange(ByteRange range) {
    std::vector<ByteRange> pieces;
    for (uint64_t at = 0; at < range.length; at += kLongestPiece) {
        pieces.push_back({range.first + at, std::min(kLongestPiece, range.length - at)});
    }
    return pieces;
}

bool FetchRange(CHttpTransfer& transfer, const std::string& url, uint64_t total, ByteRange range,
                std::string& bytes) {
    DownloadAnswer answer;
    if (transfer.OpenDownload(url, {RangeHeader(range)}, answer) != 0 ||
        !IsExactRange(answer, range, total)) {
        transfer.CloseHandles();  // the rest of a whole body is not read
        return false;
    }
    // A body that ends early is refused, so on success `bytes` has exactly the range's length.
    if (!transfer.ReceiveBytes(bytes, range.length) || bytes.size() != range.length) {
        transfer.CloseHandles();
        return false;
    }
    return true;
}

// `ready` and `take` run on the calling thread, in index order and outside the lock, so they need
// no locking of their own. With no ranges, no thread starts and the result is true.
bool FetchRanges(const TransferMaker& makeTransfer, const std::string& url, uint64_t total,
                 const std::vector<ByteRange>& ranges, const BeforeRange& ready, const TakeRange& take,
                 size_t& requests) {
    Shared shared;
    std::vector<std::thread> threads;
    const size_t count = std::min(kConnections, ranges.size());
    for (size_t i = 0; i < count; ++i) {
        // The threads hold references to the arguments and to `shared`, which stay valid because
        // they are joined below.
        threads.emplace_back(FetchingThread, std::cref(makeTransfer), std::cref(url), total,
                             std::cref(ranges), std::ref(shared));
    }
    bool ok = true;
    for (size_t index = 0; index < ranges.size() && ok; ++index) {
        if (ready && !ready(index)) {
            ok = false;
            break;
        }
        std::string bytes;
        {
            std::unique_lock<std::mutex> hold(shared.lock);
            shared.changed.wait(hold, [&] { return shared.failed || shared.arrived.count(index) != 0; });
            // Asked again because a failure elsewhere also ends the wait. A range that has already
            // arrived is still taken, even if a later one failed.
            if (shared.arrived.count(index) == 0) {
                ok = false;
                break;
            }
            bytes = std::move(shared.arrived[index]);
            shared.arrived.erase(index);
            // Moves the window on by one, and the notify wakes threads waiting for that room.
            ++shared.consumed;
            shared.changed.notify_all();
        }
        ok = take(index, bytes);
    }
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        // Wakes threads still waiting for room after an early end; without it the joins would
        // hang. A range already under way is finished first.
        shared.stop = true;
        shared.changed.notify_all();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Read without the lock, as no thread is left to change it.
    requests += shared.requests;
    return ok;
}
