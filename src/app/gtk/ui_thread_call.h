// The one way from the worker thread into the GTK user-interface thread.
//
// Run() is called on the worker thread: it hands a piece of work to the user-interface thread's
// main loop and waits until that work has run there. Shut() is called on the user-interface thread
// when the window is destroyed: work not yet run is dropped, every waiting Run() returns, and every
// later Run() returns at once without handing anything over. So once the window is gone the worker
// can never reach it, and nothing else crosses threads.
//
// Shared (std::shared_ptr) by the window and the worker, because the worker may outlive the window.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class UiThreadCall : public std::enable_shared_from_this<UiThreadCall> {
  public:
    // Worker thread. True when `work` has run on the user-interface thread; false when the window
    // has gone (the work then did not run, or was cut short by the window's end).
    bool Run(std::function<void()> work);
    // Any thread. False once the window has gone.
    bool IsOpen();
    // User-interface thread, when the window is destroyed.
    void Shut();

  private:
    struct Call;
    static int Dispatch(void* data);
    static void Release(void* data);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_shut = false;
};
