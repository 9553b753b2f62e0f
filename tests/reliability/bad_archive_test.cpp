// Zip payloads that are damaged or hostile. Each is refused: the target stays as it was, the
// downloaded archive and anything unpacked from it are removed, and nothing outside the launcher's
// directory changes.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_fixture.h"
#include "support/hostile_paths.h"
#include "zip/zip_fixture.h"

namespace {

const char kOld[] = "old application file\n";

class BadArchiveTest : public RunFixture {
  protected:
    BadArchiveTest() : fresh(MixedContent(50000)) {}

    std::map<std::string, std::string> Outside() const {
        std::map<std::string, std::string> tree = TreeOf(launcher.root().path().string());
        for (auto it = tree.begin(); it != tree.end();) {
            it = it->first.rfind("launcher", 0) == 0 ? tree.erase(it) : std::next(it);
        }
        return tree;
    }

    // Offers `archive` for app.bin, whose expected file is `fresh`, and runs the update.
    void Offer(const std::string& archive) {
        launcher.Write("app.bin", kOld);
        const std::string path = "/payload/" + std::to_string(m_count++) + ".zip";
        Serve(path, archive);
        RunWith(ManifestOf({EntryFor(fresh, "app.bin", path)}));
        ASSERT_EQ(Requested(path), 1);
    }

    static std::string ArchiveOf(const ZipFixtureEntry& entry) {
        ZipFixture fixture;
        fixture.entries.push_back(entry);
        return fixture.Build();
    }

    const std::string fresh;

  private:
    int m_count = 0;
};

TEST_F(BadArchiveTest, AWellFormedArchiveInstalls) {
    Offer(ArchiveOf(MakeEntry("app.bin", fresh)));
    EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(fresh));
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

TEST_F(BadArchiveTest, DamagedArchivesAreRefused) {
    const std::string whole = ArchiveOf(MakeEntry("app.bin", fresh));
    const ZipFixtureEntry good = MakeEntry("app.bin", fresh);
    std::map<std::string, std::string> cases;
    for (size_t cut : {size_t{0}, size_t{4}, size_t{30}, size_t{1000}, whole.size() / 2, whole.size() - 60,
                       whole.size() - 22, whole.size() - 1}) {
        cases["truncated to " + std::to_string(cut)] = whole.substr(0, cut);
    }
    {
        ZipFixtureEntry flipped = good;
        for (size_t i = 100; i < flipped.data.size(); i += 997) {
            flipped.data[i] = static_cast<char>(flipped.data[i] ^ 0x5A);
        }
        cases["corrupt deflate data"] = ArchiveOf(flipped);
    }
    {
        ZipFixtureEntry invalid = good;
        invalid.data = std::string("\xff\xff\xff\xff", 4) + invalid.data;  // a reserved block type
        SetSizes(invalid, invalid.crc, static_cast<uint32_t>(invalid.data.size()), invalid.uncompressedSize);
        cases["invalid deflate block"] = ArchiveOf(invalid);
    }
    {
        // Damaged data under a CRC that matches the damage: the archive is consistent, the digest is not.
        ZipFixtureEntry consistent = MakeEntry("app.bin", "x" + fresh.substr(1));
        cases["damaged data with a matching CRC"] = ArchiveOf(consistent);
    }
    {
        ZipFixtureEntry stored = MakeEntry("app.bin", fresh, 0);
        stored.data.resize(stored.data.size() / 2);
        cases["stored data cut short"] = ArchiveOf(stored);
    }
    cases["not an archive"] = fresh;
    {
        ZipFixture twoDisks;
        twoDisks.entries.push_back(good);
        twoDisks.thisDisk = 1;
        cases["multi-disk"] = twoDisks.Build();
    }
    cases["unsupported method"] = ArchiveOf(MakeEntry("app.bin", fresh, 12));

    const auto before = Outside();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Offer(c.second);
        EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(kOld));
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
    EXPECT_EQ(Outside(), before);
}

TEST_F(BadArchiveTest, TheDigestDecidesNotTheArchivesOwnCrc) {
    // A wrong CRC over intact data: the unpacked file is the expected one and is installed; the same
    // CRC over damaged data is not.
    ZipFixtureEntry intact = MakeEntry("app.bin", fresh);
    SetSizes(intact, intact.crc ^ 1, intact.compressedSize, intact.uncompressedSize);
    Offer(ArchiveOf(intact));
    EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(fresh));
    EXPECT_EQ(Leftovers(), std::vector<std::string>());

    ZipFixtureEntry damaged = MakeEntry("app.bin", fresh, 0);
    damaged.data[100] = static_cast<char>(damaged.data[100] ^ 1);
    Offer(ArchiveOf(damaged));
    EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(kOld));
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

TEST_F(BadArchiveTest, DataThatInflatesFarBeyondItsRecordedSizeIsRefused) {
    // 64 MiB of zeros in about 64 KiB, recorded as the expected file's size and CRC.
    const std::string bomb = RawDeflate(std::string(64u << 20, '\0'));
    ZipFixtureEntry entry = MakeEntry("app.bin", fresh);
    entry.data = bomb;
    SetSizes(entry, Crc32(fresh), static_cast<uint32_t>(bomb.size()), static_cast<uint32_t>(fresh.size()));
    ZipFixtureEntry huge = entry;
    SetSizes(huge, Crc32(fresh), static_cast<uint32_t>(bomb.size()), 0xFFFFFFF0u);

    for (const ZipFixtureEntry& e : {entry, huge}) {
        SCOPED_TRACE(std::to_string(e.uncompressedSize) + " bytes recorded");
        Offer(ArchiveOf(e));
        EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(kOld));
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

TEST_F(BadArchiveTest, EntriesNamedToEscapeOrToOverwriteAreRefused) {
    launcher.root().WriteFile("victim.txt", "victim\n");
    launcher.Write("data/keep.txt", "kept\n");
    std::vector<std::string> names = HostilePaths(launcher.root().path().string(), "victim.txt");
    names.insert(
        names.end(),
        {
            // the archive lies in data/unpack_tmp/: these reach data/, the launcher's directory, the tree
            "../keep.txt",
            "../../app.bin",
            "..\\..\\app.bin",
            "../../../victim.txt",
            "sub/../../../app.bin",
            // the archive's own name, and directories
            "data_tmp.dat",
            "./data_tmp.dat",
            "sub/",
            "sub\\",
            "./",
            "",
        });
    const auto before = Outside();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Offer(ArchiveOf(MakeEntry(name, fresh)));
        EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(kOld));
        EXPECT_EQ(launcher.Read("data/keep.txt"), "kept\n");
        EXPECT_EQ(Leftovers(), std::vector<std::string>({"data/keep.txt"}));
    }
    EXPECT_EQ(Outside(), before);
}

}  // namespace
