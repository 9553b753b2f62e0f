#include "support/wine_host.h"

bool RunningUnderWine() {
    return false;
}

std::string HostPath(const std::string& path) {
    return path;
}
