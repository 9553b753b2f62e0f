#include "platform/win32/bounded_call.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

struct BoundedCaller::Line {
    std::mutex mutex;
    std::condition_variable wake;      // a call to run, or the end
    std::condition_variable returned;  // the call has returned
    std::function<void()> call;        // set by the owner, taken by the thread
    bool running = false;
    bool done = false;
    bool given_up = false;  // the owner stopped waiting: the thread ends after its call
    bool end = false;

    void Serve() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return end || call; });
            if (end) {
                return;
            }
            std::function<void()> now = std::move(call);
            call = nullptr;
            running = true;
            lock.unlock();
            now();
            now = nullptr;  // what the call holds goes before the owner hears of it
            lock.lock();
            running = false;
            if (given_up) {
                return;
            }
            done = true;
            returned.notify_all();
        }
    }
};

BoundedCaller::~BoundedCaller() {
    if (!m_line) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_line->mutex);
        m_line->end = true;
    }
    m_line->wake.notify_all();
    m_thread.join();
}

bool BoundedCaller::CallWithin(std::chrono::steady_clock::time_point deadline, std::function<void()> call) {
    if (std::chrono::steady_clock::now() >= deadline) {
        return false;
    }
    if (!m_line) {
        auto line = std::make_shared<Line>();
        try {
            m_thread = std::thread([line] { line->Serve(); });
        } catch (const std::system_error&) {
            return false;
        }
        m_line = std::move(line);
    }
    std::unique_lock<std::mutex> lock(m_line->mutex);
    m_line->call = std::move(call);
    m_line->done = false;
    m_line->wake.notify_all();
    if (m_line->returned.wait_until(lock, deadline, [this] { return m_line->done; })) {
        return true;
    }
    m_line->given_up = true;
    if (!m_line->running) {
        // Not started: it never will, its handle may be closed as soon as this returns.
        m_line->call = nullptr;
        m_line->end = true;
        m_line->wake.notify_all();
    }
    lock.unlock();
    m_thread.detach();
    m_line.reset();
    return false;
}
