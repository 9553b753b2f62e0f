// The close delay of the test launchers: none, so that the dozens of runs of the reliability suites do
// not each wait 1666 ms after the launch. Defined here, this takes the place of the core's
// LaunchCloseDelay; see update/close_delay.h.
#include "update/close_delay.h"

std::chrono::milliseconds LaunchCloseDelay() {
    return std::chrono::milliseconds(0);
}
