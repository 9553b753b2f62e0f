// What the launcher asks the operating system about itself.
#pragma once

#include <string>

// The full path of the running executable; empty when it cannot be read.
std::string ExecutablePath();
// Makes `directory` the process's current directory; false on failure.
bool ChangeCurrentDirectory(const std::string& directory);
