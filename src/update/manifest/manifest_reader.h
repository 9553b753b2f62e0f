// The manifest as the launcher reads it, written down once: the markers and directives, the entry
// line's tokens and fields, removal lines, the release serial and the signature, and the walk over
// the file list. The update run, the removal of dropped files and the publishing tool's check and
// verify all read through it, so that a manifest means the same to each of them.
//
// A manifest is a page, kPageEndMarker, and a file list:
//     kListBeginMarker                  (the first line that begins with it, letters in any case)
//     <md5> <path> <url> [name=value]   an entry; the fields are kSha256Field, kModeField,
//                                       kFileSizeField, kArchiveSizeField and kDeltaField
//     kRemovalDirective <md5> <path>    a file an earlier release published and this one does not
//     kSerialDirective<N>               signed releases only; exactly one, anywhere in the signed part
//     kAppIdDirective<ID>               optional; the application (or channel) the release is for
//     kListEndMarker                    (exactly; the end of the text ends the list too)
//     kSignatureDirective<S>            signed releases only: the very last line, ended by CR LF
// Lines that begin with "//" are comments to a launcher that does not know a directive. A signed
// manifest's signature S is the base64 text of the 64-byte Ed25519 signature of the SHA-256 digest of
// every byte in front of its line; N is a decimal number from 1 up, at most 18 digits, without
// leading zeros. ID is 1 to kLongestAppId of the letters A-Z and a-z, the digits, ".", "_" and "-",
// compared byte for byte. Pure functions, and one walk object per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update/manifest/update_entry.h"
#include "util/code_page.h"

class CTextFileBuffer;

inline constexpr char kPageEndMarker[] = "[HTML_END]";
inline constexpr char kListBeginMarker[] = "[FILE_LIST_BEGIN]";
inline constexpr char kListEndMarker[] = "[FILE_LIST_END]";
inline constexpr char kRemovalDirective[] = "//lorvane-remove";
inline constexpr char kSerialDirective[] = "//lorvane-serial ";
inline constexpr char kAppIdDirective[] = "//lorvane-app ";
inline constexpr char kSignatureDirective[] = "//lorvane-signature ";
inline constexpr char kSha256Field[] = "sha256";
inline constexpr char kModeField[] = "mode";
inline constexpr char kFileSizeField[] = "size";
inline constexpr char kArchiveSizeField[] = "zsize";
inline constexpr char kDeltaField[] = "delta";

// The launcher's line buffer: 255 bytes and a terminator. A longer line is passed over whole, since a
// cut path or URL could name a different file.
constexpr size_t kManifestLineCapacity = 256;

// The answer counts as a manifest when it holds kPageEndMarker after at least one character; a marker
// at the very start does not count. Searched character by character in `rule`'s code page (the
// manifest's unless a test names another), so that the second byte of a double-byte character never
// starts the marker.
bool IsAcceptedManifest(const std::string& text, LeadByteRule rule = ManifestLeadByteRule());

// A download is unpacked when its URL contains ".zip" or "k4m" (case-sensitive), searched as above.
bool IsZipDownload(const std::string& url, LeadByteRule rule = ManifestLeadByteRule());

// The bytes that end a token: the C locale's white space.
bool IsTokenBreak(char byte);

// A line that begins with "//": a comment to every launcher, a directive to one that knows it.
bool IsCommentLine(std::string_view line);

// Why an entry line is not taken: values, which the publishing tool puts into words.
enum class EntryLineFault {
    kNone,
    kTooFewTokens,
    kDigestTooLong,  // beyond kDigestTextCapacity, terminator included
    kPathTooLong,    // beyond kRelativePathCapacity
    kUrlTooLong,     // beyond kUrlCapacity
    kBadSize,        // a size field that is not 1 to 19 decimal digits
};

// Splits `line` into its first three tokens (digest, path, URL) and reads the fields after them:
// kSha256Field into `strongDigest`, kModeField into `permissions` (see PublishedPermissions),
// kFileSizeField and kArchiveSizeField into the sizes, kDeltaField into `deltaDigest`; other text
// after the third token is ignored.
// Anything but kNone leaves `entry` untouched: such a line is skipped whole, since a cut path or URL
// could name a different file, a missing token must not be taken over from an earlier line, and a size
// the launcher cannot read would leave the download unbounded. The first fault in the order of the
// enumeration is told.
EntryLineFault ReadEntryLine(std::string_view line, UpdateEntry& entry);
bool ParseEntryLine(std::string_view line, UpdateEntry& entry);

