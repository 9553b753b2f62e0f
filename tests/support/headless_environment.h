// The environment in which tests start a real launcher as a user without a display would: the test
// process's own, less every display and proxy setting, plus `proxy` as http_proxy when not empty.
// POSIX only: the Windows tests start their programs through Wine's own environment.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> HeadlessEnvironment(const std::string& proxy);
