#include "platform/program_start.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

bool StartProgram(const std::string& path, const std::string& argument, const std::string& workingDirectory,
                  std::uintptr_t) {
    // Everything the children need is prepared here: between fork and exec only async-signal-safe
    // calls are allowed, since another thread of the launcher may hold a lock of the C library.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    if (!argument.empty()) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // The intermediate child exits at once, so the program is adopted by init (or the session's
        // subreaper), which reaps it: the launcher never waits for it and leaves no zombie.
        pid_t grandchild = fork();
        if (grandchild != 0) {
            _exit(grandchild < 0 ? 1 : 0);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        if (chdir(workingDirectory.c_str()) == 0) {
            execv(path.c_str(), argv.data());
        }
        _exit(127);
    }

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
