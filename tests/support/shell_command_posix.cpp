/*
 * Builds command lines from quoted words and runs them through popen, collecting the output until
 * the pipe ends and then decoding the exit status. RunProgram and QueryJson only compose a
 * command; RunShell does the running for both.
 */
#include "support/shell_command.h"

#include <sys/wait.h>

#include <cstdio>
#include <memory>

namespace {

struct PipeCloser {
    void operator()(std::FILE* pipe) const { pclose(pipe); }
};

}  // namespace

std::string ShellQuoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) {
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
        // one and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

ShellOutcome RunShell(const std::string& command) {
    ShellOutcome outcome;
    std::unique_ptr<std::FILE, PipeCloser> pipe(popen((command + " 2>&1").c_str(), "r"));
    if (!pipe) {
        return outcome;
    }
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        outcome.output.append(buffer, got);
    }
    // release() comes first so that PipeCloser does not close the pipe a second time; the closing
    // is done here because its result is the exit status.
    const int status = pclose(pipe.release());
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

ShellOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                        const std::string& workingDir) {
    // With && the program does not run at all when the directory cannot be entered.
    std::string command = workingDir.empty() ? "" : "cd " + ShellQuoted(workingDir) + " && ";
    command += ShellQuoted(program);
    for (const std::string& arg : args) {
        command += " " + ShellQuoted(arg);
    }
    return RunShell(command);
}

ShellOutcome QueryJson(const std::string& json, const std::string& expression) {
    // '%s' keep printf from interpreting percent signs and backslashes in the document. The status
    // of a pipeline is that of its last command, here Python.
    return RunShell("printf '%s' " + ShellQuoted(json) + " | " + ShellQuoted(LORVANE_TEST_PYTHON) + " -c " +
                    ShellQuoted("import json,sys; d=json.load(sys.stdin); print(" + expression + ")"));
}
