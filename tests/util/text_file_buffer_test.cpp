/*
 * Checks how a text held in memory is handed out line by line, skipping comments or seeking a
 * prefix where asked. Most rules sit in one table of cases, each a text and a list of reader calls
 * made in order on the same buffer, so a step depends on the position left by the one before. Each
 * case runs twice, loaded from a file and given as a string. The later tests cover line numbers,
 * failed loads and starting over. The readers return 0 for a line and 1 when there is none left.
 */
#include "util/text_file_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace {

using TextFileBufferTest = TempDirTest;

using namespace std::string_literals;

enum class Reader { kLine, kData, kSeek };

struct Step {
    Reader reader;
    int result;
    // When the result is 1 the reader leaves the output alone, so this repeats the text of the
    // step before.
    std::string out;  // the buffer's text after the call
    const char* prefix = "";
};

struct ScanCase {
    const char* name;
    std::string text;
    std::vector<Step> steps;
    // This is the size told to the reader, not the size of the real array, which is larger so that
    // an overrun can be seen.
    size_t capacity = 256;
};

// The array is longer than the 300-byte line in the table, so even a copy that ignored the
// capacity would land inside it and be detected.
constexpr size_t kBufferSize = 600;
// No text in the table contains this character, so a byte written by a reader cannot pass for an
// untouched one.
constexpr char kUnwritten = '#';

int Perform(CTextFileBuffer& buffer, const Step& step, char* out, size_t capacity) {
    switch (step.reader) {
        case Reader::kLine:
            return buffer.ReadLine(out, capacity);
        case Reader::kData:
            return buffer.NextDataLine(out, capacity);
        case Reader::kSeek:
            return buffer.SeekLine(step.prefix, out, capacity);
    }
    // No step expects -1, so a reader value without a branch above fails the test.
    return -1;
}

// The pairs refer to the caller's array and do not copy it, so the array must outlive the returned
// vector.
template <size_t N>
std::vector<std::pair<const ScanCase&, bool>> CasesWithLoaders(const ScanCase (&cases)[N]) {
    std::vector<std::pair<const ScanCase&, bool>> runs;
    for (const ScanCase& c : cases) {
        runs.emplace_back(c, true);
        runs.emplace_back(c, false);
    }
    return runs;
}

