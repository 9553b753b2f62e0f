/*
 * Checks searching and replacing in byte strings where a double-byte character can carry the value
 * of a backslash as its second byte. A caller passes a lead-byte rule, and several inputs run
 * under both the GBK rule and one that knows no lead bytes, so the two results show what the rule
 * changes. Positions are byte offsets, and -1 stands for no match.
 */
#include "util/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Under this rule each byte is a character of its own, so the 5C inside [81 5C] counts as a plain
// backslash.
bool NoLeadBytes(unsigned char) {
    return false;
}

// a \ [81 5C] \ b [81 5C]: a double-byte character whose second byte has the value of a backslash.
const std::string kMixed = "a\\\x81\x5C\\b\x81\x5C";

TEST(CodePage, GbkLeadBytesAre81ToFE) {
    EXPECT_FALSE(IsGbkLeadByte(0x5C));
    EXPECT_FALSE(IsGbkLeadByte(0x80));
    EXPECT_TRUE(IsGbkLeadByte(0x81));
    EXPECT_TRUE(IsGbkLeadByte(0xFE));
    EXPECT_FALSE(IsGbkLeadByte(0xFF));
}

TEST(CodePage, FindCharStepsOverDoubleByteCharacters) {
    const struct {
        std::string text;
        char ch;
        size_t start;
        LeadByteRule rule;
        int expected;
    } cases[] = {
        {kMixed, '\\', 0, IsGbkLeadByte, 1},    {kMixed, '\\', 2, IsGbkLeadByte, 4},
        {kMixed, '\\', 3, IsGbkLeadByte, 4},  // a start inside a character finds the next boundary
        {kMixed, '\\', 5, IsGbkLeadByte, -1},   {kMixed, '\\', 5, NoLeadBytes, 7},
        {kMixed, '\\', 2, NoLeadBytes, 3},      {"\x81@@", '@', 0, IsGbkLeadByte, 2},
        {"x\x81", '\x81', 0, IsGbkLeadByte, 1},  // a lead byte at the end stands alone
        {"", 'a', 0, IsGbkLeadByte, -1},        {"abc", 'c', 9, IsGbkLeadByte, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindChar(c.text, c.ch, c.rule, c.start), c.expected)
            << "start " << c.start << (c.rule == NoLeadBytes ? " without lead bytes" : " with GBK");
    }
}

// In kMixed the last 5C, at offset 7, is the second half of [81 5C], so the GBK rule goes back to
// offset 4.
TEST(CodePage, ReverseFindCharTakesTheLastCharacterBoundaryMatch) {
    EXPECT_EQ(ReverseFindChar(kMixed, '\\', IsGbkLeadByte), 4);
    EXPECT_EQ(ReverseFindChar(kMixed, '\\', NoLeadBytes), 7);
    EXPECT_EQ(ReverseFindChar("C:\\x\\\x95\x5C", '\\', IsGbkLeadByte), 4);
    EXPECT_EQ(ReverseFindChar("abc", '/', IsGbkLeadByte), -1);
}

TEST(CodePage, FindTextMatchesOnlyAtCharacterBoundaries) {
    // Offsets 3 and 4 both hold 5C, but offset 3 lies inside a character, so only the rule without
    // lead bytes sees a pair.
    EXPECT_EQ(FindText(kMixed, "\\\\", IsGbkLeadByte), -1);
    EXPECT_EQ(FindText(kMixed, "\\\\", NoLeadBytes), 3);
    EXPECT_EQ(FindText(kMixed, "\\b", IsGbkLeadByte), 4);
    EXPECT_EQ(FindText(kMixed, "\x81\x5C", IsGbkLeadByte, 3), 6);
    EXPECT_EQ(FindText("abab", "ab", IsGbkLeadByte, 1), 2);
    EXPECT_EQ(FindText("abab", "AB", IsGbkLeadByte), -1);
    EXPECT_EQ(FindText("ab", "abc", IsGbkLeadByte), -1);
}

// Matches are consumed from the left: five backslashes hold two pairs and one left over, which
// gives three. In "C:/a\x81/b" the second slash stays because 81 claims whatever byte follows it.
// An empty search text changes nothing.
TEST(CodePage, ReplaceAllMakesOnePassOverNonOverlappingMatches) {
    const struct {
        std::string text;
        std::string from;
        std::string to;
        LeadByteRule rule;
        std::string expected;
    } cases[] = {
        {"\\\\", "\\\\", "\\", IsGbkLeadByte, "\\"},
        {"\\\\\\", "\\\\", "\\", IsGbkLeadByte, "\\\\"},
        {"\\\\\\\\", "\\\\", "\\", IsGbkLeadByte, "\\\\"},
        {"\\\\\\\\\\", "\\\\", "\\", IsGbkLeadByte, "\\\\\\"},
        {"aa", "a", "aa", IsGbkLeadByte, "aaaa"},  // resumes after what it inserted
        {"x\x81\x5C\x5Cy", "\\\\", "\\", IsGbkLeadByte, "x\x81\x5C\x5Cy"},
        {"x\x81\x5C\x5Cy", "\\\\", "\\", NoLeadBytes, "x\x81\x5Cy"},
        {"C:/a\x81/b", "/", "\\", IsGbkLeadByte, "C:\\a\x81/b"},
        {"abc", "", "x", IsGbkLeadByte, "abc"},
        {"abc", "d", "x", IsGbkLeadByte, "abc"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        ReplaceAll(text, c.from, c.to, c.rule);
        EXPECT_EQ(text, c.expected) << "in " << c.text << " replacing " << c.from;
    }
}

}  // namespace
