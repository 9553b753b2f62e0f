// Delta updates: a changed file rebuilt from the launcher's old copy and the pieces it lacks, fetched
// by single ranges from the site the publisher wrote; and every way the delta cannot be used, each
// ending in the whole download and never in an unverified install.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/release_crypto.h"
#include "crypto/release_signing.h"
#include "launcher_dir.h"
#include "net/http_transfer.h"
#include "net/status_sink.h"
#include "platform/http_client.h"
#include "recording_window.h"
#include "site/delta_writer.h"
#include "site/payload_writer.h"
#include "site/site_builder.h"
#include "site/site_prune.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "platform/stdio_file.h"
#include "update/delta/block_scan.h"
#include "update/delta/block_sums.h"
#include "update/delta/delta_format.h"
#include "update/delta/delta_rebuild.h"
#include "update/manifest/manifest_reader.h"
#include "update/update_run.h"
#include "util/base64.h"
#include "util/md5_digest.h"
#include "util/text_file_buffer.h"

namespace fs = std::filesystem;

namespace {

using Route = LoopbackServer::Route;

constexpr size_t kFileSize = 1024 * 1024 + 777;  // not a whole number of blocks
const char kName[] = "app.pak";

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xff);
    }
    return bytes;
}

// One release after another, each a few edits of the one before: overwritten, inserted, deleted.
std::string NextRelease(std::string bytes, unsigned seed) {
    bytes.replace(100000 + seed * 1000, 300, RandomBytes(300, seed + 1));
    bytes.insert(400000 + seed * 7000, RandomBytes(5000, seed + 2));
    bytes.erase(700000 + seed * 3000, 9000);
    return bytes;
}

class QuietSink : public StatusSink {
  public:
    bool IsStatusLive() override { return true; }
    bool IsProgressLive() override { return true; }
    void ReportFile(const FileReport&) override {}
    void ReportTransfer(const TransferReport& report) override { last = report; }
    TransferReport last;
};

class DeltaTest : public TempDirTest {
  protected:
    DeltaTest() {
        server.ServeDirectory(dir.Path("site"));
        server.KeepConnections(true);
    }

    // The release holding `content` as app.pak, published with a delta into the site.
    void Publish(const std::string& content, bool zip = false) {
        fs::remove_all(dir.path() / "release");
        dir.WriteFile(std::string("release/") + kName, content);
        BuildOptions options;
        options.releaseDir = dir.Path("release");
        options.outDir = dir.Path("site");
        options.baseUrl = server.Url("");
        options.deltaMinSize = 64 * 1024;
        if (zip) {
            options.zipPatterns = {"*.pak"};
        }
        BuildSummary summary;
        std::vector<std::string> errors;
        ASSERT_TRUE(BuildSite(options, nullptr, summary, errors)) << errors.front();
        ASSERT_EQ(summary.deltas, 1u);
    }

    // The published entry, as the launcher reads its line.
    UpdateEntry PublishedEntry() const {
        CTextFileBuffer text;
        text.LoadText(dir.ReadFile("site/tv/main.asp"));
        ManifestList list(text);
        UpdateEntry entry;
        ListLine line;
        EXPECT_TRUE(list.Enter());
        while (list.Next(line)) {
            if (line.kind == ListLineKind::kEntry && ParseEntryLine(line.text, entry)) {
                break;
            }
        }
        return entry;
    }

    std::string SitePath(const UpdateEntry& entry, const std::string& suffix) const {
        return dir.Path("site/files/" + entry.expectedDigest + suffix);
    }

    // Rebuilds the published file from `old` into rebuilt.bin.
    bool Rebuild(const UpdateEntry& entry, const std::string& old) {
        dir.WriteFile("old.bin", old);
        CHttpTransfer transfer(CreateHttpClient());
        CMd5Digest md5;
        TransferMaker connections;
        if (parallel) {
            connections = [] { return std::make_unique<CHttpTransfer>(CreateHttpClient()); };
        }
        DeltaRebuild delta(transfer, md5, sink, connections);
        std::string digest;
        const bool rebuilt = delta.Rebuild(entry, dir.Path("old.bin"), dir.Path("rebuilt.bin"), digest);
        cost = delta.LastCost();
        // The digest the run checks the rebuilt file by is the one of the file as it stands.
        if (rebuilt) {
            EXPECT_EQ(digest, Md5Text(dir.ReadFile("rebuilt.bin")));
        } else {
            EXPECT_EQ(digest, "");
        }
        return rebuilt;
    }