TEST_F(TextFileBufferTest, ReadersFollowTheLineRules) {
    const std::string l255(255, 'x');
    const std::string l256(256, 'y');
    // A line's text ends at the first CR or LF, and the whole run of breaks behind it is consumed
    // with it. That is why "a\r\n\r\n\r\nb" gives two lines, while a break at the very start still
    // gives one empty line. A line fits when its length plus the terminator is within the
    // capacity: with 4 bytes "abc" is read and "abcd" is passed over whole, not cut.
    const ScanCase cases[] = {
        {"empty file", "", {{Reader::kLine, 1, ""}}},
        {"run of breaks counts as one",
         "a\r\n\r\n\r\nb",
         {{Reader::kLine, 0, "a"}, {Reader::kLine, 0, "b"}, {Reader::kLine, 1, "b"}}},
        {"leading break gives one empty line",
         "\n\nx",
         {{Reader::kLine, 0, ""}, {Reader::kLine, 0, "x"}, {Reader::kLine, 1, "x"}}},
        {"CR LF, LF, CR and LF CR all end a line",
         "a\r\nb\nc\rd\n\re",
         {{Reader::kLine, 0, "a"},
          {Reader::kLine, 0, "b"},
          {Reader::kLine, 0, "c"},
          {Reader::kLine, 0, "d"},
          {Reader::kLine, 0, "e"},
          {Reader::kLine, 1, "e"}}},
        {"last line without a break",
         "one\ntwo",
         {{Reader::kLine, 0, "one"}, {Reader::kLine, 0, "two"}, {Reader::kLine, 1, "two"}}},
        {"spaces and tabs are kept",
         " \t a b \t\r\n",
         {{Reader::kLine, 0, " \t a b \t"}, {Reader::kLine, 1, " \t a b \t"}}},
        {"zero byte ends the text", "ab\0cd\nef"s, {{Reader::kLine, 0, "ab"}, {Reader::kLine, 1, "ab"}}},
        {"only comments", "//a\r\n//b\n//", {{Reader::kData, 1, "//"}}},
        {"only the first two bytes make a comment",
         "//c\n //x\n/y\n//d\nz",
         {{Reader::kData, 0, " //x"},
          {Reader::kData, 0, "/y"},
          {Reader::kData, 0, "z"},
          {Reader::kData, 1, "z"}}},
        {"an empty line is data", "\n//c\ny", {{Reader::kData, 0, ""}, {Reader::kData, 0, "y"}}},
        {"seek folds ASCII case and ignores the rest of the line",
         "<html>\n[FILE_LIST_BEGI\n[file_list_begin] tail\n//comment\nentry\n[FILE_LIST_END]",
         {{Reader::kSeek, 0, "[file_list_begin] tail", "[FILE_LIST_BEGIN]"},
          {Reader::kData, 0, "entry"},
          {Reader::kData, 0, "[FILE_LIST_END]"},
          {Reader::kData, 1, "[FILE_LIST_END]"}}},
        {"seek without a match", "[FILE_LIST_BEGI\nabc", {{Reader::kSeek, 1, "abc", "[FILE_LIST_BEGIN]"}}},
        {"seek with an empty prefix takes the next line",
         "x\ny",
         {{Reader::kSeek, 0, "x", ""}, {Reader::kSeek, 0, "y", ""}}},
        {"seek folds no byte above 127",
         "\xC9t\xE9\n\xE9t\xE9",
         {{Reader::kSeek, 0, "\xE9t\xE9", "\xE9T\xE9"}}},
        {"seek does not skip comments", "a\n//x\ny", {{Reader::kSeek, 0, "//x", "//"}}},
        {"a 255-byte line fits a 256-byte buffer, a longer one is skipped whole",
         l255 + "\n" + l256 + "\r\nnext\n" + std::string(300, 'z'),
         {{Reader::kLine, 0, l255}, {Reader::kLine, 0, "next"}, {Reader::kLine, 1, "next"}}},
        {"data and seek skip lines that do not fit",
         "//c\n" + l256 + "\n" + l256 + "B\nA\nB",
         {{Reader::kData, 0, "A"}, {Reader::kSeek, 0, "B", "B"}}},
        {"small buffer",
         "abc\nabcd\nxy",
         {{Reader::kLine, 0, "abc"}, {Reader::kLine, 0, "xy"}, {Reader::kLine, 1, "xy"}},
         4},
        {"one-byte buffer takes only empty lines",
         "\nx",
         {{Reader::kLine, 0, ""}, {Reader::kData, 1, ""}},
         1},
        {"no buffer takes nothing", "\nx", {{Reader::kLine, 1, ""}}, 0},
    };
    // A text handed over in memory reads exactly as the same bytes loaded from a file.
    for (const auto& [c, fromFile] : CasesWithLoaders(cases)) {
        SCOPED_TRACE(std::string(c.name) + (fromFile ? ", from a file" : ", from memory"));
        CTextFileBuffer buffer;
        if (fromFile) {
            dir.WriteFile("text", c.text);
            ASSERT_EQ(buffer.LoadFile(dir.Path("text").c_str()), 0);
        } else {
            buffer.LoadText(c.text);
        }

        char out[kBufferSize];
        std::memset(out, kUnwritten, sizeof out);
        // The first step may already find no line, and its expected text is then empty, so the
        // output has to start as an empty string.
        out[0] = '\0';
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            EXPECT_EQ(Perform(buffer, step, out, c.capacity), step.result);
            EXPECT_EQ(std::string(out), step.out);
            // With a capacity of 0 the reader may write nothing, but byte 0 holds the terminator
            // set above, so the scan starts at 1.
            for (size_t at = std::max<size_t>(c.capacity, 1); at < sizeof out; ++at) {
                ASSERT_EQ(out[at], kUnwritten) << "written past the capacity at " << at;
            }
        }
    }
}

