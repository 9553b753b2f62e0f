// How long the launcher's window stays above the main program it started before it closes.
//
// The definition lives in a source of its own, so that a test build of the launcher can define
// LaunchCloseDelay in one of its own sources and the linker never takes the core's: the suites that
// run the executable dozens of times use such a build. The shipped launcher reads no setting for it.
#pragma once

#include <chrono>

// 1666 ms.
std::chrono::milliseconds LaunchCloseDelay();
