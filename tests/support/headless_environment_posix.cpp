/*
 * Walks the process's environment and copies the entries whose names are not on the dropped list,
 * then appends the proxy; the environment itself stays unchanged.
 */
#include "support/headless_environment.h"

#include <cstring>

extern char** environ;

std::vector<std::string> HeadlessEnvironment(const std::string& proxy) {
    static const char* const kDropped[] = {"DISPLAY",  "WAYLAND_DISPLAY", "http_proxy", "HTTP_PROXY",
                                           "no_proxy", "NO_PROXY",        "all_proxy",  "ALL_PROXY"};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool dropped = false;
        for (const char* name : kDropped) {
            size_t length = std::strlen(name);
            // The '=' test makes the whole name match: "DISPLAY=:0" is dropped, "DISPLAYS=2" is
            // kept. Case counts, hence both spellings of the proxy names.
            dropped = dropped || (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=');
        }
        if (!dropped) {
            environment.push_back(*entry);
        }
    }
    if (!proxy.empty()) {
        environment.push_back("http_proxy=" + proxy);
    }
    return environment;
}
