/*
 * Pins how one manifest line becomes an update entry. ParseEntryLine splits off digest, path and
 * URL, then reads optional `name=value` fields; FindEntryField looks up one such field by name,
 * and PayloadSize picks which of the two sizes describes the download. The parsing tests share one
 * rule: a line or field that is refused leaves the caller's output as it was.
 */
#include "update/manifest/update_entry.h"

#include <gtest/gtest.h>

namespace {

// The capacities show as pairs on each side of the limit: a digest of 51 characters passes and 52
// fails, a path or URL of 255 passes and 256 fails. An overlong token refuses the whole line and
// is not cut short.
TEST(ParseEntryLine, TakesThreeTokensWithinTheirCapacitiesOrNothing) {
    const std::string digest32(32, 'a');
    struct Case {
        std::string line;
        bool parsed;
        UpdateEntry entry;
    };
    // A size takes decimal digits only, so an empty value, `-1`, `12k` and `0x10` each refuse the
    // line. Nineteen nines are accepted, while 10000000000000000000 is refused although a uint64_t
    // could hold it.
    const Case cases[] = {
        {digest32 + " a\\b.txt http://h/a", true, {digest32, "a\\b.txt", "http://h/a", kKeepPermissions, ""}},
        {"\t " + digest32 + "\t\ta/b.txt \t http://h/a  trailing words",
         true,
         {digest32, "a/b.txt", "http://h/a", kKeepPermissions, ""}},
        {"d p u\r", true, {"d", "p", "u", kKeepPermissions, ""}},
        {std::string(51, 'f') + " p u", true, {std::string(51, 'f'), "p", "u", kKeepPermissions, ""}},
        {std::string(52, 'f') + " p u", false, {}},
        {"d " + std::string(255, 'p') + " u", true, {"d", std::string(255, 'p'), "u", kKeepPermissions, ""}},
        {"d " + std::string(256, 'p') + " u", false, {}},
        {"d p " + std::string(255, 'u'), true, {"d", "p", std::string(255, 'u'), kKeepPermissions, ""}},
        {"d p " + std::string(256, 'u'), false, {}},
        // A signed manifest's SHA-256 rides after the third token; the first such field counts.
        {"d p u sha256=" + std::string(64, 'e') + " sha256=0",
         true,
         {"d", "p", "u", kKeepPermissions, std::string(64, 'e')}},
        {"d p u mode=755 sha256=x", true, {"d", "p", "u", kKeepPermissions, "x"}},
        // Sizes: the installed file's and a zip payload's own, read in full or the line is skipped.
        {"d p u size=0", true, {"d", "p", "u", kKeepPermissions, "", 0, std::nullopt}},
        {"d p u mode=755 size=1234 zsize=99 sha256=x",
         true,
         {"d", "p", "u", kKeepPermissions, "x", 1234, 99}},
        {"d p u zsize=9999999999999999999", true, {"d", "p", "u", kKeepPermissions, "", std::nullopt, 9999999999999999999ull}},
        {"d p u size=10000000000000000000", false, {}},
        {"d p u size=", false, {}},
        {"d p u size=-1", false, {}},
        {"d p u size=12k", false, {}},
        {"d p u size=1 zsize=0x10", false, {}},
        {"size=5 p u", true, {"size=5", "p", "u", kKeepPermissions, "", std::nullopt, std::nullopt}},
        {digest32 + " only-two", false, {}},
        {"one", false, {}},
        {"", false, {}},
        {"  \t ", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        // The entry starts out filled, so a parser that stored the digest before finding the URL
        // missing would be caught by the comparisons below.
        UpdateEntry entry{"previous digest", "previous path", "previous url", kKeepPermissions, ""};
        EXPECT_EQ(ParseEntryLine(c.line.c_str(), entry), c.parsed);
        // For a refused line the expectation is the starting value, not an empty entry.
        const UpdateEntry& expected =
            c.parsed ? c.entry
                     : UpdateEntry{"previous digest", "previous path", "previous url", kKeepPermissions, ""};
        EXPECT_EQ(entry.expectedDigest, expected.expectedDigest);
        EXPECT_EQ(entry.relativePath, expected.relativePath);
        EXPECT_EQ(entry.url, expected.url);
        EXPECT_EQ(entry.strongDigest, expected.strongDigest);
        EXPECT_EQ(entry.fileSize, expected.fileSize);
        EXPECT_EQ(entry.archiveSize, expected.archiveSize);
    }
}

TEST(PayloadSize, IsTheArchivesForAZipPayloadAndTheFilesOtherwise) {
    // With only the file's size known, a zip payload has no known size. An answer of 100 there
    // would measure the archive against the length of its unpacked content.
    UpdateEntry entry;
    entry.fileSize = 100;
    EXPECT_EQ(PayloadSize(entry, false), std::optional<uint64_t>(100));
    EXPECT_FALSE(PayloadSize(entry, true).has_value());  // a zip's own size is not the file's
    entry.archiveSize = 40;
    EXPECT_EQ(PayloadSize(entry, true), std::optional<uint64_t>(40));
}

TEST(FindEntryField, ReadsNamedFieldsAfterTheThirdTokenOnly) {
    struct Case {
        const char* line;
        const char* name;
        bool found;
        const char* value;
    };
    // The name must match whole, so neither `modes=` nor `xmode=` answers for `mode`, and a bare
    // `mode` without `=` is no field. `mode=` is found with an empty value, which is why the
    // result and the text are checked separately.
    const Case cases[] = {
        {"d p u sha256=ab mode=755", "sha256", true, "ab"},
        {"d p u sha256=ab mode=755", "mode", true, "755"},
        {"d p u\tmode=644\r", "mode", true, "644"},
        {"d p u mode=1 mode=2", "mode", true, "1"},
        {"d p u mode=", "mode", true, ""},
        {"d p u modes=755", "mode", false, ""},
        {"d p u mode", "mode", false, ""},
        {"d p u xmode=755", "mode", false, ""},
        // The first three tokens are the entry itself, whatever they look like.
        {"mode=1 mode=2 mode=3", "mode", false, ""},
        {"d p mode=3", "mode", false, ""},
        {"", "mode", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A lookup that finds nothing must not clear the caller's string, so a default put there
        // beforehand survives.
        std::string value = "untouched";
        EXPECT_EQ(FindEntryField(c.line, c.name, value), c.found);
        EXPECT_EQ(value, c.found ? c.value : "untouched");
    }
}

}  // namespace
