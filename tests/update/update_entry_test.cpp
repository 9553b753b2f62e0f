#include "update/update_entry.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseEntryLine, TakesThreeTokensWithinTheirCapacitiesOrNothing) {
    const std::string digest32(32, 'a');
    struct Case {
        std::string line;
        bool parsed;
        UpdateEntry entry;
    };
    const Case cases[] = {
        {digest32 + " a\\b.txt http://h/a", true, {digest32, "a\\b.txt", "http://h/a"}},
        {"\t " + digest32 + "\t\ta/b.txt \t http://h/a  trailing words",
         true,
         {digest32, "a/b.txt", "http://h/a"}},
        {"d p u\r", true, {"d", "p", "u"}},
        {std::string(51, 'f') + " p u", true, {std::string(51, 'f'), "p", "u"}},
        {std::string(52, 'f') + " p u", false, {}},
        {"d " + std::string(255, 'p') + " u", true, {"d", std::string(255, 'p'), "u"}},
        {"d " + std::string(256, 'p') + " u", false, {}},
        {"d p " + std::string(255, 'u'), true, {"d", "p", std::string(255, 'u')}},
        {"d p " + std::string(256, 'u'), false, {}},
        {digest32 + " only-two", false, {}},
        {"one", false, {}},
        {"", false, {}},
        {"  \t ", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        UpdateEntry entry{"previous digest", "previous path", "previous url"};
        EXPECT_EQ(ParseEntryLine(c.line.c_str(), entry), c.parsed);
        const UpdateEntry& expected =
            c.parsed ? c.entry : UpdateEntry{"previous digest", "previous path", "previous url"};
        EXPECT_EQ(entry.expectedDigest, expected.expectedDigest);
        EXPECT_EQ(entry.relativePath, expected.relativePath);
        EXPECT_EQ(entry.url, expected.url);
    }
}

}  // namespace
