/*
 * Spawns the server with pipes on its standard input and output, then blocks until the port line
 * arrives or the wait fails. The write end of the input pipe stays open in Handles as the sign
 * that the owner is alive. Destroying Handles closes it, waits for the child and reaps it.
 */
#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// Generous: the first start of the interpreter on a loaded machine under a sanitizer can be slow.
constexpr int kStartTimeoutMs = 30000;
constexpr auto kStopGrace = std::chrono::seconds(10);

// Reads the server's "PORT <n>" line, waiting at most kStartTimeoutMs.
int ReadPort(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // A read may deliver part of the line: parsing "PORT 81" before "23\n" has arrived would give
    // the wrong port.
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // The time left is checked before poll, because poll takes a negative timeout as no limit
        // at all.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return 0;
        }
        char buffer[64];
        ssize_t n = read(fd, buffer, sizeof buffer);
        // 0 means that the output was closed before a full line came, as when the server dies at
        // startup.
        if (n <= 0) {
            return 0;
        }
        line.append(buffer, static_cast<size_t>(n));
    }
    int port = 0;
    return std::sscanf(line.c_str(), "PORT %d", &port) == 1 ? port : 0;
}

}  // namespace

// Stops the server on every path out, a failed start included: its input closes, and a server that
// does not end within the grace period is killed.
struct ServerProcess::Handles {
    pid_t pid = -1;
    int stdin_fd = -1;  // the server exits when this closes

    ~Handles() {
        // Must come before the wait: while this end is open the server has no reason to exit.
        if (stdin_fd >= 0) {
            close(stdin_fd);
        }
        // Nothing was started. waitpid with -1 would wait for any child of the test program.
        if (pid <= 0) {
            return;
        }
        auto deadline = std::chrono::steady_clock::now() + kStopGrace;
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                // SIGKILL alone leaves a zombie; this wait collects it.
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

// When this constructor throws, ~ServerProcess does not run, but the finished member m_handles is
// destroyed, so its destructor does the cleanup.
ServerProcess::ServerProcess(const std::string& python, const std::vector<std::string>& args)
    : m_handles(std::make_unique<Handles>()) {
    int to_child[2];
    int from_child[2];
    // Close-on-exec keeps the child from inheriting the write end of its own input, which would
    // hide the end of file from it. The copies made by dup2 below do not carry the flag.
    if (pipe2(to_child, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    std::vector<const char*> argv{python.c_str()};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::string parent = std::to_string(getpid());
    argv.push_back("--parent-pid");
    argv.push_back(parent.c_str());
    argv.push_back(nullptr);
    int spawned = posix_spawn(&m_handles->pid, python.c_str(), &actions, nullptr,
                              const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies of these ends. Keeping from_child[1] open here would stop
    // ReadPort from seeing the end of file when the child dies.
    close(to_child[0]);
    close(from_child[1]);
    m_handles->stdin_fd = to_child[1];
    if (spawned != 0) {
        // After a failed spawn the pid is unspecified, and Handles must not wait for it or kill
        // it.
        m_handles->pid = -1;
        close(from_child[0]);
        throw std::runtime_error("cannot start " + python);
    }
    m_port = ReadPort(from_child[0]);
    close(from_child[0]);
    if (m_port == 0) {
        throw std::runtime_error("the loopback HTTP server did not start");
    }
}

ServerProcess::~ServerProcess() = default;

std::string ServerProcess::ServerPath(const std::string& path) {
    return path;
}
