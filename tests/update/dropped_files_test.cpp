// Removal of the files a release dropped, through whole update runs against a loopback server: what
// goes, what stays (changed, made by the user, outside the directory, behind a link, the current file
// under another name), and the directories left empty.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_dir.h"
#include "recording_window.h"
#include "support/loopback_server.h"
#include "update/update_run.h"

namespace fs = std::filesystem;

namespace {

using Route = LoopbackServer::Route;
using Files = std::vector<std::string>;

// The digest is that of a published content, so Removal("blue", path) applies to the file at that
// path only while it holds exactly "blue".
std::string Removal(const std::string& content, const std::string& path) {
    return "//lorvane-remove " + Md5Text(content) + " " + path;
}

// Entry puts a payload on the loopback server and returns the list line that names it; Run serves
// a manifest made of such lines and carries out one update in the launcher's directory; AppFiles
// then shows what is left. Entry has to come before Run starts, which holds when it is called
// inside Run's arguments.
class DroppedFilesTest : public ::testing::Test {
  protected:
    // The counter gives each payload a route of its own (/payload/0, /payload/1), so two entries
    // never replace each other's content on the server.
    std::string Entry(const std::string& content, const std::string& path) {
        const std::string route = "/payload/" + std::to_string(m_payloads++);
        server.SetRoute(route, Route::Body(content));
        return Md5Text(content) + " " + path + " " + server.Url(route);
    }

    // Runs an update whose list holds `lines`.
    void Run(const LauncherDir& launcher, const std::vector<std::string>& lines,
             const std::string& before = "", const std::string& after = "") {
        // `before` and `after` land just outside the list's two markers, which lets a test place
        // removal lines where they must not count.
        std::string manifest = "<html></html>\r\n[HTML_END]\r\n" + before + "[FILE_LIST_BEGIN]\r\n";
        for (const std::string& line : lines) {
            manifest += line + "\r\n";
        }
        manifest += "[FILE_LIST_END]\r\n" + after;
        server.SetRoute("/tv/main.asp", Route::Body(manifest));
        RunUpdateIn(launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), window, settings);
    }

    // The application's files: everything but the launcher's own under data/.
    static Files AppFiles(const LauncherDir& launcher) {
        Files files;
        for (const std::string& file : launcher.FilesUnder("")) {
            // rfind with position 0 can match only at the start, so this is a prefix test:
            // "data/x" is left out, "plugins/data/x" is kept.
            if (file.rfind("data/", 0) != 0) {
                files.push_back(file);
            }
        }
        return files;
    }

    LoopbackServer server;
    RecordingWindow window;
    const UpdateRunSettings settings = QuickRunSettings();

  private:
    // Starts at 0 for each test, as gtest builds a new fixture every time, but runs on across
    // several Run calls within one test, whose routes stay on the same server.
    int m_payloads = 0;
};

TEST_F(DroppedFilesTest, AFileGoesOnlyWhileItHoldsAPublishedContent) {
    LauncherDir launcher;
    launcher.Write("kept.txt", "kept");
    launcher.Write("plugins/old.dll", "old plug-in 2");          // the second of its two digests
    launcher.Write("plugins/edited.dll", "edited by the user");  // published as "edited 1"
    launcher.Write("plugins/mine.dll", "made by the user");      // never published
    launcher.Write("skins/blue/skin.dat", "blue");
    launcher.Write("docs/a.txt", "a");
    fs::create_directories(launcher.Path("docs/empty before"));
    Run(launcher, {
                      Entry("kept", "kept.txt"),
                      Removal("old plug-in 1", "plugins\\old.dll"),
                      Removal("old plug-in 2", "plugins\\old.dll"),
                      Removal("edited 1", "plugins\\edited.dll"),
                      Removal("blue", "skins\\blue\\skin.dat"),
                      Removal("a", "docs/a.txt"),
                      Removal("gone already", "docs\\missing.txt"),
                  });

    EXPECT_EQ(AppFiles(launcher), Files({"kept.txt", "plugins/edited.dll", "plugins/mine.dll"}));
    // Emptied by the removals: up to the launcher's directory. Anything else stays.
    EXPECT_FALSE(launcher.Exists("skins"));
    // This directory was empty before the run, so no removal emptied it. It also keeps docs itself
    // from becoming empty when a.txt goes, whereas skins/blue and then skins have nothing left in
    // them.
    EXPECT_TRUE(fs::is_directory(launcher.Path("docs/empty before")));
    EXPECT_TRUE(fs::is_directory(launcher.Path("data")));
}