    // The requests for the file's plain bytes, and for its payload as a whole download asks for it.
    size_t RangeRequestsFor(const UpdateEntry& entry) const {
        size_t count = 0;
        for (const LoopbackServer::Request& request : server.Requests()) {
            count += request.path == "/files/" + entry.expectedDigest && request.HasHeader("Range") ? 1 : 0;
        }
        return count;
    }
    size_t WholeRequestsFor(const std::string& url) const {
        size_t count = 0;
        for (const LoopbackServer::Request& request : server.Requests()) {
            count += server.Url(request.path) == url && !request.HasHeader("Range") ? 1 : 0;
        }
        return count;
    }

    LoopbackServer server;
    QuietSink sink;
    DeltaCost cost;
    bool parallel = false;  // the ranges several at once, as the run fetches them
};

TEST_F(DeltaTest, RebuildsTheExactFileFetchingLittleMoreThanTheChange) {
    const std::string v1 = RandomBytes(kFileSize, 1);
    const std::string v2 = NextRelease(v1, 2);
    const std::string v3 = NextRelease(v2, 3);
    const std::string v4 = NextRelease(v3, 4);
    std::string moved = v4.substr(kFileSize / 2) + v4.substr(0, kFileSize / 2);
    Publish(v4);
    const UpdateEntry entry = PublishedEntry();
    ASSERT_FALSE(entry.deltaDigest.empty());
    struct Case {
        const char* name;
        std::string old;
        uint64_t mostFetched;  // of the file's bytes
    };
    const Case cases[] = {
        {"the previous release", v3, 40 * 1024},
        {"three releases back", v1, 100 * 1024},
        {"its halves swapped", moved, 8 * 1024},
        {"cut short at 90 %", v4.substr(0, kFileSize * 9 / 10), kFileSize / 10 + 8 * 1024},
    };
    for (const Case& c : cases) {
        for (bool inParallel : {false, true}) {
            parallel = inParallel;
            fs::remove(dir.path() / "rebuilt.bin");
            ASSERT_TRUE(Rebuild(entry, c.old)) << c.name;
            EXPECT_TRUE(dir.ReadFile("rebuilt.bin") == v4) << c.name;
            EXPECT_LE(cost.pieceBytes, c.mostFetched) << c.name;
            EXPECT_EQ(cost.pieceBytes + cost.heldBytes, v4.size()) << c.name;
            // The bar ends full: the bytes fetched against the bytes to fetch.
            EXPECT_EQ(sink.last.received, static_cast<int32_t>(cost.pieceBytes)) << c.name;
            EXPECT_EQ(sink.last.expected, static_cast<int32_t>(cost.pieceBytes)) << c.name;
        }
    }
}

// An old copy that holds too little of the new file is not worth the delta's requests.
TEST_F(DeltaTest, AnOldCopyWithTooLittleOfTheFileIsLeftToTheWholeDownload) {
    const std::string v2 = RandomBytes(kFileSize, 2);
    Publish(v2);
    const UpdateEntry entry = PublishedEntry();
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"another file entirely", RandomBytes(kFileSize, 99)},
        {"its first third", v2.substr(0, kFileSize / 3)},
    };
    for (const auto& [name, old] : cases) {
        EXPECT_FALSE(Rebuild(entry, old)) << name;
        EXPECT_EQ(RangeRequestsFor(entry), 0u) << name;
    }
}

