#include "app/gtk/ui_thread_call.h"

#include <glib.h>

#include <utility>

// One hand-over. The work is copied in, so it stays valid even when the worker stops waiting (the
// window went) while the user-interface thread is still inside it, e.g. in a nested modal loop.
struct UiThreadCall::Call {
    std::shared_ptr<UiThreadCall> owner;
    std::function<void()> work;
    bool done = false;
};

bool UiThreadCall::Run(std::function<void()> work) {
    auto call = std::make_shared<Call>();
    call->owner = shared_from_this();
    call->work = std::move(work);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shut) {
            return false;
        }
    }
    // Idle priority: input, layout and painting come first, so a fast worker cannot starve the
    // window's redraws; each report only stores values and lets GTK paint at its next frame.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &UiThreadCall::Dispatch, new std::shared_ptr<Call>(call),
                    &UiThreadCall::Release);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return call->done || m_shut; });
    return call->done;
}

bool UiThreadCall::IsOpen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_shut;
}

void UiThreadCall::Shut() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shut = true;
    }
    m_changed.notify_all();
}

int UiThreadCall::Dispatch(void* data) {
    Call& call = **static_cast<std::shared_ptr<Call>*>(data);
    UiThreadCall& owner = *call.owner;
    {
        std::lock_guard<std::mutex> lock(owner.m_mutex);
        if (owner.m_shut) {
            return G_SOURCE_REMOVE;
        }
    }
    // Shut() and this run on the same thread: the window cannot go away between the test above and
    // the start of the work. Nothing may unwind into the main loop's C frames.
    try {
        call.work();
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> lock(owner.m_mutex);
        call.done = true;
    }
    owner.m_changed.notify_all();
    return G_SOURCE_REMOVE;
}

void UiThreadCall::Release(void* data) {
    delete static_cast<std::shared_ptr<Call>*>(data);
}
