// The one way from the worker thread into the GTK user-interface thread.
//
// Run() is called on the worker thread: it hands a piece of work to the user-interface thread's
// main loop and waits until that work has run there. Shut() is called on the user-interface thread
// when the window is destroyed: work not yet run is dropped, every waiting Run() returns, and every
// later Run() returns at once without handing anything over. So once the window is gone the worker
// can never reach it, and nothing else crosses threads.
//
// A download reports once per chunk, thousands of times a second, so a hand-over is kept to one
// byte each way through a pipe: the main loop watches the request pipe with one source that lives
// as long as the window, and the worker sleeps in a read of the reply pipe. No main-loop source is
// made and no main-loop lock is taken per call.
//
// Beside Run, one way across that does not wait: Wake() asks the user-interface thread to call the
// window's catch-up (SetCatchUp) soon and returns at once. Every Run's work is preceded by that call,
// so what the worker left before a Run is applied before the Run's work.
// Why a second way: a download's progress must never wait for a redraw; only its latest value counts.
//
// Shared (std::shared_ptr) by the window and the worker, because the worker may outlive the window.
// Created on the user-interface thread, whose main loop it joins.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <mutex>

class UiThreadCall : public std::enable_shared_from_this<UiThreadCall> {
  public:
    UiThreadCall();
    ~UiThreadCall();
    UiThreadCall(const UiThreadCall&) = delete;
    UiThreadCall& operator=(const UiThreadCall&) = delete;

    // Worker thread. True when `work` has run on the user-interface thread; false when the window
    // has gone (the work then did not run, or was cut short by the window's end).
    bool Run(std::function<void()> work);
    // Worker thread. Never waits; a wake-up that is already on its way serves this one too.
    void Wake();
    // User-interface thread, before the worker starts: what a wake-up and every Run call first.
    void SetCatchUp(std::function<void()> catchUp);
    // Any thread. False once the window has gone, or when the pipes could not be made.
    bool IsOpen();
    // User-interface thread, when the window is destroyed.
    void Shut();

  private:
    struct Call;
    // Both ends close with the object.
    struct Pipe {
        int read = -1;
        int write = -1;
        ~Pipe();
    };

    static gboolean Dispatch(gint fd, GIOCondition condition, gpointer self);
    void RunPending();

    std::mutex m_mutex;
    bool m_shut = false;
    std::shared_ptr<Call> m_pending;  // handed over, not yet taken by the user-interface thread
    bool m_woken = false;             // a wake-up is on its way
    std::function<void()> m_catchUp;  // user-interface thread only

    Pipe m_request;  // worker to main loop
    Pipe m_reply;    // main loop (and Shut) to the waiting worker
    guint m_source = 0;
};