// Whatever the site serves in the delta's place, nothing but the published file comes out as rebuilt.
TEST_F(DeltaTest, ADescriptionThatLiesNeverGivesAnyOtherFile) {
    const std::string v1 = RandomBytes(kFileSize, 1);
    const std::string v2 = NextRelease(v1, 2);
    Publish(v2);
    const UpdateEntry published = PublishedEntry();
    const std::string headPath = SitePath(published, kDeltaHeadSuffix);
    const std::string groupsPath = SitePath(published, kDeltaGroupsSuffix);
    const std::string head = dir.ReadFile(fs::relative(headPath, dir.path()).string());
    const std::string groups = dir.ReadFile(fs::relative(groupsPath, dir.path()).string());
    DeltaHead parsed;
    ASSERT_TRUE(ParseDeltaHead(head, parsed));

    DeltaHead swapped = parsed;  // blocks that hash right but belong elsewhere
    std::swap(swapped.blocks[1], swapped.blocks[2]);
    DeltaHead shifted = parsed;  // the sums of a block the old file holds, in another block's place
    shifted.blocks[3].sums = parsed.blocks[1].sums;
    DeltaHead longer = parsed;  // a size that is not the entry's
    longer.fileSize += 1;
    std::string flipped = head;
    flipped[kDeltaHeadFixedSize + 5] ^= 1;
    std::string groupsFlipped = groups;
    groupsFlipped[5] ^= 1;  // the first block's group, which the edited old copy lacks

    struct Case {
        const char* name;
        std::string headBytes;
        bool vouched;  // the entry gives this head's SHA-256, as a manifest written with the lie would
        std::string groupsBytes;
        bool refused;  // before any piece is fetched; else the rebuilt file fails the entry's MD5
    };
    const Case cases[] = {
        {"a head altered after the manifest", flipped, false, groups, true},
        {"swapped blocks", FormatDeltaHead(swapped), true, groups, false},
        {"sums of another block", FormatDeltaHead(shifted), true, groups, false},
        {"another size", FormatDeltaHead(longer), true, groups, true},
        {"altered fine sums", head, false, groupsFlipped, true},
    };
    for (const Case& c : cases) {
        std::ofstream(headPath, std::ios::binary) << c.headBytes;
        std::ofstream(groupsPath, std::ios::binary) << c.groupsBytes;
        UpdateEntry entry = published;
        if (c.vouched) {
            entry.deltaDigest =
                EncodeBase64(CreateReleaseCrypto()->Sha256(c.headBytes.data(), c.headBytes.size()));
        }
        fs::remove(dir.path() / "rebuilt.bin");
        const bool rebuilt = Rebuild(entry, v1);
        EXPECT_EQ(rebuilt, !c.refused) << c.name;
        EXPECT_TRUE(!rebuilt || Md5Text(dir.ReadFile("rebuilt.bin")) != entry.expectedDigest) << c.name;
    }
    // The same old copy with the published description: the lies alone made the difference.
    std::ofstream(headPath, std::ios::binary) << head;
    std::ofstream(groupsPath, std::ios::binary) << groups;
    EXPECT_TRUE(Rebuild(published, v1));
    EXPECT_TRUE(dir.ReadFile("rebuilt.bin") == v2);
}

// A block is found only where its bytes stand wholly inside a region looked in.
TEST_F(DeltaTest, TheScanLooksOnlyInsideItsRegions) {
    constexpr uint32_t kBlock = 64;
    const std::string old = RandomBytes(1000, 7);
    dir.WriteFile("scanned.bin", old);
    const StdioFile file = OpenStdioFile(dir.Path("scanned.bin"), "rb");
    ASSERT_TRUE(file);
    CMd5Digest md5;
    std::vector<BlockSumPair> blocks;
    for (size_t at : {size_t{10}, old.size() - kBlock}) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(old.data() + at);
        blocks.push_back({WeakSum(bytes, kBlock), StrongSum(md5, bytes, kBlock)});
    }
    const int64_t kLast = static_cast<int64_t>(old.size() - kBlock);
    struct Case {
        const char* name;
        std::vector<ByteRange> regions;
        int64_t first;
        int64_t last;
    };
    const Case cases[] = {
        {"the whole file", {kWholeFile}, 10, kLast},
        {"exactly the blocks", {{10, kBlock}, {old.size() - kBlock, kBlock}}, 10, kLast},
        {"one byte short of each", {{0, 10 + kBlock - 1}, {old.size() - kBlock + 1, kWholeFile.length}}, kNotHeld,
         kNotHeld},
        {"a second region past a short one", {{0, 5}, {8, 100}}, 10, kNotHeld},
        {"none", {}, kNotHeld, kNotHeld},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> offsets;
        ASSERT_TRUE(FindHeldBlocks(file.get(), c.regions, kBlock, blocks, md5, offsets)) << c.name;
        EXPECT_EQ(offsets, (std::vector<int64_t>{c.first, c.last})) << c.name;
    }
}

