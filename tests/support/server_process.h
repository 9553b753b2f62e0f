// The child process behind LoopbackServer: the Python server script, started with a pipe on its
// standard input (it exits when that closes) and its standard output read for the "PORT <n>" line.
// POSIX spawns it directly; on Windows, which for these tests means Wine, the host's Python is started
// as a Unix program, and paths handed to it are translated to the host's form.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ServerProcess {
  public:
    // Starts `python` with `args` and waits for the port it announces; throws std::runtime_error when
    // the process does not start or announces nothing in time.
    ServerProcess(const std::string& python, const std::vector<std::string>& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return m_port; }

    // `path` (a file of this process) in the form the server process opens it by.
    static std::string ServerPath(const std::string& path);
    // The value for the server's --parent-pid: this process, or 0 when the server cannot watch it.
    static long ParentId();

  private:
    void Stop();

    struct Handles;
    std::unique_ptr<Handles> m_handles;
    int m_port = 0;
};
