#include "app/command_line.h"

std::string g_strLaunchArg;

std::string FindLaunchArgument(const std::vector<std::string>& args, const std::string& optionPrefixes) {
    for (const std::string& arg : args) {
        bool isOption = !arg.empty() && optionPrefixes.find(arg[0]) != std::string::npos;
        if (!isOption) {
            return arg;
        }
    }
    return std::string();
}
