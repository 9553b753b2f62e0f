/*
 * Takes a small publish history through its text form and through a site directory, and checks
 * that the parser turns down damaged or foreign text. TwoReleases() supplies the data for these
 * checks and ExpectEqual compares the results field by field. The round-trip test also spells the
 * same two releases out as literal text, so the fixture and that text have to change together. The
 * refusal cases use the fixture a second way, as the earlier content of the output argument, to
 * show that a failed parse leaves it as it was.
 */
#include "site/publish_history.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

const std::string kA(32, 'a');
const std::string kB(32, 'b');

// Covers both payload forms: the digest alone for a file published as it is, and the digest with
// ".zip" for a zipped one. app.exe changes its digest between the releases and plugins/old.dll is
// dropped in the second.
PublishHistory TwoReleases() {
    PublishHistory history;
    history.releases.push_back({1, {{"app.exe", kA, kA}, {"plugins/old.dll", kB, kB + ".zip"}}});
    history.releases.push_back({2, {{"app.exe", kB, kB}}});
    return history;
}

// A failed ASSERT returns from this helper only, so the calling test goes on. The size checks come
// before the loops because the loops index both sides by the expected counts.
void ExpectEqual(const PublishHistory& actual, const PublishHistory& expected) {
    ASSERT_EQ(actual.releases.size(), expected.releases.size());
    for (size_t r = 0; r < expected.releases.size(); ++r) {
        EXPECT_EQ(actual.releases[r].serial, expected.releases[r].serial);
        ASSERT_EQ(actual.releases[r].files.size(), expected.releases[r].files.size());
        for (size_t f = 0; f < expected.releases[r].files.size(); ++f) {
            const PublishedFile& a = actual.releases[r].files[f];
            const PublishedFile& e = expected.releases[r].files[f];
            // Joined into one string so that a mismatch prints all three fields of both files.
            EXPECT_EQ(a.path + " " + a.digest + " " + a.payload, e.path + " " + e.digest + " " + e.payload);
        }
    }
}

TEST(PublishHistory, IsWrittenInItsDocumentedFormAndReadBack) {
    const std::string text = FormatHistory(TwoReleases());
    // The text puts the path last (digest, payload, path), while the PublishedFile initializers
    // above start with it.
    EXPECT_EQ(text,
              "lorvane-publish history 1\n"
              "release 1\n"
              "file " +
                  kA + " " + kA +
                  " app.exe\n"
                  "file " +
                  kB + " " + kB +
                  ".zip plugins/old.dll\n"
                  "release 2\n"
                  "file " +
                  kB + " " + kB +
                  " app.exe\n"
                  "end\n");
    PublishHistory read;
    std::string error;
    ASSERT_TRUE(ParseHistory(text, read, error)) << error;
    ExpectEqual(read, TwoReleases());
    // One above the last serial, here 2 + 1; a history without releases starts at 1.
    EXPECT_EQ(read.NextSerial(), 3u);
    EXPECT_EQ(PublishHistory().NextSerial(), 1u);
}

TEST(PublishHistory, RefusesWhatItDoesNotUnderstand) {
    const std::string header = "lorvane-publish history 1\n";
    const std::string file = "file " + kA + " " + kA + " a.txt\n";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "empty file"},
        {"lorvane-publish history 2\nend\n",
         "line 1: history format \"2\"; this lorvane-publish reads 1 only"},
        {"something else\n", "line 1: not a lorvane-publish history"},
        {header + "release 1\n" + file, "no \"end\" line"},
        {header + "end\nrelease 1\n", "line 3: text after \"end\""},
        {header + file + "end\n", "line 2: a file line before the first release line"},
        {header + "release 0\nend\n", "line 2: a release line has one serial"},
        {header + "release 01\nend\n", "line 2: a release line has one serial"},
        {header + "release x\nend\n", "line 2: a release line has one serial"},
        {header + "release 2\nrelease 2\nend\n", "line 3: release serials must rise"},
        {header + "release 1\nfile " + kA + " " + kA + "\nend\n", "line 3: a file line has four fields"},
        {header + "release 1\nfile " + kA + " " + kA + " a  b\nend\n", "line 3: a file line has four fields"},
        {header + "release 1\nfile " + std::string(32, 'A') + " x a\nend\n", "is not a digest"},
        {header + "release 1\nfile " + kA + " " + kB + " a\nend\n", "is not the payload of"},
        {header + "release 1\nfile " + kA + " " + kA + ".gz a\nend\n", "is not the payload of"},
        {header + "release 1\nfile " + kA + " " + kA + " a\\b\nend\n", "is not a release path"},
        {header + "release 1\n" + file + file + "end\n", "line 4: a.txt is listed twice"},
        {header + "release 1\r\nend\n", "line 2: a release line"},
        {header + "\nend\n", "line 2: unknown line"},
        {header + "removed a.txt\nend\n", "line 2: unknown line \"removed a.txt\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled before the call, so the last check of the loop would notice a parser that clears
        // or half fills its output before failing.
        PublishHistory history = TwoReleases();
        std::string error;
        EXPECT_FALSE(ParseHistory(c.text, history, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        ExpectEqual(history, TwoReleases());
    }
}

TEST(PublishHistory, LivesInTheOutputDirectory) {
    TempDir dir;
    PublishHistory history;
    std::string error;
    // The directory does not exist yet: no history is an empty history, not an error.
    ASSERT_TRUE(LoadHistory(dir.Path("site"), history, error)) << error;
    EXPECT_TRUE(history.releases.empty());

    std::filesystem::create_directories(dir.path() / "site");
    ASSERT_TRUE(SaveHistory(dir.Path("site"), TwoReleases(), error)) << error;
    EXPECT_EQ(dir.ReadFile(std::string("site/") + kHistoryFileName), FormatHistory(TwoReleases()));
    // The ".partial" name must be gone after a successful save, or it would lie in the site beside
    // the real history.
    EXPECT_FALSE(dir.Exists(std::string("site/") + kHistoryFileName + ".partial"));
    ASSERT_TRUE(LoadHistory(dir.Path("site"), history, error)) << error;
    ExpectEqual(history, TwoReleases());

    // Cut off before "end", so the load has to fail. The message must name the file, which
    // ParseHistory cannot do because it is given only the text.
    dir.WriteFile(std::string("site/") + kHistoryFileName, "lorvane-publish history 1\nrelease 1\n");
    EXPECT_FALSE(LoadHistory(dir.Path("site"), history, error));
    EXPECT_NE(error.find(kHistoryFileName), std::string::npos) << error;
}

}  // namespace
