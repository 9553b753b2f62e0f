// The launcher's own names under data/, and an entry's path, with something else in their place, as a
// hand or another program may leave it: a link to a file or to a directory outside the launcher's
// directory, a second (hard) link of a file outside, a FIFO, a device, a link to a device. Each run is a
// process of its own, watched with a bounded wait, that updates and then starts the main program as
// the launcher's worker does: the program must start, nothing outside may change, and the entry must
// be installed (unless data/ itself is not a directory, which stops the update).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "crypto/release_crypto.h"
#include "crypto/release_signing.h"
#include "hostile_run_fixture.h"
#include "lorvane_config.h"
#include "support/temp_dir.h"
#include "update/manifest/manifest_reader.h"
#include "update/run_sequence.h"
#include "update/update_run.h"
#include "util/base64.h"

namespace fs = std::filesystem;

namespace {

using Route = LoopbackServer::Route;

// Far beyond a run here (well under a second), short enough for a test to fail by.
constexpr std::chrono::seconds kStartBound(20);
const char kOld[] = "old application file\n";

struct OwnName {
    const char* label;
    const char* relative;  // empty: the part file that a cut download of the entry left
    bool keyed = false;    // a launcher with a key, which reads the kept manifest before it saves one
};

const OwnName kNames[] = {
    {"DataDirectory", "data"},
    {"PartialDirectory", "data/partial"},
    {"Part", ""},
    {"PartialIndex", "data/partial/index"},
    {"NextPartialIndex", "data/partial/index.new"},
    {"Journal", "data/install.journal"},
    {"RunLog", "data/last-run.log"},
    {"VerifiedFiles", "data/verified.files"},
    {"KeptManifest", "data/main.htm"},
    {"KeptManifestOfAKeyedLauncher", "data/main.htm", true},
    {"Lock", "data/update.lock"},
    {"Download", "data/data_tmp.dat"},
    {"Entry", "app.bin"},
};

enum class Planted { kLinkToFile, kLinkToDirectory, kHardLink, kFifo, kDevice, kLinkToDevice };

const char* LabelOf(Planted planted) {
    switch (planted) {
        case Planted::kLinkToFile:
            return "LinkToAFileOutside";
        case Planted::kLinkToDirectory:
            return "LinkToADirectoryOutside";
        case Planted::kHardLink:
            return "HardLinkOfAFileOutside";
        case Planted::kFifo:
            return "Fifo";
        case Planted::kDevice:
            return "Device";
        case Planted::kLinkToDevice:
            return "LinkToADevice";
    }
    return "";
}

// Failures name the case, not the bytes of its values.
void PrintTo(const OwnName& name, std::ostream* out) {
    *out << name.label;
}
void PrintTo(Planted planted, std::ostream* out) {
    *out << LabelOf(planted);
}

// Bytes that no cut turns into something else by chance.
std::string Payload(size_t size) {
    std::string bytes(size, '\0');
    unsigned value = 7;
    for (char& byte : bytes) {
        value = value * 1103515245u + 12345u;
        byte = static_cast<char>(value >> 16);
    }
    return bytes;
}

fs::file_type KindAt(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type();
}

class OwnFilesTest : public HostileRunFixture,
                     public ::testing::WithParamInterface<std::tuple<OwnName, Planted>> {
  protected:
    OwnFilesTest() : m_payload(Payload(200000)) {
        launcher.root().WriteFile("outside/victim.txt", "victim\n");
        launcher.root().WriteFile("outside/folder/a.txt", "a\n");
        launcher.root().WriteFile("outside/folder/b.part", "b\n");
        launcher.root().WriteFile("outside/folder/index", "lorvane-partial 1\n");
        launcher.Write("app.bin", kOld);
        // The stand-in main program records its start inside the launcher's directory, so that the
        // tree outside stays the run's alone to change.
        launcher.Write(LORVANE_MAIN_PROGRAM,
                       "#!/bin/sh\necho started >> '" + launcher.Path("started.log") + "'\n");
        chmod(launcher.Path(LORVANE_MAIN_PROGRAM).c_str(), 0755);
        settings.runLog = true;
        settings.quickCheck = true;
        if (std::get<0>(GetParam()).keyed) {
            EXPECT_TRUE(GenerateEd25519KeyPair(m_key));
            settings.publicKeys = {EncodeBase64(m_key.publicKey)};
        }
    }

    // Serves the entry's payload, whole or cut after `cut` bytes, with a validator that lets a later
    // run continue it; the manifest lists that one entry.
    void ServeEntry(long cut = -1) {
        Route route = Route::Body(m_payload);
        route.headers.emplace_back("ETag", "\"v1\"");
        route.drop_after = cut;
        Serve("/payload", route);
        const std::string entry = EntryFor(m_payload, "app.bin", "/payload");
        if (settings.publicKeys.empty()) {
            server.SetRoute("/tv/main.asp", Route::Body(ManifestOf({entry})));
            return;
        }
        const std::string body = ManifestOf({SerialLine(1), entry + " sha256=" + Sha256Text(m_payload)});
        std::string signature;
        EXPECT_TRUE(SignEd25519(m_key, CreateReleaseCrypto()->Sha256(body.data(), body.size()), signature));
        server.SetRoute("/tv/main.asp", Route::Body(body + SignatureLine(signature) + "\r\n"));
    }

    // The part that a cut download left in data/partial, relative to the launcher's directory.
    std::string KeptPart() {
        ServeEntry(1000);
        RunServed();
        for (const std::string& file : launcher.FilesUnder("data/partial")) {
            if (file.size() > 5 && file.compare(file.size() - 5, 5, ".part") == 0) {
                return file;
            }
        }
        return std::string();
    }

    // Puts `planted` at `relative`, in place of whatever stood there. False when this system cannot
    // make it (a device node needs the right to make one, and a file system that opens it).
    bool Plant(const std::string& relative, Planted planted) const {
        const std::string path = launcher.Path(relative);
        fs::remove_all(path);
        fs::create_directories(fs::path(path).parent_path());
        switch (planted) {
            case Planted::kLinkToFile:
                return symlink(launcher.root().Path("outside/victim.txt").c_str(), path.c_str()) == 0;
            case Planted::kLinkToDirectory:
                return symlink(launcher.root().Path("outside/folder").c_str(), path.c_str()) == 0;
            case Planted::kHardLink:
                return link(launcher.root().Path("outside/victim.txt").c_str(), path.c_str()) == 0;
            case Planted::kFifo:
                return mkfifo(path.c_str(), 0666) == 0;
            case Planted::kDevice: {
                // The system's zero device: endless bytes to whoever reads it.
                if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
                    return false;
                }
                const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    close(fd);
                }
                return fd >= 0;
            }
            case Planted::kLinkToDevice:
                return symlink("/dev/zero", path.c_str()) == 0;
        }
        return false;
    }

    // Updates and starts the main program in a child process, as the worker does, and waits for the
    // program's start up to kStartBound. The child goes then, whatever it was doing.
    bool UpdateAndStartWithinTheBound() {
        const std::string url = server.Url("/tv/main.asp?flag=u&Ver=201");
        const pid_t pid = fork();
        if (pid == 0) {
#ifndef __SANITIZE_ADDRESS__
            // A run that reads a device without end fails for memory here rather than taking the
            // machine's (the sanitizer reserves its own address space and cannot run under the limit).
            const rlimit memory{rlim_t(2) << 30, rlim_t(2) << 30};
            setrlimit(RLIMIT_AS, &memory);
#endif
            try {
                RunUpdateIn(launcher.base(), url, window, settings);
            } catch (...) {
                // The worker starts the program whatever stopped the update.
            }
            RunSequenceSettings sequence;
            sequence.mainProgram = LORVANE_MAIN_PROGRAM;
            LaunchMainProgramIn(window, launcher.base(), sequence);
            _exit(0);
        }
        EXPECT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + kStartBound;
        bool started = false;
        while (!started && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            started = launcher.Exists("started.log");
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        return started;
    }

    const std::string m_payload;
    Ed25519KeyPair m_key;
};

