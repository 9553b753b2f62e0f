// The update-run test helpers that start programs, on POSIX.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "launcher_dir.h"

// POSIX leaves this declaration to the program; it is passed on so that python3 inherits the
// environment.
extern char** environ;

// Each content goes to a scratch file, and the script gets the entry names and file paths as
// argument pairs after the archive's path. Names passed as arguments need no quoting inside the
// script.
std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    TempDir scratch;
    std::vector<std::string> args = {LORVANE_TEST_PYTHON, "-c",
                                     "import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                     "    for i in range(2, len(sys.argv), 2):\n"
                                     "        z.writestr(sys.argv[i], open(sys.argv[i + 1], 'rb').read())\n",
                                     scratch.Path("out.zip")};
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string file = "entry" + std::to_string(i);
        scratch.WriteFile(file, entries[i].second);
        args.push_back(entries[i].first);
        args.push_back(scratch.Path(file));
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must not change until the program has
    // been spawned.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid;
    int status = 0;
    // The order matters: `pid` is set only by a successful spawn, and `status` has a meaning only
    // after a successful wait. posix_spawn does not search PATH, so argv[0] must be a path.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("python3 could not build the zip archive");
    }
    return scratch.ReadFile("out.zip");
}
