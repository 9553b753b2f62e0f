// Blocking calls of the system's HTTP client held to a deadline. The library's own time-outs do not
// reach every wait: a name lookup, the search for a proxy configuration and the connect attempts of
// each address can each outlast the request's bound, which the client could otherwise only check
// between calls.
//
// Each call runs on the caller's line, a thread of its own kept for the calls that follow, while the
// caller waits for it, until the deadline at most. When the deadline comes first, the caller gets
// control back and closes the handle the call is blocked on: on Windows that ends the call; a library
// that does not end it there (Wine's) lets it finish later, when its own waits end, with nobody
// waiting for it. Either way the call may still be running after CallWithin has returned, so it owns
// or shares everything it touches (never the caller's stack), and it uses only the handle values it
// was given. A call that had not started when the caller gave up never starts, so a handle the caller
// closes is never used by it. The line given up on ends once that call returns; the next call gets a
// new one.
//
// One owner thread makes every call on a BoundedCaller; the calls run on the line's thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class BoundedCaller {
  public:
    BoundedCaller() = default;
    // Ends the line and waits for it: it is idle then, as no call is under way.
    ~BoundedCaller();
    BoundedCaller(const BoundedCaller&) = delete;
    BoundedCaller& operator=(const BoundedCaller&) = delete;

    // Runs `call` and waits for it until `deadline`. True once it has returned; false when the
    // deadline came first or no thread could be had to run it (the request then fails as on a
    // time-out).
    bool CallWithin(std::chrono::steady_clock::time_point deadline, std::function<void()> call);

  private:
    struct Line;
    std::shared_ptr<Line> m_line;  // shared with its thread, which may outlive a wait given up on
    std::thread m_thread;
};
