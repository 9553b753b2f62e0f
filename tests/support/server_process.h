// The child process behind LoopbackServer: the Python server script (http_server.py), started so that
// it learns when to end and tells its port.
// POSIX: a pipe on its standard input, which it watches, and its "PORT <n>" line read from a pipe on
// its standard output. Windows, which for these tests means Wine: the host's Python is started as a
// Unix program, which Wine hands no pipes; it watches this process's Unix process id and its routes
// file instead, and writes its port into a file. Paths handed to it are translated to the host's form.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ServerProcess {
  public:
    // Starts `python` with `args` and the arguments that bind the server's life to this process, and
    // waits for the port it announces; throws std::runtime_error when the process does not start or
    // announces nothing in time.
    ServerProcess(const std::string& python, const std::vector<std::string>& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return m_port; }

    // `path` (a file of this process) in the form the server process opens it by.
    static std::string ServerPath(const std::string& path);

  private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
    int m_port = 0;
};