// A field that a manifest may add after an entry's third token, written "name=value" (a reader that
// knows only the three tokens ignores it). True with the value of the first field called `name`;
// false when the line has no such field after its third token.
bool FindEntryField(std::string_view line, std::string_view name, std::string& value);

// The permission bits a release gives one of its files: the kModeField value when it is 1 to 4 octal
// digits, with every bit but read, write and execute for owner, group and others dropped;
// kKeepPermissions without such a field or with another value. The publisher writes the field for
// every file with an execute bit; only a POSIX launcher acts on it (see InstallFileAtomically).
int PublishedPermissions(std::string_view line);

// The one valid form of a kSha256Field value: 64 lowercase hexadecimal digits, as DigestFileSha256
// writes them; any other text can never match a payload.
bool IsSha256Text(std::string_view text);

// A removal line's digest and path, the path as the manifest writes it.
struct RemovalLine {
    std::string digest;
    std::string path;
};

enum class RemovalLineFault {
    kNone,
    kNotARemoval,    // the first token is not kRemovalDirective
    kTooFewTokens,   // no digest and path
    kDigestTooLong,  // beyond kDigestTextCapacity
    kPathTooLong,    // beyond kRelativePathCapacity
};

// Whether the first token of `line` is kRemovalDirective.
bool IsRemovalLine(std::string_view line);
// Reads a removal line's digest and path (its second and third tokens; text after them is left for
// later fields). Anything but kNone leaves `removal` untouched.
RemovalLineFault ReadRemovalLine(std::string_view line, RemovalLine& removal);

// What a line of the list is to the launcher.
enum class ListLineKind {
    kEntry,       // any line that is not a comment
    kRemoval,     // a comment whose first token is kRemovalDirective
    kComment,     // any other comment
    kPassedOver,  // longer than the line buffer holds: the launcher never reads it, whatever it holds
};

struct ListLine {
    std::string_view text;  // the whole line, valid while the walk's text is
    size_t number = 0;      // 1-based, counting every line break of the text (CR LF as one)
    ListLineKind kind = ListLineKind::kEntry;
};

// The walk over the file list of a manifest held in a CTextFileBuffer, line by line as the buffer
// splits them: lines end at CR or LF, a run of line breaks counts as one, and a zero byte ends the text.
class ManifestList {
  public:
    explicit ManifestList(CTextFileBuffer& text) : m_text(text) {}

    // From the start of the text to the line after the list's start marker: the first line that fits
    // the line buffer and begins with kListBeginMarker, ASCII letters compared without case. False
    // when there is none.
    bool Enter();
    // The next line of the list; false at the line that is exactly kListEndMarker or at the text's end.
    bool Next(ListLine& line);
    // The walk stopped at kListEndMarker rather than at the text's end.
    bool Ended() const { return m_ended; }
    // The number of the line read last: after Enter the start marker's, once Ended the end marker's.
    size_t LineNumber() const;

  private:
    CTextFileBuffer& m_text;
    bool m_ended = false;
};

// Splits `text` into the signed bytes (its first `signedSize`) and the raw signature (of their
// SHA-256 digest). False when the text does not end with a well-formed signature line.
bool SplitSignature(const std::string& text, size_t& signedSize, std::string& signature);

// The release serial of the first `size` bytes of `text`. False unless there is exactly one serial
// line and its number is well formed.
bool FindReleaseSerial(const std::string& text, size_t size, uint64_t& serial);

// The longest application id: a launcher and a publisher agree on a name, not on a description.
constexpr size_t kLongestAppId = 64;

// Whether `id` is an application id in its only form: 1 to kLongestAppId of A-Z, a-z, 0-9, ".", "_"
// and "-". Nothing that could differ in case folding, white space or encoding between two machines.
bool IsAppId(std::string_view id);

// What the first `size` bytes of `text` say about the application they are for.
enum class AppIdFinding {
    kAbsent,     // no kAppIdDirective line
    kNamed,      // exactly one, with a well-formed id
    kMalformed,  // more than one, or an id that is not well formed
};
AppIdFinding FindAppId(const std::string& text, size_t size, std::string& id);

// The lines as the publishing tool writes them, without their line end.
std::string SerialLine(uint64_t serial);
std::string AppIdLine(const std::string& id);
std::string SignatureLine(const std::string& signature);
