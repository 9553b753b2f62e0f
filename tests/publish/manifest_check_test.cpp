/*
 * Runs whole manifests through CheckManifest and looks at both of its results, the number of
 * problems and the written report. The cases follow the order of the check: first whether the page
 * is accepted at all, then where the list starts and ends, then what becomes of each line between.
 * The report is searched for fragments, so its wording may grow around them, but the line numbers
 * and the problem counts are exact.
 */
#include "site/manifest_check.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::string kDigest = "d41d8cd98f00b204e9800998ecf8427e";

struct Report {
    int problems;
    std::string text;
};

// Each call has a stream of its own, so a test may check the same manifest twice without mixing
// the reports.
Report Check(const std::string& manifest) {
    std::ostringstream out;
    int problems = CheckManifest(manifest, out);
    return {problems, out.str()};
}

TEST(CheckManifest, AcceptanceNeedsTheMarkerAfterTheFirstCharacter) {
    const std::string list = "[FILE_LIST_BEGIN]\n" + kDigest + " a http://h/a\n[FILE_LIST_END]\n";
    // The marker stands at offset 0 here and does not count; one character before it, as in the
    // "x" case below, is enough.
    EXPECT_EQ(Check("[HTML_END]\n" + list).problems, 1);
    EXPECT_NE(Check("[HTML_END]\n" + list).text.find("not accepted"), std::string::npos);
    EXPECT_EQ(Check("x[HTML_END]\n" + list).problems, 0);
    EXPECT_EQ(Check("<html>\n" + list).problems, 1);
    // An empty text lacks the list as well as the marker, yet counts as one problem.
    EXPECT_EQ(Check("").problems, 1);
}

TEST(CheckManifest, ReadsTheListAsTheLauncherDoes) {
    const std::string manifest =
        "<p>page</p>\r\n[HTML_END]\r\n"
        "[file_list_begin] anything\r\n"  // the start marker is found without regard to case
        "\r\n\r\n" +                      // blank lines never reach the walk
        kDigest +
        " ok.txt http://h/files/1\r\n" + "// a comment line\r\n" + " // not a comment " + kDigest +
        " x\r\n" +  // a leading blank makes it an entry line
        kDigest + " zipped.dll http://h/files/2.zip\r\n" + kDigest + " alone\r\n" + kDigest +
        " ..\\evil http://h/x\r\n" + "D41D8CD98F00B204E9800998ECF8427E upper.txt http://h/x\r\n" +
        "[file_list_end]\r\n" +   // lower case does not end the list
        "[FILE_LIST_END] \r\n" +  // nor does a trailing blank
        "[FILE_LIST_END]\r\n" + kDigest + " after.txt http://h/x\r\n";
    Report report = Check(manifest);
    // Skipped: "too few", "..", and the two near-end markers; never installed: the upper-case digest and
    // the line with a leading blank, whose "digest" is "//".
    EXPECT_NE(report.text.find("line 3: list start"), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("plain " + kDigest + " ok.txt http://h/files/1"), std::string::npos)
        << report.text;
    // The path ends in ".dll", so it is the ".zip" of the URL that marks this entry as zipped.
    EXPECT_NE(report.text.find("zip   " + kDigest + " zipped.dll http://h/files/2.zip"), std::string::npos)
        << report.text;
    EXPECT_EQ(report.text.find("a comment line"), std::string::npos) << report.text;
    // The leading blank is dropped when the line is split, which leaves "//" as the digest, "not"
    // as the path and "a" as the URL.
    EXPECT_NE(report.text.find("plain // not"), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("SKIPPED (fewer than 3 tokens): " + kDigest + " alone"), std::string::npos)
        << report.text;
    EXPECT_NE(report.text.find("SKIPPED (path has a \"..\" component"), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("SKIPPED (fewer than 3 tokens): [file_list_end]"), std::string::npos)
        << report.text;
    EXPECT_NE(report.text.find("NEVER INSTALLED"), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("line 15: list end"), std::string::npos) << report.text;
    // Nothing after the end marker is read, though the line would make a good entry.
    EXPECT_EQ(report.text.find("after.txt"), std::string::npos) << report.text;
    // Four skipped lines and two that are never installed. A line counts once, even the one where
    // neither the digest nor the URL is usable.
    EXPECT_EQ(report.problems, 6) << report.text;
}

