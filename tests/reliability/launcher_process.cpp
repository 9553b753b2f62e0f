/*
 * Installs a launcher beside a shell script that stands in for the main program, and runs it as a
 * child process. The tag ties Start to Wait: the child writes its output to files of that name,
 * and Wait reads them back once the child has ended. Launchers running at once therefore need
 * different tags, while the script's record is one file for all of them, which Starts and
 * AwaitStarts read.
 */
#include "launcher_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "lorvane_config.h"
#include "support/headless_environment.h"

namespace fs = std::filesystem;

namespace {

// A file that is missing gives an empty text, so asking for the starts before the first one gives
// none.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pointers lead into `texts`, which must outlive them unchanged; the closing null marks the
// end for execve.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

LauncherProcess::LauncherProcess(const LauncherDir& launcher)
    : LauncherProcess(launcher, LORVANE_TEST_LAUNCHER) {}

LauncherProcess::LauncherProcess(const LauncherDir& launcher, const std::string& executable)
    : m_launcher(launcher), m_records(launcher.root().Path("records")) {
    fs::create_directories(m_records);
    fs::copy_file(executable, launcher.Path("lorvane"), fs::copy_options::overwrite_existing);
    const std::string program = launcher.Path(LORVANE_MAIN_PROGRAM);
    launcher.Write(LORVANE_MAIN_PROGRAM, "#!/bin/sh\necho \"$# $*\" >> '" + m_records + "/started.log'\n");
    chmod(program.c_str(), 0755);
}

pid_t LauncherProcess::Start(const LauncherRunOptions& options, const std::string& tag) {
    // All strings and arrays are built before the fork, so the child allocates nothing: a heap
    // lock held by another thread at that moment might never be released in it.
    std::vector<std::string> argvText = options.wrapper;
    argvText.push_back(m_launcher.Path("lorvane"));
    std::vector<std::string> envText = HeadlessEnvironment(options.proxy);
    std::vector<char*> argv = Pointers(argvText);
    std::vector<char*> envp = Pointers(envText);
    const std::string outPath = m_records + "/" + tag + ".out";
    const std::string errPath = m_records + "/" + tag + ".err";
    const std::string elsewhere = m_launcher.root().Path("records");

    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(elsewhere.c_str()) != 0) {
            // Shows up as exit status 126 in Wait, against 127 when execve itself fails.
            _exit(126);
        }
        if (options.fileSizeLimit >= 0) {
            // Writes past the limit then fail with EFBIG, as on a full disk, instead of killing.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(126);
            }
        }
        // execve does not search PATH, so a wrapper must be given by its path. The ignored signal
        // and the size limit both survive the call.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

LauncherOutcome LauncherProcess::Wait(pid_t pid, const std::string& tag) {
    // If waitpid fails for good, the outcome keeps exit status -1 and signal 0, a pair that no
    // ended child gives.
    LauncherOutcome outcome;
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid && WIFEXITED(status)) {
        outcome.exitStatus = WEXITSTATUS(status);
    } else if (waited == pid && WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    outcome.out = ReadText(m_records + "/" + tag + ".out");
    outcome.err = ReadText(m_records + "/" + tag + ".err");
    return outcome;
}

std::vector<std::string> LauncherProcess::Starts() const {
    std::vector<std::string> lines;
    std::istringstream text(ReadText(m_records + "/started.log"));
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool LauncherProcess::AwaitStarts(size_t count, std::chrono::seconds bound) const {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The count is checked before the time, so a number already reached succeeds even with a bound
    // of zero; more starts than asked for also pass.
    while (Starts().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
