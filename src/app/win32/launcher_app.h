// Start-up on Windows: stores the launch argument, runs the progress window modally and ends the
// program when that run is over. There is no other message loop.
#pragma once

class CLauncherApp {
  public:
    CLauncherApp() = default;
    virtual ~CLauncherApp() = default;

    // Runs the launcher on the calling thread, which becomes the user-interface thread. Always false:
    // there is no application message loop to run afterwards.
    virtual bool InitInstance();
};