// Every line, however long, numbered as an editor numbers it: each line break counts, CR LF as one.
TEST_F(TextFileBufferTest, NextLineHandsOutEveryLineWithItsNumber) {
    const std::string longLine(300, 'z');
    CTextFileBuffer buffer;
    buffer.LoadText("\r\nab\r\n\r\ncd\n\r" + longLine + "\nx\0y"s);
    EXPECT_EQ(buffer.LineNumber(), 0u);
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"", 1}, {"ab", 2}, {"cd", 4}, {longLine, 6}, {"x", 7}};
    std::vector<std::pair<std::string, size_t>> lines;
    std::string_view line;
    while (buffer.NextLine(line) == 0) {
        lines.emplace_back(std::string(line), buffer.LineNumber());
    }
    EXPECT_EQ(lines, expected);

    // The readers that copy pass the long line over; the number is still the one of the line read.
    buffer.Rewind();
    EXPECT_EQ(buffer.LineNumber(), 0u);
    char out[256] = "";
    ASSERT_EQ(buffer.SeekLine("c", out, sizeof out), 0);
    ASSERT_EQ(buffer.ReadLine(out, sizeof out), 0);
    EXPECT_STREQ(out, "x");
    EXPECT_EQ(buffer.LineNumber(), 7u);
}

TEST_F(TextFileBufferTest, FailedLoadDiscardsTheTextHeldBefore) {
    dir.WriteFile("text", "first\nsecond");
    CTextFileBuffer buffer;
    char out[256] = "";
    ASSERT_EQ(buffer.LoadFile(dir.Path("text").c_str()), 0);
    // One line is read and "second" is still waiting, so a failed load that kept the old text
    // would hand it out below.
    ASSERT_EQ(buffer.ReadLine(out, sizeof out), 0);

    EXPECT_EQ(buffer.LoadFile(dir.Path("missing").c_str()), 1);
    EXPECT_EQ(buffer.ReadLine(out, sizeof out), 1);
    EXPECT_STREQ(out, "first");
    // A directory is not a text file and does not load either.
    EXPECT_EQ(buffer.LoadFile(dir.Path("").c_str()), 1);
    EXPECT_EQ(buffer.ReadLine(out, sizeof out), 1);
}

TEST_F(TextFileBufferTest, LoadingAgainOrRewindingStartsOverAndClearEmpties) {
    dir.WriteFile("text", "first\nsecond");
    CTextFileBuffer buffer;
    char out[256] = "";
    ASSERT_EQ(buffer.LoadFile(dir.Path("text").c_str()), 0);
    ASSERT_EQ(buffer.ReadLine(out, sizeof out), 0);
    ASSERT_EQ(buffer.ReadLine(out, sizeof out), 0);

    // The position stands at the end of the text here, so getting "first" again proves that
    // loading resets it.
    ASSERT_EQ(buffer.LoadFile(dir.Path("text").c_str()), 0);
    ASSERT_EQ(buffer.ReadLine(out, sizeof out), 0);
    EXPECT_STREQ(out, "first");

    ASSERT_EQ(buffer.ReadLine(out, sizeof out), 0);
    buffer.Rewind();
    ASSERT_EQ(buffer.ReadLine(out, sizeof out), 0);
    EXPECT_STREQ(out, "first");

    buffer.LoadText("third\nfourth");
    ASSERT_EQ(buffer.ReadLine(out, sizeof out), 0);
    EXPECT_STREQ(out, "third");

    buffer.Clear();
    EXPECT_EQ(buffer.NextDataLine(out, sizeof out), 1);
    // An empty prefix matches any line, so a result of 1 means that no line is left, although
    // "fourth" had not been read before Clear.
    EXPECT_EQ(buffer.SeekLine("", out, sizeof out), 1);
    EXPECT_STREQ(out, "third");
}

}  // namespace
