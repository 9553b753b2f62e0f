// lorvane-publish: builds and inspects the static site that the launcher updates from.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_args.h"
#include "cli/publish_commands.h"

namespace {

// Each command's help gives its own; digest counts an unreadable FILE among its problems, as md5sum does.
const char kExitCodes[] =
    "exit codes: 0 done (check, verify: the launcher takes every entry); 1 refused or problems found\n"
    "            (digest: a FILE that cannot be read); 2 bad command line, or an input that cannot be\n"
    "            read at all (check's MANIFEST, verify's key FILE)\n";

// The caller picks the stream: standard output when help was asked for, standard error when the
// command line was wrong.
void PrintOverview(std::ostream& out) {
    out << "usage:\n";
    for (const PublishCommand& command : PublishCommands()) {
        out << "  lorvane-publish " << command.synopsis << "\n";
    }
    out << "  lorvane-publish --version\n"
        << "  lorvane-publish COMMAND --help\n"
        << kExitCodes;
}

// The pointer leads into the static table behind PublishCommands(), so it stays valid until the
// program ends; null means an unknown name.
const PublishCommand* FindCommand(const std::string& name) {
    for (const PublishCommand& command : PublishCommands()) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

void PrintHelp(const PublishCommand& command) {
    // No line break is added after the help, since each help text ends with its own.
    std::cout << "usage: lorvane-publish " << command.synopsis << "\n\n" << command.help;
}

}  // namespace

// Returns the exit code so that a command can write "return UsageError(...)". A name that is not
// in the table still gets its problem line, only without the usage.
int UsageError(const std::string& name, const std::string& problem) {
    std::cerr << "lorvane-publish " << name << ": " << problem << "\n";
    const PublishCommand* command = FindCommand(name);
    if (command != nullptr) {
        std::cerr << "usage: lorvane-publish " << command->synopsis << "\n"
                  << "(lorvane-publish " << name << " --help tells more)\n";
    }
    return kExitUsage;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << "lorvane-publish: no command\n";
        PrintOverview(std::cerr);
        return kExitUsage;
    }
    const std::string name = args[0];
    // The command sees only its own arguments: for "prune site --json", `name` is prune and `args`
    // holds site and --json.
    args.erase(args.begin());
    if (name == "--version") {
        std::cout << "lorvane-publish " << LORVANE_VERSION << "\n";
        return kExitDone;
    }
    if (name == "help" || name == "--help" || name == "-h") {
        // Only "help" followed by exactly one known command shows that command's help. Everything
        // else, an unknown name included, gets the overview, and the exit code is still kExitDone.
        const PublishCommand* command = args.size() == 1 ? FindCommand(args[0]) : nullptr;
        if (command != nullptr) {
            PrintHelp(*command);
        } else {
            PrintOverview(std::cout);
        }
        return kExitDone;
    }
    const PublishCommand* command = FindCommand(name);
    if (command == nullptr) {
        std::cerr << "lorvane-publish: unknown command " << name << "\n";
        PrintOverview(std::cerr);
        return kExitUsage;
    }
    // Asked before the command runs, so help appears even when the other arguments would be
    // refused.
    if (AsksForHelp(args)) {
        PrintHelp(*command);
        return kExitDone;
    }
    // The command's return value becomes the exit code of the process.
    return command->run(args);
}
