#include "platform/win32/bounded_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Shared by the caller and the call's thread, which may outlive the caller's wait.
struct CallState {
    enum class Stage { kWaiting, kRunning, kReturned, kGivenUp };
    std::mutex mutex;
    std::condition_variable returned;
    Stage stage = Stage::kWaiting;
};

}  // namespace

bool CallWithin(std::chrono::steady_clock::time_point deadline, std::function<void()> call) {
    if (std::chrono::steady_clock::now() >= deadline) {
        return false;
    }
    auto state = std::make_shared<CallState>();
    std::thread thread;
    try {
        thread = std::thread([state, call = std::move(call)] {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (state->stage == CallState::Stage::kGivenUp) {
                    return;  // its handle may be closed already, and its value given to another
                }
                state->stage = CallState::Stage::kRunning;
            }
            call();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->stage = CallState::Stage::kReturned;
            state->returned.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->returned.wait_until(lock, deadline,
                                   [&] { return state->stage == CallState::Stage::kReturned; })) {
        lock.unlock();
        // Waited for to its very end: a thread still on its way out when the process ends could be
        // stopped holding a lock that the end of the process needs.
        thread.join();
        return true;
    }
    state->stage = CallState::Stage::kGivenUp;
    lock.unlock();
    thread.detach();
    return false;
}
