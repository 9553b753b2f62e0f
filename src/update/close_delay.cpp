#include "update/close_delay.h"

std::chrono::milliseconds LaunchCloseDelay() {
    // Keeps the topmost window above the starting main program for a moment before it goes.
    return std::chrono::milliseconds(1666);
}