// Blocks on either side of the stretches' borders, and past the size the scan was told, are all found.
TEST_F(DeltaTest, TheScanAtOnceFindsBlocksAcrossItsStretches) {
    constexpr uint32_t kBlock = 64;
    const std::string old = RandomBytes(1000, 8);
    dir.WriteFile("scanned.bin", old);
    CMd5Digest md5;
    // With 1000 bytes: one across the first border, one at the last start of the second stretch, one at
    // the first of the fourth, one at the end.
    const std::vector<int64_t> at = {0, 250 - kBlock / 2, 499, 750, 1000 - kBlock};
    std::vector<BlockSumPair> blocks;
    for (int64_t offset : at) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(old.data() + offset);
        blocks.push_back({WeakSum(bytes, kBlock), StrongSum(md5, bytes, kBlock)});
    }
    for (uint64_t sizeHint : {uint64_t{1000}, uint64_t{400}, uint64_t{5000}}) {
        std::vector<int64_t> offsets;
        ASSERT_TRUE(
            FindHeldBlocksAtOnce(dir.Path("scanned.bin"), sizeHint, kBlock, blocks, md5, offsets))
            << sizeHint;
        EXPECT_EQ(offsets, at) << sizeHint;
    }
    std::vector<int64_t> offsets;
    EXPECT_FALSE(FindHeldBlocksAtOnce(dir.Path("missing.bin"), 1000, kBlock, blocks, md5, offsets));
}

TEST_F(DeltaTest, AServerThatSendsTheWholeBodyForARangeIsNoDeltaServer) {
    const std::string v1 = RandomBytes(kFileSize, 1);
    const std::string v2 = NextRelease(v1, 2);
    Publish(v2);
    const UpdateEntry entry = PublishedEntry();
    Route whole;
    whole.body_file = SitePath(entry, "");
    whole.ignore_ranges = true;
    server.SetRoute("/files/" + entry.expectedDigest, whole);
    EXPECT_FALSE(Rebuild(entry, v1));
}

// The field must not take a line past what the launcher reads: such a file goes without a delta.
TEST_F(DeltaTest, AFileWhoseLineCannotHoldTheFieldIsPublishedWithoutADelta) {
    const std::string longName = std::string(126, 'n') + ".pak";
    dir.WriteFile("release/" + longName, RandomBytes(kFileSize, 1));
    dir.WriteFile(std::string("release/") + kName, RandomBytes(kFileSize, 2));
    BuildOptions options;
    options.releaseDir = dir.Path("release");
    options.outDir = dir.Path("site");
    options.baseUrl = server.Url("");
    options.deltaMinSize = kFileSize;
    BuildSummary summary;
    std::vector<std::string> errors;
    ASSERT_TRUE(BuildSite(options, nullptr, summary, errors)) << errors.front();
    EXPECT_EQ(summary.deltas, 1u);
    size_t told = 0;
    for (const std::string& warning : summary.warnings) {
        told += warning.find(longName + ": published without a delta") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(told, 1u);
    const std::string manifest = dir.ReadFile("site/tv/main.asp");
    auto lineOf = [&](const std::string& name) {
        const size_t at = manifest.find(" " + name + " ");
        const size_t start = manifest.rfind('\n', at) + 1;
        return manifest.substr(start, manifest.find('\r', at) - start);
    };
    EXPECT_LE(lineOf(longName).size(), kManifestLineCapacity - 1);
    EXPECT_EQ(lineOf(longName).find(" delta="), std::string::npos);
    EXPECT_NE(lineOf(kName).find(" delta="), std::string::npos);
}

// A delta's files go with the release that last used them, its zip payload's plain copy included.
TEST_F(DeltaTest, PruneRemovesTheDeltaOfAReleaseNoLongerKept) {
    Publish(RandomBytes(kFileSize, 1), true);
    const UpdateEntry first = PublishedEntry();
    Publish(RandomBytes(kFileSize, 2), true);
    const UpdateEntry second = PublishedEntry();
    PruneOptions options;
    options.outDir = dir.Path("site");
    options.keep = 1;
    PruneReport report;
    std::vector<std::string> errors;
    ASSERT_TRUE(PruneSite(options, report, errors));
    EXPECT_EQ(report.unknown, 0u);
    for (const char* suffix : {"", ".zip", kDeltaHeadSuffix, kDeltaGroupsSuffix}) {
        EXPECT_FALSE(fs::exists(SitePath(first, suffix))) << suffix;
        EXPECT_TRUE(fs::exists(SitePath(second, suffix))) << suffix;
    }
}

class DeltaRunTest : public DeltaTest {
  protected:
    void Update(const LauncherDir& launcher, const UpdateRunSettings& settings = QuickRunSettings()) {
        RunUpdateIn(launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), window, settings);
    }
    RecordingWindow window;
};

