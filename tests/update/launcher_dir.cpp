#include "launcher_dir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "util/md5_digest.h"

extern char** environ;

namespace fs = std::filesystem;

LauncherDir::LauncherDir() {
    fs::create_directory(m_root.path() / "launcher");
    m_base = m_root.Path("launcher") + "/";
}

void LauncherDir::Write(const std::string& relative, const std::string& bytes) const {
    m_root.WriteFile("launcher/" + relative, bytes);
}

std::string LauncherDir::Read(const std::string& relative) const {
    return m_root.ReadFile("launcher/" + relative);
}

bool LauncherDir::Exists(const std::string& relative) const {
    return m_root.Exists("launcher/" + relative);
}

std::vector<std::string> LauncherDir::FilesUnder(const std::string& relative) const {
    std::vector<std::string> files;
    std::error_code error;
    fs::path top = fs::path(m_base) / relative;
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::end(it);
         it.increment(error)) {
        if (!it->is_directory()) {
            files.push_back(fs::relative(it->path(), m_base).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Md5Text(const std::string& bytes) {
    CMd5Digest digest;
    CMd5Digest::Context context;
    unsigned char sum[16];
    digest.Begin(context);
    digest.Add(context, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    digest.Finish(context, sum);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : sum) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

std::string UpperCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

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