// Files here all hold "x" and the digests are of "x", so a file that wrongly goes shows which line
// was obeyed. The list's lines fail in turn by a missing path, by length (58 characters of removal
// plus 256 more), by a leading space, by an upper-case digest and by a directive one letter too
// long. Fields after the path do no harm, so taken.txt goes.
TEST_F(DroppedFilesTest, OnlyRemovalLinesInsideTheListThatTheWalkWouldReadCount) {
    LauncherDir launcher;
    for (const char* name : {"before.txt", "after.txt", "short.txt", "long.txt", "spaced.txt", "upper.txt"}) {
        launcher.Write(name, "x");
    }
    // The one file that must go: without it the test would also pass if the run ignored removal
    // lines altogether.
    launcher.Write("taken.txt", "x");
    Run(launcher,
        {
            "//lorvane-remove " + Md5Text("x"),
            Removal("x", "long.txt") + " " + std::string(255, 'z'),  // longer than the walk's buffer
            " " + Removal("x", "spaced.txt"),
            "//lorvane-remove " + UpperCase(Md5Text("x")) + " upper.txt",
            "//lorvane-removed " + Md5Text("x") + " short.txt",
            Removal("x", "taken.txt") + " later=fields",
        },
        Removal("x", "before.txt") + "\r\n", Removal("x", "after.txt") + "\r\n");

    EXPECT_EQ(AppFiles(launcher),
              Files({"after.txt", "before.txt", "long.txt", "short.txt", "spaced.txt", "upper.txt"}));
}

// The victim lies beside the launcher's directory, in the same temporary root. The lines reach for
// it with either kind of slash, through a subdirectory and by its full path. The digest is right
// in all four, so the content gives no reason to keep the file; its place must.
TEST_F(DroppedFilesTest, NothingOutsideTheDirectoryIsRemoved) {
    LauncherDir launcher;
    launcher.root().WriteFile("outside/victim.txt", "victim");
    Run(launcher, {
                      Removal("victim", "../outside/victim.txt"),
                      Removal("victim", "..\\outside\\victim.txt"),
                      Removal("victim", "sub/../../outside/victim.txt"),
                      Removal("victim", launcher.root().Path("outside/victim.txt")),
                  });
    EXPECT_EQ(launcher.root().ReadFile("outside/victim.txt"), "victim");
}

// The digests match what the links lead to, so a removal that followed a link would find the
// content it looks for and delete it.
TEST_F(DroppedFilesTest, NothingBehindALinkIsRemoved) {
    LauncherDir launcher;
    launcher.root().WriteFile("outside/victim.txt", "victim");
    launcher.Write("inside/kept.txt", "kept");
    std::error_code error;
    // The three links share one error code, and each is tried only when the one before was made.
    // Where the system refuses to make them, the test is skipped instead of failing.
    fs::create_directory_symlink(launcher.root().path() / "outside", launcher.Path("linked"), error);
    if (!error) {
        fs::create_symlink(launcher.root().path() / "outside" / "victim.txt", launcher.Path("link.txt"),
                           error);
    }
    if (!error) {
        fs::create_symlink(launcher.Path("inside/kept.txt"), launcher.Path("inner-link.txt"), error);
    }
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    Run(launcher, {
                      Removal("victim", "linked/victim.txt"), Removal("victim", "link.txt"),
                      Removal("kept", "inner-link.txt"),  // even a link that stays inside
                  });

    EXPECT_EQ(launcher.root().ReadFile("outside/victim.txt"), "victim");
    // is_symlink looks at the link itself without following it, so these lines show that the links
    // survive too, not just their targets.
    EXPECT_TRUE(fs::is_symlink(launcher.Path("linked")));
    EXPECT_TRUE(fs::is_symlink(launcher.Path("link.txt")));
    EXPECT_TRUE(fs::is_symlink(launcher.Path("inner-link.txt")));
    EXPECT_EQ(launcher.Read("inside/kept.txt"), "kept");
}

// A removal must not reach a current file through a second name. With "same content" on a file
// system that ignores letter case, the removal's digest matches the current README.txt itself, so
// only seeing that both names lead to one file keeps it.
TEST_F(DroppedFilesTest, TheFileOfACurrentEntryStaysUnderAnyOtherName) {
    struct Case {
        std::string name;
        std::string newContent;  // README.txt in the new release; readme.txt held "text"
    };
    const Case cases[] = {{"same content", "text"}, {"new content", "new text"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherDir launcher;
        launcher.Write("readme.txt", "text");
        launcher.Write("one.dat", "shared");
        // One file under two names: the list holds one.dat as current and drops two.dat with a
        // digest that matches, and both names must remain.
        fs::create_hard_link(launcher.Path("one.dat"), launcher.Path("two.dat"));
        Run(launcher, {Entry(c.newContent, "README.txt"), Removal("text", "readme.txt"),
                       Entry("shared", "one.dat"), Removal("shared", "two.dat")});

        // Where letter case counts, readme.txt is another file and goes; where it does not, it is the
        // new release's README.txt, which stays.
        EXPECT_EQ(launcher.Read("README.txt"), c.newContent);
        EXPECT_EQ(launcher.Read("one.dat"), "shared");
        EXPECT_TRUE(launcher.Exists("two.dat"));
    }
}

}  // namespace
