#include "app/gtk/ui_thread_call.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// One byte into a pipe. A full pipe already holds a wake-up, so a write that would block is skipped.
void Signal(int fd) {
    const char byte = 1;
    while (write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool MakePipe(int (&ends)[2], bool blockingRead) {
    if (!g_unix_open_pipe(ends, FD_CLOEXEC, nullptr)) {
        return false;
    }
    return g_unix_set_fd_nonblocking(ends[1], TRUE, nullptr) &&
           (blockingRead || g_unix_set_fd_nonblocking(ends[0], TRUE, nullptr));
}

}  // namespace

// One hand-over. The work is copied in, so it stays valid even when the worker stops waiting (the
// window went) while the user-interface thread is still inside it, e.g. in a nested modal loop.
struct UiThreadCall::Call {
    std::function<void()> work;
    bool done = false;
};

UiThreadCall::Pipe::~Pipe() {
    if (read >= 0) {
        close(read);
    }
    if (write >= 0) {
        close(write);
    }
}

UiThreadCall::UiThreadCall() {
    int request[2] = {-1, -1};
    int reply[2] = {-1, -1};
    bool made = MakePipe(request, false);
    m_request.read = request[0];
    m_request.write = request[1];
    made = made && MakePipe(reply, true);
    m_reply.read = reply[0];
    m_reply.write = reply[1];
    if (!made) {
        // Without a way across, the worker finds the window gone from the start.
        m_shut = true;
        return;
    }
    GSource* source = g_unix_fd_source_new(m_request.read, G_IO_IN);
    // Idle priority: input, layout and painting come first, so a fast worker cannot starve the
    // window's redraws; each report only stores values and lets GTK paint at its next frame.
    g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
    // Otherwise the main loop takes the pipe out of its poll set for every dispatch and puts it
    // back after, waking itself twice per call. A nested loop inside a call finds nothing to take:
    // the worker is still waiting for that call.
    g_source_set_can_recurse(source, TRUE);
    g_source_set_callback(source, G_SOURCE_FUNC(&UiThreadCall::Dispatch), this, nullptr);
    m_source = g_source_attach(source, nullptr);
    g_source_unref(source);
}

UiThreadCall::~UiThreadCall() {
    // Only the user-interface thread attaches and removes the source; if the window never reached
    // Shut, no worker exists and this runs there too.
    if (m_source != 0) {
        g_source_remove(m_source);
    }
}

bool UiThreadCall::Run(std::function<void()> work) {
    auto call = std::make_shared<Call>();
    call->work = std::move(work);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shut) {
            return false;
        }
        m_pending = call;
    }
    Signal(m_request.write);
    for (;;) {
        // The work's end writes one byte for this call, Shut one of its own; every call takes one,
        // so none is left over for the next call.
        char byte = 0;
        ssize_t got = read(m_reply.read, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (call->done || m_shut) {
            return call->done;
        }
    }
}

void UiThreadCall::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shut || m_woken) {
            return;
        }
        m_woken = true;
    }
    Signal(m_request.write);
}

void UiThreadCall::SetCatchUp(std::function<void()> catchUp) {
    m_catchUp = std::move(catchUp);
}

bool UiThreadCall::IsOpen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_shut;
}

void UiThreadCall::Shut() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shut) {
            return;
        }
        m_shut = true;
        m_pending.reset();
    }
    if (m_source != 0) {
        g_source_remove(m_source);
        m_source = 0;
    }
    Signal(m_reply.write);
}

gboolean UiThreadCall::Dispatch(gint fd, GIOCondition, gpointer self) {
    // Every byte waiting: at most the one of the pending call and one of a wake-up.
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) < 0 && errno == EINTR) {
    }
    // Kept alive for the work's whole run, which may outlast the window through a nested loop.
    static_cast<UiThreadCall*>(self)->shared_from_this()->RunPending();
    return G_SOURCE_CONTINUE;
}

void UiThreadCall::RunPending() {
    std::shared_ptr<Call> call;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        call = std::move(m_pending);
        // Cleared before the catch-up runs: what the worker leaves meanwhile wakes the loop again.
        m_woken = false;
    }
    // Before the call's work, so that the worker's latest progress is on the window first. Nothing
    // may unwind into the main loop's C frames.
    if (m_catchUp) {
        try {
            m_catchUp();
        } catch (...) {
        }
    }
    if (!call) {
        return;
    }
    // Shut() and this run on the same thread: the window cannot go away between the take above and
    // the start of the work. Nothing may unwind into the main loop's C frames.
    try {
        call->work();
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        call->done = true;
    }
    Signal(m_reply.write);
}
