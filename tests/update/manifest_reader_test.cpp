#include "update/manifest/manifest_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_operations.h"
#include "util/text_file_buffer.h"

namespace {

using namespace std::string_literals;

TEST(ParseEntryLine, TakesThreeTokensWithinTheirCapacitiesOrNothing) {
    const std::string digest32(32, 'a');
    struct Case {
        std::string line;
        bool parsed;
        UpdateEntry entry;
    };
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
        {"d p u mode=755 sha256=x", true, {"d", "p", "u", 0755, "x"}},
        // Sizes: the installed file's and a zip payload's own, read in full or the line is skipped.
        {"d p u size=0", true, {"d", "p", "u", kKeepPermissions, "", 0, std::nullopt}},
        {"d p u mode=755 size=1234 zsize=99 sha256=x", true, {"d", "p", "u", 0755, "x", 1234, 99}},
        {"d p u zsize=9999999999999999999",
         true,
         {"d", "p", "u", kKeepPermissions, "", std::nullopt, 9999999999999999999ull}},
        {"d p u size=10000000000000000000", false, {}},
        {"d p u size=", false, {}},
        {"d p u size=-1", false, {}},
        {"d p u size=12k", false, {}},
        {"d p u size=1 zsize=0x10", false, {}},
        {"size=5 p u", true, {"size=5", "p", "u", kKeepPermissions, "", std::nullopt, std::nullopt}},
        // A delta's head digest, after the third token only.
        {"d p u size=7 delta=q+/= delta=second",
         true,
         {"d", "p", "u", kKeepPermissions, "", 7, std::nullopt, "q+/="}},
        {"delta=x p u", true, {"delta=x", "p", "u", kKeepPermissions, "", std::nullopt, std::nullopt, ""}},
        {digest32 + " only-two", false, {}},
        {"one", false, {}},
        {"", false, {}},
        {"  \t ", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        UpdateEntry entry{"previous digest", "previous path", "previous url", 0700, ""};
        EXPECT_EQ(ParseEntryLine(c.line.c_str(), entry), c.parsed);
        const UpdateEntry& expected =
            c.parsed ? c.entry : UpdateEntry{"previous digest", "previous path", "previous url", 0700, ""};
        EXPECT_EQ(entry.expectedDigest, expected.expectedDigest);
        EXPECT_EQ(entry.relativePath, expected.relativePath);
        EXPECT_EQ(entry.url, expected.url);
        EXPECT_EQ(entry.permissions, expected.permissions);
        EXPECT_EQ(entry.strongDigest, expected.strongDigest);
        EXPECT_EQ(entry.fileSize, expected.fileSize);
        EXPECT_EQ(entry.archiveSize, expected.archiveSize);
        EXPECT_EQ(entry.deltaDigest, expected.deltaDigest);
    }
}

// The second argument tells whether the payload is a zip. With fileSize 100 a plain payload is 100
// bytes, while a zip's size stays unknown until archiveSize is set, and is then 40.
TEST(PayloadSize, IsTheArchivesForAZipPayloadAndTheFilesOtherwise) {
    UpdateEntry entry;
    entry.fileSize = 100;
    EXPECT_EQ(PayloadSize(entry, false), std::optional<uint64_t>(100));
    EXPECT_FALSE(PayloadSize(entry, true).has_value());  // a zip's own size is not the file's
    entry.archiveSize = 40;
    EXPECT_EQ(PayloadSize(entry, true), std::optional<uint64_t>(40));
}

// When a line has several faults, the one reported is the first in the order digest, path, URL,
// size. The line with all three tokens too long gives kDigestTooLong, and a long URL comes before
// the bad size that follows it.
TEST(ReadEntryLine, TellsTheFirstFaultOfALineItSkips) {
    const std::string longDigest(52, 'd');
    const std::string longPath(256, 'p');
    const std::string longUrl(256, 'u');
    const struct {
        std::string line;
        EntryLineFault fault;
    } cases[] = {
        {"d p u", EntryLineFault::kNone},
        {"d p", EntryLineFault::kTooFewTokens},
        {longDigest + " " + longPath + " " + longUrl, EntryLineFault::kDigestTooLong},
        {"d " + longPath + " " + longUrl, EntryLineFault::kPathTooLong},
        {"d p " + longUrl, EntryLineFault::kUrlTooLong},
        {"d p " + longUrl + " size=x", EntryLineFault::kUrlTooLong},
        {"d p u size=x", EntryLineFault::kBadSize},
    };
    for (const auto& c : cases) {
        UpdateEntry entry;
        EXPECT_EQ(ReadEntryLine(c.line, entry), c.fault) << c.line.substr(0, 60);
    }
}

// The name has to match everything before the "=": neither "modes" nor "xmode" answers to "mode".
// A field with nothing after the "=" is found and empty, while the bare word "mode" is not a
// field. Of two fields with one name the first counts, and a CR ends a value.
TEST(FindEntryField, ReadsNamedFieldsAfterTheThirdTokenOnly) {
    struct Case {
        const char* line;
        const char* name;
        bool found;
        const char* value;
    };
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
        // Shows that the output is written only when the field is found; an empty value would look
        // the same as one cleared by a failed search.
        std::string value = "untouched";
        EXPECT_EQ(FindEntryField(c.line, c.name, value), c.found);
        EXPECT_EQ(value, c.found ? c.value : "untouched");
    }
}

