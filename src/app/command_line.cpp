/*
 * Searches the arguments for the first non-option and for a named option, and holds the two
 * globals that start-up fills.
 */
#include "app/command_line.h"

std::string g_strLaunchArg;
bool g_bRepair = false;

std::string FindLaunchArgument(const std::vector<std::string>& args, const std::string& optionPrefixes) {
    for (const std::string& arg : args) {
        bool isOption = !arg.empty() && optionPrefixes.find(arg[0]) != std::string::npos;
        if (!isOption) {
            return arg;
        }
    }
    return std::string();
}

bool HasOption(const std::vector<std::string>& args, const std::string& name, const std::string& optionPrefixes) {
    for (const std::string& arg : args) {
        size_t prefix = 0;
        // At most two prefix characters are skipped: "--repair" leaves "repair" and matches, while
        // "---repair" leaves "-repair" and does not.
        while (prefix < 2 && prefix < arg.size() && optionPrefixes.find(arg[prefix]) != std::string::npos) {
            ++prefix;
        }
        if (prefix > 0 && arg.compare(prefix, std::string::npos, name) == 0) {
            return true;
        }
    }
    return false;
}
