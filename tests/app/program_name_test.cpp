#include "app/program_name.h"

#include <gtest/gtest.h>

TEST(ProgramDisplayName, IsTheFileNameWithoutExtension) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/opt/tavelin/lorvane", "lorvane"},
        {"C:\\Program Files\\Tavelin\\launcher.exe", "launcher"},
        {"/opt/v1.2/lorvane", "lorvane"},                 // a dot in a directory is no extension
        {"/opt/tavelin/lorvane.bin.exe", "lorvane.bin"},  // only the last extension goes
        {"/opt/tavelin/.hidden", ".hidden"},
        {"lorvane", "lorvane"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramDisplayName(c.path), c.name) << c.path;
    }
}