// The function gets the whole line and passes over the three tokens itself, so each ending is
// tried behind a complete entry.
TEST(PublishedPermissions, TakesOneToFourOctalDigitsAndOnlyTheReadWriteExecuteBits) {
    const std::string entry = std::string(32, 'a') + " bin/tool http://h/files/x";
    struct Case {
        std::string rest;  // after the entry's three tokens
        int permissions;
    };
    // Signs, a hexadecimal prefix, the digit 8 and trailing letters each void the field as a
    // whole. The field's name is matched with its letter case, so MODE is not seen at all. The
    // mask comes after the length check: 7777 has four digits and gives 0777, 17777 has five and
    // gives nothing.
    const Case cases[] = {
        {" mode=755", 0755},
        {" mode=0755", 0755},
        {" mode=7", 07},
        {" sha256=" + std::string(64, 'b') + " mode=700", 0700},
        {" mode=4755", 0755},  // set-user-ID dropped
        {" mode=7777", 0777},
        {" mode=17777", kKeepPermissions},
        {" mode=", kKeepPermissions},
        {" mode=755x", kKeepPermissions},
        {" mode=+755", kKeepPermissions},
        {" mode=-1", kKeepPermissions},
        {" mode=8", kKeepPermissions},
        {" mode=0x1ed", kKeepPermissions},
        {" MODE=755", kKeepPermissions},
        {"", kKeepPermissions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        EXPECT_EQ(PublishedPermissions((entry + c.rest).c_str()), c.permissions);
    }
    // The field counts only after the third token.
    EXPECT_EQ(PublishedPermissions("mode=755 bin/tool http://h/x"), kKeepPermissions);
}

// The directive must begin the line, in lower case, and be followed by a space or tab or the
// line's end. The digest and path then have the same limits as in an entry, 51 and 255 characters,
// and later fields are ignored.
TEST(ReadRemovalLine, TakesTheDirectiveAtTheLineStartAndTwoTokensWithinTheirCapacities) {
    const std::string digest(32, 'a');
    const struct {
        std::string line;
        RemovalLineFault fault;
        std::string path;  // when read
    } cases[] = {
        {"//lorvane-remove " + digest + " plugins\\old.dll", RemovalLineFault::kNone, "plugins\\old.dll"},
        {"//lorvane-remove\t" + digest + "\ta/b later fields", RemovalLineFault::kNone, "a/b"},
        {"//lorvane-remove " + std::string(51, 'd') + " p", RemovalLineFault::kNone, "p"},
        {"//lorvane-remove " + std::string(52, 'd') + " p", RemovalLineFault::kDigestTooLong, ""},
        {"//lorvane-remove " + digest + " " + std::string(256, 'p'), RemovalLineFault::kPathTooLong, ""},
        {"//lorvane-remove " + digest, RemovalLineFault::kTooFewTokens, ""},
        {"//lorvane-remove", RemovalLineFault::kTooFewTokens, ""},
        {"//lorvane-removed " + digest + " p", RemovalLineFault::kNotARemoval, ""},
        {" //lorvane-remove " + digest + " p", RemovalLineFault::kNotARemoval, ""},
        {"//LORVANE-REMOVE " + digest + " p", RemovalLineFault::kNotARemoval, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        RemovalLine removal{"before", "before"};
        EXPECT_EQ(ReadRemovalLine(c.line, removal), c.fault);
        // A line that has the directive but is otherwise faulty still is a removal line: only
        // kNotARemoval leaves it to be taken for something else.
        EXPECT_EQ(IsRemovalLine(c.line), c.fault != RemovalLineFault::kNotARemoval);
        // The path is written only when the whole line was read; after a fault the earlier value
        // stays.
        EXPECT_EQ(removal.path, c.fault == RemovalLineFault::kNone ? c.path : "before");
    }
}

// The directive lines of the signed part: the serial and the application each read from exactly one
// line that begins with the directive, within the first `size` bytes.
TEST(FindReleaseSerial, TakesOneWellFormedSerialLineWithinTheSignedPart) {
    const std::string head = "x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n";
    // The largest serial has 18 digits, and the next number, with 19, is refused. So are 0, a
    // leading zero, a trailing space and an indented directive. A second serial line voids the
    // first even when both agree. As 0 is not a valid serial, the table can use it for "none
    // found".
    const struct {
        std::string text;
        size_t size;      // std::string::npos: the whole text
        uint64_t serial;  // 0: none found
    } cases[] = {
        {head + "//lorvane-serial 7\r\n", std::string::npos, 7},
        {"//lorvane-serial 999999999999999999\n", std::string::npos, 999999999999999999ull},
        {head + "//lorvane-serial 1000000000000000000\r\n", std::string::npos, 0},
        {head + "//lorvane-serial 07\r\n", std::string::npos, 0},
        {head + "//lorvane-serial 0\r\n", std::string::npos, 0},
        {head + "//lorvane-serial 7 \r\n", std::string::npos, 0},
        {head + "//lorvane-serial 7\r\n//lorvane-serial 7\r\n", std::string::npos, 0},
        {head + " //lorvane-serial 7\r\n", std::string::npos, 0},
        {head, std::string::npos, 0},
        {head + "//lorvane-serial 7\r\n", head.size(), 0},  // after the signed part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t serial = 0;
        // The min turns npos into the text's length, so the search is not told to read past the
        // end. With head.size() the text still holds the serial line, but the search has to stop
        // right before it.
        EXPECT_EQ(FindReleaseSerial(c.text, std::min(c.size, c.text.size()), serial), c.serial != 0);
        EXPECT_EQ(serial, c.serial);
    }
}

// Absent and malformed are told apart: a text in which no line begins with the exact directive
// names no application, while a line that has the directive with an unacceptable id is an error.
// So an indented directive or "//lorvane-application" is absent, but a trailing space after the id
// is malformed.
TEST(FindAppId, TakesOneLineWithAWellFormedIdWithinTheSignedPart) {
    const std::string head = "x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n//lorvane-serial 3\r\n";
    const std::string longest(64, 'a');
    // An id of 64 characters is taken and one of 65 refused. Letters, digits, ".", "_" and "-" are
    // accepted; an inner space, a slash and non-ASCII bytes are not. The "d" after \xA9 is written
    // as \x64 because a hexadecimal escape takes in all hexadecimal digits that follow it.
    const struct {
        std::string text;
        size_t size;  // std::string::npos: the whole text
        AppIdFinding finding;
        std::string id;  // when named
    } cases[] = {
        {head + "//lorvane-app editor\r\n", std::string::npos, AppIdFinding::kNamed, "editor"},
        {head + "//lorvane-app Ed.it_or-2\n", std::string::npos, AppIdFinding::kNamed, "Ed.it_or-2"},
        {"//lorvane-app first-line\r\n" + head, std::string::npos, AppIdFinding::kNamed, "first-line"},
        {head + "//lorvane-app " + longest + "\r\n", std::string::npos, AppIdFinding::kNamed, longest},
        {head, std::string::npos, AppIdFinding::kAbsent, ""},
        {head + " //lorvane-app editor\r\n", std::string::npos, AppIdFinding::kAbsent, ""},
        {head + "//lorvane-application editor\r\n", std::string::npos, AppIdFinding::kAbsent, ""},
        {head + "//lorvane-app editor\r\n", head.size(), AppIdFinding::kAbsent, ""},  // after the signed part
        {head + "//lorvane-app " + longest + "a\r\n", std::string::npos, AppIdFinding::kMalformed, ""},
        {head + "//lorvane-app \r\n", std::string::npos, AppIdFinding::kMalformed, ""},
        {head + "//lorvane-app editor \r\n", std::string::npos, AppIdFinding::kMalformed, ""},
        {head + "//lorvane-app  editor\r\n", std::string::npos, AppIdFinding::kMalformed, ""},
        {head + "//lorvane-app edi tor\r\n", std::string::npos, AppIdFinding::kMalformed, ""},
        {head + "//lorvane-app edit/or\r\n", std::string::npos, AppIdFinding::kMalformed, ""},
        {head + "//lorvane-app \xC3\xA9\x64itor\r\n", std::string::npos, AppIdFinding::kMalformed, ""},
        // Two lines could name two applications, even when they agree.
        {head + "//lorvane-app editor\r\n//lorvane-app viewer\r\n", std::string::npos,
         AppIdFinding::kMalformed, ""},
        {head + "//lorvane-app editor\r\n//lorvane-app editor\r\n", std::string::npos,
         AppIdFinding::kMalformed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string id = "before";
        EXPECT_EQ(FindAppId(c.text, std::min(c.size, c.text.size()), id), c.finding);
        // The id is written only when one is named; both other findings leave the caller's value
        // alone.
        EXPECT_EQ(id, c.finding == AppIdFinding::kNamed ? c.id : "before");
        if (c.finding == AppIdFinding::kNamed) {
            // What the publisher writes is what the launcher reads.
            const std::string written = AppIdLine(c.id) + "\r\n";
            std::string read;
            EXPECT_EQ(FindAppId(written, written.size(), read), AppIdFinding::kNamed);
            EXPECT_EQ(read, c.id);
        }
    }
}

// The rule of a code page with single-byte characters: every byte starts a character, so a marker
// counts wherever its bytes stand.
bool NoLeadBytes(unsigned char) {
    return false;
}

// The manifest's code page decides where a character starts: in GBK the marker right after a lead byte
// is the second half of a character, not a marker.
TEST(IsAcceptedManifest, NeedsTheMarkerAtACharacterAfterTheFirst) {
    // The marker needs at least one character before it, and a marker at the very start is not
    // made good by a later one. With the GBK rule, \x81 takes the following "[" as its second half
    // and the marker is lost; in "\x81\x40[HTML_END]" the pair is complete before the bracket, and
    // in "\x81[[HTML_END]" the first bracket is used up while the second starts the marker.
    const struct {
        std::string text;
        LeadByteRule rule;
        bool accepted;
    } cases[] = {
        {"x[HTML_END]", &NoLeadBytes, true},
        {"[HTML_END]", &NoLeadBytes, false},
        {"[HTML_END][HTML_END]", &NoLeadBytes, false},  // only the first occurrence counts
        {"", &NoLeadBytes, false},
        {"page [html_end]", &NoLeadBytes, false},
        {"\x81[HTML_END]", &NoLeadBytes, true},
        {"\x81[HTML_END]", &IsGbkLeadByte, false},
        {"\x81\x40[HTML_END]", &IsGbkLeadByte, true},
        {"\x81[[HTML_END]", &IsGbkLeadByte, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAcceptedManifest(c.text, c.rule), c.accepted) << c.text;
    }
}

// A marker counts anywhere in the URL and not just at its end, so "a.zipper" is a zip download.
// With the GBK rule, \x81 takes the dot of "\x81.zip" as its second half and no marker is left; in
// "\x81k.zip" it takes the "k", and the dot starts a character again.
TEST(IsZipDownload, LooksForEitherMarkerCaseSensitivelyAtCharacters) {
    EXPECT_TRUE(IsZipDownload("http://h/f/abc.zip"));
    EXPECT_TRUE(IsZipDownload("http://h/k4m/abc"));
    EXPECT_TRUE(IsZipDownload("http://h/a.zipper"));
    EXPECT_FALSE(IsZipDownload("http://h/f/abc.ZIP"));
    EXPECT_FALSE(IsZipDownload("http://h/f/abc"));
    EXPECT_TRUE(IsZipDownload("http://h/\x81.zip", &NoLeadBytes));
    EXPECT_FALSE(IsZipDownload("http://h/\x81.zip", &IsGbkLeadByte));
    EXPECT_TRUE(IsZipDownload("http://h/\x81k.zip", &IsGbkLeadByte));
}

// A copy of one line the list handed out. It owns its text, since WalkList has the same ListLine
// filled anew by each call of Next.
struct WalkedLine {
    size_t number;
    ListLineKind kind;
    std::string text;

    bool operator==(const WalkedLine& other) const {
        return number == other.number && kind == other.kind && text == other.text;
    }
};

// gtest uses this to print lines that differ; the text is cut to 40 characters because some test
// lines run to hundreds.
std::ostream& operator<<(std::ostream& out, const WalkedLine& line) {
    return out << line.number << ":" << static_cast<int>(line.kind) << ":" << line.text.substr(0, 40);
}

// The record of one walk. startLine has a meaning only when `entered` is true, and endLine only
// when `ended` is; otherwise they stay 0.
struct Walk {
    bool entered = false;
    size_t startLine = 0;
    std::vector<WalkedLine> lines;
    bool ended = false;
    size_t endLine = 0;
};

// Makes the calls in the order the list needs: Enter once, Next until it returns false, and only
// then Ended, which tells whether the end marker or the end of the text stopped the walk. The
// buffer is declared first so that it outlives the list built on it.
Walk WalkList(const std::string& text) {
    CTextFileBuffer buffer;
    buffer.LoadText(text);
    ManifestList list(buffer);
    Walk walk;
    walk.entered = list.Enter();
    if (!walk.entered) {
        return walk;
    }
    // Right after Enter this is the number of the start marker's line; after a walk stopped by the
    // end marker it is that marker's line.
    walk.startLine = list.LineNumber();
    ListLine line;
    while (list.Next(line)) {
        walk.lines.push_back({line.number, line.kind, std::string(line.text)});
    }
    walk.ended = list.Ended();
    walk.endLine = walk.ended ? list.LineNumber() : 0;
    return walk;
}

TEST(ManifestList, HandsOutEachListLineWithItsKindAndNumber) {
    const std::string digest(32, 'a');
    const std::string removal = "//lorvane-remove " + digest + " old.dll";
    // 32 + 1 + 230 + 2 = 265 characters. Each token is within its own limit, so it is the length
    // of the whole line that gets it passed over; it is still handed out, with a kind of its own.
    const std::string passedOver = digest + " " + std::string(230, 'p') + " u";
    const std::string text = "page\r\n" + std::string(300, 'x') + "\n" + "[FILE_LIST_BEGIN] " +
                             std::string(240, 'y') + "\r\n" +  // too long to be the start
                             "[file_list_begin] tail\r\n\r\n" + digest + " a.txt u\r\n" + removal + "\n" +
                             "// comment\r" + passedOver + "\n" + "[FILE_LIST_END] \n" + "[FILE_LIST_END]\n" +
                             digest + " after.txt u\n";
    const Walk walk = WalkList(text);
    ASSERT_TRUE(walk.entered);
    EXPECT_EQ(walk.startLine, 4u);
    const std::vector<WalkedLine> expected = {
        {6, ListLineKind::kEntry, digest + " a.txt u"}, {7, ListLineKind::kRemoval, removal},
        {8, ListLineKind::kComment, "// comment"},      {9, ListLineKind::kPassedOver, passedOver},
        {10, ListLineKind::kEntry, "[FILE_LIST_END] "},
    };
    EXPECT_EQ(walk.lines, expected);
    EXPECT_TRUE(walk.ended);
    EXPECT_EQ(walk.endLine, 11u);
}

// A last line without a line break is still handed out. Ended stays false when the text runs out,
// which is how a caller can tell a cut-off list from a complete one.
TEST(ManifestList, EndsAtTheTextsEndOrItsFirstZeroByte) {
    const Walk noEnd = WalkList("x\n[FILE_LIST_BEGIN]\nd p u");
    EXPECT_EQ(noEnd.lines, std::vector<WalkedLine>({{3, ListLineKind::kEntry, "d p u"}}));
    EXPECT_FALSE(noEnd.ended);

    const Walk zero = WalkList("x\n[FILE_LIST_BEGIN]\nd p u\nd q\0v\nd r w\n[FILE_LIST_END]\n"s);
    EXPECT_EQ(zero.lines, std::vector<WalkedLine>(
                              {{3, ListLineKind::kEntry, "d p u"}, {4, ListLineKind::kEntry, "d q"}}));
    EXPECT_FALSE(zero.ended);

    // The list is not entered when the marker is incomplete, when a zero byte comes before it or
    // when the text is empty.
    EXPECT_FALSE(WalkList("x\n[FILE_LIST_BEGI\nd p u\n").entered);
    EXPECT_FALSE(WalkList("x\0\n[FILE_LIST_BEGIN]\nd p u\n"s).entered);
    EXPECT_FALSE(WalkList("").entered);
}

// A second Enter goes back to the start, clears the ended state and counts lines afresh, so the
// entry is number 2 again.
TEST(ManifestList, EnteringAgainStartsOverFromTheTextsStart) {
    CTextFileBuffer buffer;
    buffer.LoadText("[FILE_LIST_BEGIN]\na b c\n[FILE_LIST_END]\n");
    ManifestList list(buffer);
    ListLine line;
    ASSERT_TRUE(list.Enter());
    ASSERT_TRUE(list.Next(line));
    EXPECT_FALSE(list.Next(line));
    EXPECT_TRUE(list.Ended());
    // Once the end marker was met, Next keeps returning false and does not read on past it.
    EXPECT_FALSE(list.Next(line));

    ASSERT_TRUE(list.Enter());
    EXPECT_FALSE(list.Ended());
    ASSERT_TRUE(list.Next(line));
    EXPECT_EQ(line.text, "a b c");
    EXPECT_EQ(line.number, 2u);
}

}  // namespace
