// The update itself: fetch the manifest, keep it as data/main.htm, refresh every listed file.
#pragma once

class LauncherWindow;

// Reports nothing back: whatever fails, the run sequence goes on to the launch.
void RunUpdate(LauncherWindow& window);
