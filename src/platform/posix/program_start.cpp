#include "platform/program_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// Both ends of a pipe, closed when it goes unless handed over.
class PipeEnds {
  public:
    PipeEnds() {
        if (pipe2(m_ends, O_CLOEXEC) != 0) {
            m_ends[0] = m_ends[1] = -1;
        }
    }
    ~PipeEnds() {
        CloseRead();
        CloseWrite();
    }
    PipeEnds(const PipeEnds&) = delete;
    PipeEnds& operator=(const PipeEnds&) = delete;

    bool Open() const { return m_ends[0] >= 0; }
    int ReadEnd() const { return m_ends[0]; }
    int WriteEnd() const { return m_ends[1]; }
    void CloseRead() { Close(m_ends[0]); }
    void CloseWrite() { Close(m_ends[1]); }

  private:
    static void Close(int& fd) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    int m_ends[2];
};

// What the program's process wrote before its exec failed: its errno, or nothing when the exec
// closed the pipe (close-on-exec) because the program is running.
bool ExecFailed(int readEnd) {
    int failure = 0;
    ssize_t got;
    while ((got = read(readEnd, &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    return got != 0;
}

}  // namespace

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
    // A program that exists but cannot be run (no execute permission, not a program the system can
    // run) is only found out by the exec, in the grandchild: it reports its errno through the pipe.
    PipeEnds status;
    if (!status.Open()) {
        return false;
    }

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
        const int failure = errno;
        ssize_t ignored = write(status.WriteEnd(), &failure, sizeof failure);
        (void)ignored;
        _exit(127);
    }
    // Only the grandchild may hold the write end now, so the read ends at its exec or its exit.
    status.CloseWrite();

    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0) {
        return false;
    }
    return !ExecFailed(status.ReadEnd());
}
