// The store of stopped downloads on its own: what its reader accepts from an earlier run, what it
// refuses, and how a kill while the index was written is recovered.
#include "update/download/partial_downloads.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "util/paths.h"

namespace {

const char kDigest[] = "0123456789abcdef0123456789abcdef";
const char kUrl[] = "http://h/app.zip";

class PartialDownloadsTest : public TempDirTest {
  protected:
    std::string Directory() const { return dir.Path("partial") + kPathSeparator; }

    // A record of the entry above as this version writes it, with its part file of `bytes`.
    std::string KeptPart(const std::string& bytes) {
        PartialDownloads store(Directory(), 1 << 20);
        PartialSlot slot = store.Take(kDigest, kUrl);
        slot.validator = "etag \"v1\"";
        slot.length = 1000;
        store.Record(slot);
        dir.WriteFile("partial/" + slot.key + ".part", bytes);
        store.Keep(slot);
        return slot.key;
    }
};

TEST_F(PartialDownloadsTest, APartKeptByOneRunIsFoundByTheNext) {
    const std::string key = KeptPart("first bytes");

    PartialDownloads store(Directory(), 1 << 20);
    PartialSlot slot = store.Take(kDigest, kUrl);

    EXPECT_EQ(slot.key, key);
    EXPECT_EQ(slot.size, 11u);
    EXPECT_EQ(slot.length, 1000u);
    EXPECT_EQ(slot.validator, "etag \"v1\"");
    // Another digest or another URL is another entry: nothing to continue.
    EXPECT_EQ(store.Take("fedcba9876543210fedcba9876543210", kUrl).size, 0u);
    EXPECT_EQ(store.Take(kDigest, "http://h/other.zip").size, 0u);
}

TEST_F(PartialDownloadsTest, AnIndexItDoesNotUnderstandClearsTheDirectory) {
    const std::string key = KeptPart("first bytes");
    const std::string good = dir.ReadFile("partial/index");
    const std::string record = good.substr(good.find('\n') + 1);
    struct Case {
        const char* name;
        std::string index;
    };
    const Case cases[] = {
        {"a later version", "lorvane-partial 2\n" + record},
        {"no version line", record},
        {"an unknown kind of line", good + "journal x\n"},
        {"an unknown validator",
         "lorvane-partial 1\npart " + key + " 1000 " + kDigest + " " + kUrl + " crc 1\n"},
        {"a key that is not the entry's", "lorvane-partial 1\npart 0000000000000000 1000 " +
                                              std::string(kDigest) + " " + kUrl + " etag \"v1\"\n"},
        {"a length that is not a number",
         "lorvane-partial 1\npart " + key + " 1k " + kDigest + " " + kUrl + " etag \"v1\"\n"},
        {"the same part twice", good + record},
        {"an empty validator",
         "lorvane-partial 1\npart " + key + " 1000 " + kDigest + " " + kUrl + " etag\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.WriteFile("partial/index", c.index);
        dir.WriteFile("partial/" + key + ".part", "first bytes");
        dir.WriteFile("partial/stray", "left by something else");

        PartialDownloads store(Directory(), 1 << 20);

        EXPECT_EQ(store.Take(kDigest, kUrl).size, 0u);
        EXPECT_FALSE(dir.Exists("partial/index"));
        EXPECT_FALSE(dir.Exists("partial/" + key + ".part"));
        EXPECT_FALSE(dir.Exists("partial/stray"));
    }
}

TEST_F(PartialDownloadsTest, AKillWhileTheIndexWasWrittenLeavesAWholeOne) {
    const std::string key = KeptPart("first bytes");
    const std::string good = dir.ReadFile("partial/index");

    // Killed before the new index took the old one's place: the old one counts, the new one goes.
    dir.WriteFile("partial/index.new", "lorvane-partial 1\npart half a li");
    {
        PartialDownloads store(Directory(), 1 << 20);
        EXPECT_EQ(store.Take(kDigest, kUrl).size, 11u);
    }
    EXPECT_FALSE(dir.Exists("partial/index.new"));

    // Killed after the old index went: the new one, written whole before that, is taken over.
    dir.WriteFile("partial/index.new", good);
    ASSERT_TRUE(std::filesystem::remove(dir.path() / "partial" / "index"));
    PartialDownloads store(Directory(), 1 << 20);
    EXPECT_EQ(store.Take(kDigest, kUrl).size, 11u);
}

TEST_F(PartialDownloadsTest, APartWithoutValidatorOrBytesGoesAtTheStart) {
    const std::string key = KeptPart("first bytes");
    std::string index = dir.ReadFile("partial/index");
    index.replace(index.find("etag \"v1\""), 9, "none");
    dir.WriteFile("partial/index", index);
    {
        PartialDownloads store(Directory(), 1 << 20);
        EXPECT_EQ(store.Take(kDigest, kUrl).size, 0u);
    }
    EXPECT_FALSE(dir.Exists("partial/" + key + ".part"));

    KeptPart("");
    PartialDownloads store(Directory(), 1 << 20);
    EXPECT_EQ(store.Take(kDigest, kUrl).size, 0u);
    EXPECT_FALSE(dir.Exists("partial/index"));
}

}  // namespace

// Downloads in flight side by side: the room one was given is not taken by another, a part still
// growing is never removed for another's room or budget, and one that does not fit keeps nothing.
TEST_F(PartialDownloadsTest, PartsGrowingSideBySideStayWithinTheBudget) {
    KeptPart(std::string(500, 'd'));  // an earlier run's, of an entry this run does not take
    PartialDownloads store(Directory(), 1000);
    auto take = [&](const std::string& url, uint64_t size) {
        PartialSlot slot = store.Take(kDigest, url);
        slot.validator = "etag \"" + url + "\"";
        store.MakeRoom(slot, size, 0);
        store.Record(slot);
        return slot;
    };
    PartialSlot a = take("http://h/a", 600);
    PartialSlot b = take("http://h/b", 600);
    PartialSlot c = take("http://h/c", 300);

    EXPECT_FALSE(a.partPath.empty());
    EXPECT_TRUE(b.partPath.empty()) << "600 more bytes beside the 600 in flight would pass the budget";
    EXPECT_FALSE(c.partPath.empty());
    EXPECT_TRUE(store.Take(kDigest, kUrl).size == 0) << "the unused old part makes room first";

    // Both grow; a full disk on one gives back nothing that the other is still writing.
    dir.WriteFile("partial/" + a.key + ".part", std::string(600, 'a'));
    dir.WriteFile("partial/" + c.key + ".part", std::string(300, 'c'));
    store.GiveBackSpace(c.key);
    EXPECT_TRUE(dir.Exists("partial/" + a.key + ".part"));
    store.Keep(a);
    store.Keep(c);
    store.Keep(b);

    PartialDownloads next(Directory(), 1000);
    EXPECT_EQ(next.Take(kDigest, "http://h/a").size, 600u);
    EXPECT_EQ(next.Take(kDigest, "http://h/c").size, 300u);
    EXPECT_EQ(next.Take(kDigest, "http://h/b").size, 0u);
}

TEST_F(PartialDownloadsTest, ASecondDownloadOfOnePartKeepsNothing) {
    PartialDownloads store(Directory(), 1 << 20);
    PartialSlot first = store.Take(kDigest, kUrl);
    PartialSlot second = store.Take(kDigest, kUrl);
    EXPECT_FALSE(first.partPath.empty());
    EXPECT_TRUE(second.partPath.empty());

    first.validator = "etag \"v1\"";
    store.Record(first);
    dir.WriteFile("partial/" + first.key + ".part", "first bytes");
    store.Keep(second);  // ends without touching the first one's part
    EXPECT_TRUE(dir.Exists("partial/" + first.key + ".part"));
    store.Keep(first);
    EXPECT_EQ(PartialDownloads(Directory(), 1 << 20).Take(kDigest, kUrl).size, 11u);
}
