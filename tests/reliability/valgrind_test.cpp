// The shipped executable's whole run (manifest, a plain and a zip download, the install and the launch)
// under valgrind: no memory error and no block definitely lost.
#include <string>

#include <gtest/gtest.h>

#include "launcher_process.h"
#include "lorvane_config.h"
#include "support/loopback_server.h"

namespace {

TEST(Valgrind, TheLauncherRunsCleanAndLosesNoMemory) {
#ifndef LORVANE_VALGRIND
    GTEST_SKIP() << "valgrind runs on the plain build only: it is not installed here, or this build is "
                    "instrumented by a sanitizer";
#else
    if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
        GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME
                     << ", which the proxy cannot answer";
    }
    LauncherDir launcher;
    LauncherProcess process(launcher, LORVANE_EXECUTABLE);
    LoopbackServer server;
    const std::string plain(100000, 'p');
    const std::string packed = "packed file\n";
    server.SetRoute("/files/plain", LoopbackServer::Route::Body(plain));
    server.SetRoute("/files/packed.zip", LoopbackServer::Route::Body(ZipArchive({{"packed.txt", packed}})));
    server.SetRoute("/tv/main.asp",
                    LoopbackServer::Route::Body("x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + Md5Text(plain) +
                                                " plain.bin " + server.Url("/files/plain") + "\r\n" +
                                                Md5Text(packed) + " sub/packed.txt " +
                                                server.Url("/files/packed.zip") + "\r\n[FILE_LIST_END]\r\n"));
    LauncherRunOptions options;
    options.proxy = server.ProxyUrl();
    // The launcher's own child only exists to start the main program; it is not what is checked.
    options.wrapper = {LORVANE_VALGRIND,     "--quiet",
                       "--leak-check=full",  "--errors-for-leak-kinds=definite",
                       "--error-exitcode=1", "--child-silent-after-fork=yes"};

    LauncherOutcome outcome = process.Run(options);

    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(process.AwaitStarts(1));
    EXPECT_EQ(Md5Text(launcher.Read("plain.bin")), Md5Text(plain));
    EXPECT_EQ(launcher.Read("sub/packed.txt"), packed);
#endif
}

}  // namespace
