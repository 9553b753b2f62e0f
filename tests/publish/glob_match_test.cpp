#include "site/glob_match.h"

#include <gtest/gtest.h>

namespace {

TEST(GlobMatches, BaseNamePatternsAndPathPatterns) {
    const struct {
        const char* pattern;
        const char* path;
        bool matches;
    } cases[] = {
        {"*.dll", "a.dll", true},
        {"*.dll", "bin/deep/a.dll", true},  // no "/": the base name decides
        {"*.dll", "a.dll.txt", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"bin/*.dll", "bin/a.dll", true},
        {"bin/*.dll", "bin/x/a.dll", false},  // "*" stays within one directory
        {"bin/**.dll", "bin/x/a.dll", true},
        {"**", "any/thing/at/all", true},
        {"res/*", "res/a", true},
        {"res/*", "other/res/a", false},
        {"*", "", true},
        {"data.bin", "data.bin", true},
        {"data.bin", "data.bin2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GlobMatches(c.pattern, c.path), c.matches) << c.pattern << " on " << c.path;
    }
}

}  // namespace
