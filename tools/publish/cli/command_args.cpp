/*
 * Splits a command line into positional arguments and options, and answers lookups by option name.
 * Parse fills both collections and has to run before the lookups; when it fails, it leaves a
 * message and whatever it had stored up to that point. Repeated options are all kept: Values
 * returns the whole set and Value the last of it.
 */
#include "cli/command_args.h"

#include <algorithm>

#include "update/manifest/manifest_reader.h"

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool CommandArgs::Parse(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                        const std::vector<std::string>& flags, std::string& problem) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An argument with a single dash, such as "-x", counts as positional, and so does
        // everything after a lone "--".
        if (optionsEnded || arg.rfind("--", 0) != 0) {
            m_positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (Contains(flags, arg)) {
            m_values.emplace(arg, std::string());
        } else if (Contains(valued, arg)) {
            if (i + 1 == args.size()) {
                problem = arg + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: "--page --json" makes "--json"
            // the page.
            m_values.emplace(arg, args[++i]);
        } else {
            problem = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

std::vector<std::string> CommandArgs::Values(const std::string& option) const {
    std::vector<std::string> values;
    auto range = m_values.equal_range(option);
    for (auto it = range.first; it != range.second; ++it) {
        values.push_back(it->second);
    }
    return values;
}

std::string CommandArgs::Value(const std::string& option) const {
    std::vector<std::string> values = Values(option);
    return values.empty() ? std::string() : values.back();
}

// Scans the raw arguments without knowing which options take values, so "--zip --help" asks for
// help too.
bool AsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") {
            return false;
        }
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

bool ReadAppIdOption(const CommandArgs& args, std::string& id, std::string& problem) {
    id = args.Value("--app-id");
    // Leaving the option out is fine and gives an empty id.
    if (args.Has("--app-id") && !IsAppId(id)) {
        problem = "--app-id: \"" + id + "\" is not an application id (1 to " + std::to_string(kLongestAppId) +
                  " of A-Z a-z 0-9 . _ -)";
        return false;
    }
    return true;
}
