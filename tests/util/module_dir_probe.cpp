// Run by paths_test from a directory of its own: prints the module directory, then enters it and
// prints the current directory.
#include <filesystem>
#include <iostream>

#include "util/paths.h"

int main() {
    std::cout << GetModuleDir() << '\n';
    EnterModuleDir();
    std::cout << std::filesystem::current_path().string() << '\n';
    return 0;
}
