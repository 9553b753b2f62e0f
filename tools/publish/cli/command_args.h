// The arguments of one lorvane-publish command: options (they begin with "--") that take a value,
// flags, and the rest in order. A lone "--" ends the options, so that any file name can be given.
#pragma once

#include <map>
#include <string>
#include <vector>

class CommandArgs {
  public:
    // False with `problem` set when an option is unknown or lacks its value.
    bool Parse(const std::vector<std::string>& args, const std::vector<std::string>& valued,
               const std::vector<std::string>& flags, std::string& problem);

    bool Has(const std::string& flag) const { return m_values.count(flag) != 0; }
    // Every value given to a repeatable option, in order.
    std::vector<std::string> Values(const std::string& option) const;
    // The last value given, or empty.
    std::string Value(const std::string& option) const;
    const std::vector<std::string>& Positional() const { return m_positional; }

  private:
    std::multimap<std::string, std::string> m_values;
    std::vector<std::string> m_positional;
};

// True when `args` asks for the command's help.
bool AsksForHelp(const std::vector<std::string>& args);

// The value of --app-id, empty when it is not given. False with `problem` set when it is given but is
// not an application id, which no launcher could be built with.
bool ReadAppIdOption(const CommandArgs& args, std::string& id, std::string& problem);
