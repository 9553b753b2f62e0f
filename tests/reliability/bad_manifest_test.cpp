// Manifests that try to write outside the launcher's directory, or that are malformed. Every such
// entry is skipped; nothing anywhere in the temporary tree outside the launcher's directory changes,
// neither in a sibling directory nor above it.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_run_fixture.h"
#include "support/hostile_paths.h"

namespace {

class BadManifestTest : public HostileRunFixture {
  protected:
    BadManifestTest() {
        launcher.root().WriteFile("sibling/victim.txt", "victim\n");
        launcher.root().WriteFile("victim.txt", "victim\n");
    }
};

TEST_F(BadManifestTest, PathsLeavingTheLauncherDirectoryInEverySpellingAreSkipped) {
    const std::vector<std::string> spellings = HostilePaths(launcher.root().path().string(), "victim.txt");
    std::vector<std::string> lines;
    for (const std::string& path : spellings) {
        lines.push_back(Hostile(path));
    }
    // A plain entry last: the walk got past every hostile one.
    Serve("/plain", "plain\n");
    lines.push_back(EntryFor("plain\n", "plain.txt", "/plain"));

    const auto before = Outside();
    RunWith(ManifestOf(lines));

    EXPECT_EQ(Outside(), before);
    EXPECT_EQ(HostileRequests(), 0);
    EXPECT_EQ(launcher.Read("plain.txt"), "plain\n");
    EXPECT_EQ(launcher.FilesUnder(""),
              std::vector<std::string>({"data/main.htm", "data/update.lock", "plain.txt"}));
}

TEST_F(BadManifestTest, OddPathsThatStayInsideAreWrittenInside) {
    const std::vector<std::pair<std::string, std::string>> inside = {
        {"a//b.txt", "a/b.txt"},    {"a\\\\c.txt", "a/c.txt"}, {"./d.txt", "d.txt"},
        {"a/./e.txt", "a/e.txt"},   {"~/f.txt", "~/f.txt"},    {"%2e%2e/g.txt", "%2e%2e/g.txt"},
        {"..a/h.txt", "..a/h.txt"},
    };
    std::vector<std::string> lines;
    int i = 0;
    for (const auto& path : inside) {
        const std::string tag = "/inside/" + std::to_string(i++);
        Serve(tag, path.first);
        lines.push_back(EntryFor(path.first, path.first, tag));
    }
    const auto before = Outside();
    RunWith(ManifestOf(lines));

    EXPECT_EQ(Outside(), before);
    for (const auto& path : inside) {
        EXPECT_EQ(launcher.Read(path.second), path.first) << path.first;
    }
}

TEST_F(BadManifestTest, MalformedLinesAreSkippedWhole) {
    Serve("/ok", "ok\n");
    const std::string ok = EntryFor("ok\n", "ok.txt", "/ok");
    const std::string digest = Md5Text("ok\n");
    const std::vector<std::string> lines = {
        ok,
        std::string(300, 'x'),                                           // a line past the buffer
        ok + std::string(255 - ok.size(), ' ') + "../victim.txt",        // fits only when cut
        digest + " " + std::string(300, 'p') + " " + server.Url("/ok"),  // a path past its capacity
        digest + " long.txt " + server.Url("/ok?" + std::string(260, 'q')),
        digest + std::string(30, 'f') + " digest.txt " + server.Url("/ok"),
        digest,               // one token
        digest + " two.txt",  // two: nothing taken over
        "\t \t",
        "//" + Hostile("../victim.txt"),  // a comment
        std::string(1, '\x01') + " \x7f\xff \xfe",
    };
    const auto before = Outside();
    RunWith(ManifestOf(lines));

    EXPECT_EQ(Outside(), before);
    EXPECT_EQ(HostileRequests(), 0);
    EXPECT_EQ(Requested("/ok"), 1);
    EXPECT_EQ(launcher.FilesUnder(""),
              std::vector<std::string>({"data/main.htm", "data/update.lock", "ok.txt"}));
}

TEST_F(BadManifestTest, AZeroByteEndsTheListWhereverItStands) {
    Serve("/first", "first\n");
    const std::string first = EntryFor("first\n", "first.txt", "/first");
    const std::string cases[] = {
        // in a path: the line ends there and loses its URL
        first + "\r\n" + Md5Text("x") + " ok" + '\0' + "/../../victim.txt " + server.Url("/first") + "\r\n",
        // between two entries: the second is never read
        first + "\r\n" + '\0' + Hostile("../victim.txt") + "\r\n",
        // inside a token of a hostile entry
        first + "\r\n" + Hostile(std::string("..") + '\0' + "/victim.txt") + "\r\n",
    };
    for (const std::string& list : cases) {
        const auto before = Outside();
        RunWith("x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + list);
        EXPECT_EQ(Outside(), before);
        EXPECT_EQ(HostileRequests(), 0);
        EXPECT_EQ(launcher.Read("first.txt"), "first\n");
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

}  // namespace