TEST_P(OwnFilesTest, NothingOutsideChangesNothingHangsAndTheProgramStarts) {
    const OwnName name = std::get<0>(GetParam());
    const Planted planted = std::get<1>(GetParam());
    std::string relative = name.relative;
    if (relative.empty()) {
        relative = KeptPart();
        ASSERT_FALSE(relative.empty()) << "the cut download kept no part";
    }
    if (!Plant(relative, planted)) {
        GTEST_SKIP() << "cannot make a " << LabelOf(planted) << " here (a device node needs root and a "
                     << "file system that opens it)";
    }
    ServeEntry();
    const auto before = Outside();

    EXPECT_TRUE(UpdateAndStartWithinTheBound())
        << "the main program did not start within " << kStartBound.count() << " s";

    EXPECT_EQ(Outside(), before);
    const bool dataStopsTheUpdate = relative == "data";
    ASSERT_EQ(KindAt(launcher.Path("app.bin")), fs::file_type::regular);
    EXPECT_TRUE(launcher.Read("app.bin") == (dataStopsTheUpdate ? std::string(kOld) : m_payload));
    if (dataStopsTheUpdate) {
        return;  // left as it stands, and nothing updated: everything written there would go elsewhere
    }
    // What stood at the name was removed as it was (or replaced by the launcher's own file), never
    // followed.
    const fs::file_type left = KindAt(launcher.Path(relative));
    EXPECT_TRUE(left == fs::file_type::not_found || left == fs::file_type::regular ||
                left == fs::file_type::directory)
        << relative;
    ASSERT_EQ(KindAt(launcher.Path("data/last-run.log")), fs::file_type::regular);
    EXPECT_EQ(launcher.Read("data/last-run.log").rfind("lorvane run log 1\n", 0), 0u);
    ASSERT_EQ(KindAt(launcher.Path("data/verified.files")), fs::file_type::regular);
    EXPECT_EQ(launcher.Read("data/verified.files").rfind("lorvane verified files 1\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, OwnFilesTest,
                         ::testing::Combine(::testing::ValuesIn(kNames),
                                            ::testing::Values(Planted::kLinkToFile, Planted::kLinkToDirectory,
                                                              Planted::kHardLink, Planted::kFifo,
                                                              Planted::kDevice, Planted::kLinkToDevice)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).label) + "_" +
                                    LabelOf(std::get<1>(info.param));
                         });

}  // namespace
