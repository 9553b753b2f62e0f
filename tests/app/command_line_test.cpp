#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

struct LaunchArgumentCase {
    std::vector<std::string> args;
    std::string prefixes;
    std::string expected;
};

TEST(FindLaunchArgument, TakesTheFirstArgumentThatIsNotAnOption) {
    const LaunchArgumentCase cases[] = {
        {{}, "-/", ""},
        {{"/x", "readme.txt", "other.txt"}, "-/", "readme.txt"},
        {{"-readme.txt"}, "-/", ""},
        {{"/"}, "-/", ""},
        {{"my document.txt"}, "-/", "my document.txt"},  // the splitter already removed the quotes
        {{"-p", "/Embedding", "a"}, "-/", "a"},
        // On POSIX a leading slash is an absolute path, not an option.
        {{"/home/u/doc.txt"}, "-", "/home/u/doc.txt"},
        {{"-x", "/home/u/doc.txt", "b"}, "-", "/home/u/doc.txt"},
        {{"-"}, "-", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindLaunchArgument(c.args, c.prefixes), c.expected)
            << "first argument: " << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

}  // namespace