// The run's own path: the previous release on disk, plain and zip payloads alike, rebuilt from ranges
// of the plain copy without the payload ever being fetched.
TEST_F(DeltaRunTest, TheRunRebuildsFromTheOldCopyForPlainAndZipPayloads) {
    for (const auto& [zip, inFlight] : {std::pair{false, 1}, std::pair{true, 1}, std::pair{false, 3}}) {
        SCOPED_TRACE(std::to_string(inFlight) + " in flight");
        const std::string v1 = RandomBytes(kFileSize, zip ? 11 : 12);
        const std::string v2 = NextRelease(v1, 5);
        LauncherDir launcher;
        launcher.Write(kName, v1);
        Publish(v2, zip);
        const UpdateEntry entry = PublishedEntry();
        UpdateRunSettings settings = QuickRunSettings();
        settings.parallelDownloads = inFlight;
        window.events.clear();
        Update(launcher, settings);
        EXPECT_TRUE(launcher.Read(kName) == v2) << zip;
        EXPECT_GT(RangeRequestsFor(entry), 0u) << zip;
        EXPECT_EQ(WholeRequestsFor(entry.url), 0u) << zip;
        EXPECT_TRUE(launcher.Leftovers().empty()) << zip;
        // The window's bar ends full on the bytes the delta fetched, a small part of the file.
        const std::vector<std::string> bars = window.EventsOf("bytes ");
        ASSERT_FALSE(bars.empty()) << zip;
        const size_t slash = bars.back().find('/');
        EXPECT_EQ(bars.back().substr(0, slash), bars.back().substr(slash + 1)) << zip;
        EXPECT_LT(std::stoul(bars.back().substr(slash + 1)), kFileSize / 10) << zip;
    }
}