TEST(CheckManifest, ReportsAMissingListAndAMissingEnd) {
    Report noList = Check("x[HTML_END]\n" + kDigest + " a http://h/a\n");
    EXPECT_EQ(noList.problems, 1);
    EXPECT_NE(noList.text.find("refreshes nothing"), std::string::npos);

    // Lone carriage returns separate lines too, and the last entry is taken without any line end.
    // A missing end marker is mentioned in the report but is not a problem.
    Report noEnd = Check("x[HTML_END]\r[FILE_LIST_BEGIN]\r" + kDigest + " a http://h/a");
    EXPECT_EQ(noEnd.problems, 0) << noEnd.text;
    EXPECT_NE(noEnd.text.find("runs to the end"), std::string::npos);
    EXPECT_NE(noEnd.text.find("line 3: plain"), std::string::npos) << noEnd.text;
}

// The launcher's walk ends at the first zero byte of the text; the check once read on past it and
// reported entries and a list end that no launcher ever sees.
TEST(CheckManifest, StopsWhereTheLaunchersWalkStopsAtAZeroByte) {
    using namespace std::string_literals;
    // The s suffix makes a std::string that keeps the bytes behind the zero; as a plain literal
    // the text would stop there and the test would lose its point.
    Report report = Check("x[HTML_END]\n[FILE_LIST_BEGIN]\n" + kDigest + " a http://h/a\0 junk\n"s + kDigest +
                          " b http://h/b\n[FILE_LIST_END]\n");
    EXPECT_NE(report.text.find("line 3: plain " + kDigest + " a http://h/a"), std::string::npos)
        << report.text;
    EXPECT_EQ(report.text.find(" b "), std::string::npos) << report.text;
    // The end marker lies behind the zero byte, so the list counts as having none.
    EXPECT_NE(report.text.find("runs to the end"), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("1 entries taken"), std::string::npos) << report.text;
}

TEST(CheckManifest, FlagsLinesLongerThanTheLaunchersBuffer) {
    std::string line = kDigest + " " + std::string(200, 'p') + " http://h/" + std::string(30, 'u');
    // The line has 32 + 1 + 200 + 10 + 30 = 273 bytes. The assertion keeps the test meaningful if
    // one of the parts is shortened.
    ASSERT_GT(line.size(), 255u);
    Report report = Check("x[HTML_END]\n[FILE_LIST_BEGIN]\n" + line + "\n[FILE_LIST_END]\n");
    EXPECT_EQ(report.problems, 1);
    EXPECT_NE(report.text.find("SKIPPED (line longer than 255 bytes)"), std::string::npos) << report.text;
}

TEST(CheckManifest, ListsTheRemovalLinesAndFlagsThoseTheLauncherIgnores) {
    // The list holds one entry, five removal lines and one near miss. "//lorvane-removed" is an
    // ordinary comment, because the keyword must end where the blank is expected. The fifth
    // removal line is too long at 17 + 32 + 1 + 220 = 270 bytes.
    const std::string manifest = "x[HTML_END]\n[FILE_LIST_BEGIN]\n" + kDigest + " a http://h/a\n" +
                                 "//lorvane-remove " + kDigest + " plugins\\old.dll\n" +  //
                                 "//lorvane-remove " + kDigest + " ..\\outside.dll\n" +   //
                                 "//lorvane-remove D41D8CD98F00B204E9800998ECF8427E upper.dll\n" +
                                 "//lorvane-remove " + kDigest + "\n" +                                //
                                 "//lorvane-remove " + kDigest + " " + std::string(220, 'p') + "\n" +  //
                                 "//lorvane-removed " + kDigest + " not.dll\n" +                       //
                                 "[FILE_LIST_END]\n";
    Report report = Check(manifest);
    EXPECT_NE(report.text.find("line 4: remove " + kDigest + " plugins\\old.dll"), std::string::npos)
        << report.text;
    EXPECT_NE(report.text.find("line 5: IGNORED (path has a \"..\" component"), std::string::npos)
        << report.text;
    // Stricter than for an entry, where an upper-case digest still leaves the line listed: a
    // removal line with one is ignored.
    EXPECT_NE(report.text.find("line 6: IGNORED (digest is not 32 lowercase hex digits"), std::string::npos)
        << report.text;
    EXPECT_NE(report.text.find("line 7: IGNORED (no digest and path)"), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("line 8: IGNORED (line longer than 255 bytes)"), std::string::npos)
        << report.text;
    EXPECT_EQ(report.text.find("not.dll"), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("5 removal lines, 4 ignored"), std::string::npos) << report.text;
    // Each ignored removal line is a problem; the good one and the near miss add none.
    EXPECT_EQ(report.problems, 4) << report.text;
}

}  // namespace
