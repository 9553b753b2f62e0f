// The update-run test helpers that start programs and open sockets, on POSIX.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "launcher_dir.h"

extern char** environ;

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
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid;
    int status = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("python3 could not build the zip archive");
    }
    return scratch.ReadFile("out.zip");
}

std::string UnservedUrl(const std::string& path) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) {
        close(fd);
    }
    if (!bound) {
        throw std::runtime_error("no free loopback port");
    }
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + path;
}