// Each way the delta cannot be used ends with the verified file in place, downloaded whole.
TEST_F(DeltaRunTest, EveryFallBackInstallsTheWholeDownload) {
    const std::string v1 = RandomBytes(kFileSize, 1);
    const std::string v2 = NextRelease(v1, 2);
    struct Case {
        const char* name;
        std::string old;
        bool zip;           // the whole download then fetches the archive, not the plain copy
        bool ignoreRanges;  // the plain copy's server
        long dropAfter;
        bool lyingHead;  // the manifest vouches for a head whose blocks are swapped
    };
    const Case cases[] = {
        {"no range support", v1, false, true, -1, false},
        {"cut midway", v1, true, false, 1000, false},
        {"an empty old file", "", false, false, -1, false},
        {"a head that lies", v1, false, false, -1, true},
    };
    for (const Case& c : cases) {
        Publish(v2, c.zip);
        const UpdateEntry entry = PublishedEntry();
        Route data;
        data.body_file = SitePath(entry, "");
        data.ignore_ranges = c.ignoreRanges;
        data.drop_after = c.dropAfter;
        server.SetRoute("/files/" + entry.expectedDigest, data);
        if (c.lyingHead) {
            DeltaHead head;
            ASSERT_TRUE(
                ParseDeltaHead(dir.ReadFile("site/files/" + entry.expectedDigest + kDeltaHeadSuffix), head));
            std::swap(head.blocks[1], head.blocks[2]);
            const std::string lie = FormatDeltaHead(head);
            server.SetRoute("/files/" + entry.expectedDigest + kDeltaHeadSuffix, Route::Body(lie));
            std::string manifest = dir.ReadFile("site/tv/main.asp");
            const size_t at = manifest.find(entry.deltaDigest);
            ASSERT_NE(at, std::string::npos);
            manifest.replace(at, entry.deltaDigest.size(),
                             EncodeBase64(CreateReleaseCrypto()->Sha256(lie.data(), lie.size())));
            server.SetRoute("/tv/main.asp", Route::Body(manifest));
        }
        LauncherDir launcher;
        launcher.Write(kName, c.old);
        const size_t before = WholeRequestsFor(entry.url);
        Update(launcher);
        EXPECT_TRUE(launcher.Read(kName) == v2) << c.name;
        EXPECT_EQ(WholeRequestsFor(entry.url), before + 1) << c.name;
        EXPECT_TRUE(launcher.Leftovers().empty()) << c.name;
        if (c.lyingHead) {
            EXPECT_GT(RangeRequestsFor(entry), 0u);  // the lie was used, and its file refused
        }
    }
}

// In a signed release the delta's head is taken only with the SHA-256 the signed entry gives.
TEST_F(DeltaRunTest, ASignedReleaseRefusesAnAlteredDescription) {
    const std::string v1 = RandomBytes(kFileSize, 1);
    const std::string v2 = NextRelease(v1, 2);
    Publish(v2);
    const UpdateEntry entry = PublishedEntry();
    Ed25519KeyPair key;
    ASSERT_TRUE(GenerateEd25519KeyPair(key));
    const std::unique_ptr<ReleaseCrypto> crypto = CreateReleaseCrypto();
    std::string sha256;
    ASSERT_TRUE(crypto->DigestFileSha256(SitePath(entry, ""), sha256));
    const std::string body = "<p>news</p>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + SerialLine(1) + "\r\n" +
                             entry.expectedDigest + " " + kName + " " + entry.url + " sha256=" + sha256 +
                             " size=" + std::to_string(v2.size()) + " delta=" + entry.deltaDigest +
                             "\r\n[FILE_LIST_END]\r\n";
    std::string signature;
    ASSERT_TRUE(SignEd25519(key, crypto->Sha256(body.data(), body.size()), signature));
    server.SetRoute("/tv/main.asp", Route::Body(body + SignatureLine(signature) + "\r\n"));
    UpdateRunSettings settings = QuickRunSettings();
    settings.publicKeys = {EncodeBase64(key.publicKey)};

    std::string head = dir.ReadFile("site/files/" + entry.expectedDigest + kDeltaHeadSuffix);
    head[head.size() - 1] ^= 1;
    Route altered = Route::Body(head);
    server.SetRoute("/files/" + entry.expectedDigest + kDeltaHeadSuffix, altered);
    LauncherDir launcher;
    launcher.Write(kName, v1);
    Update(launcher, settings);
    EXPECT_TRUE(launcher.Read(kName) == v2);
    EXPECT_EQ(RangeRequestsFor(entry), 0u);
    EXPECT_EQ(WholeRequestsFor(entry.url), 1u);

    // The head as published: the same signed release takes the delta.
    server.RemoveRoute("/files/" + entry.expectedDigest + kDeltaHeadSuffix);
    LauncherDir second;
    second.Write(kName, v1);
    Update(second, settings);
    EXPECT_TRUE(second.Read(kName) == v2);
    EXPECT_GT(RangeRequestsFor(entry), 0u);
    EXPECT_EQ(WholeRequestsFor(entry.url), 1u);
}

}  // namespace
