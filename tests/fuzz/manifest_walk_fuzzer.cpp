// Fuzzes the walk over a saved manifest as the update run makes it: the text buffer loads the file,
// the manifest reader seeks the list start and hands out its lines, each entry line is split into an
// entry and each removal line into a digest and a path, and the paths are checked for confinement to
// the launcher's directory. The text buffer's own readers are walked with a small buffer as well.
//
// Beyond the sanitizers' findings (a line buffer allocated at exactly its capacity shows any write
// past it), an input fails when
// - a line handed out does not fit its buffer, holds a line break, or is a comment line where data is
//   asked for; a list line is told as another kind than it is,
// - an entry's or a removal's token is empty, holds white space or exceeds its capacity, or
// - a path accepted as confined leads out of the launcher's directory once joined to it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_scratch.h"
#include "update/manifest/manifest_path.h"
#include "update/manifest/manifest_reader.h"
#include "util/paths.h"
#include "util/text_file_buffer.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "manifest_walk_fuzzer: %s\n", what.c_str());
    std::abort();
}

void CheckLine(const char* line, size_t capacity) {
    const size_t length = std::strlen(line);
    if (length >= capacity) {
        Fail("a line longer than its buffer");
    }
    if (std::strpbrk(line, "\r\n") != nullptr) {
        Fail("a line break inside a line");
    }
}

// The line break may stand only between lines.
void CheckListLine(const ListLine& line) {
    if (line.text.find_first_of("\r\n") != std::string_view::npos) {
        Fail("a line break inside a list line");
    }
    const bool fits = line.text.size() < kManifestLineCapacity;
    const bool comment = line.text.size() >= 2 && line.text[0] == '/' && line.text[1] == '/';
    const bool told = line.kind == ListLineKind::kPassedOver ? !fits
                      : line.kind == ListLineKind::kEntry    ? fits && !comment
                                                             : fits && comment;
    if (!told || line.text == kListEndMarker) {
        Fail("a list line of the wrong kind: [" + std::string(line.text) + "]");
    }
}

void CheckToken(const std::string& token, size_t capacity) {
    if (token.empty() || token.size() >= capacity ||
        token.find_first_of(" \t\n\v\f\r") != std::string::npos) {
        Fail("a malformed entry token: [" + token + "]");
    }
}

// Joined to a launcher directory, the path must not name anything outside it.
void CheckConfined(const std::string& relative) {
    const fs::path base("/launcher");
    const fs::path joined = (fs::path("/launcher/") / ToNativeSeparators(relative)).lexically_normal();
    const fs::path inside = joined.lexically_relative(base);
    if (inside.empty() || *inside.begin() == "..") {
        Fail("a confined path leads out: " + relative);
    }
}

void Walk(const std::string& manifest, size_t capacity) {
    CTextFileBuffer buffer;
    if (buffer.LoadFile(manifest.c_str()) != 0) {
        Fail("the manifest cannot be loaded");
    }
    // Exactly the capacity, so that a write past it lands outside the allocation.
    std::unique_ptr<char[]> line(new char[capacity]);
    if (buffer.SeekLine(kListBeginMarker, line.get(), capacity) != 0) {
        return;
    }
    CheckLine(line.get(), capacity);
    while (buffer.NextDataLine(line.get(), capacity) == 0) {
        CheckLine(line.get(), capacity);
        if (line[0] == '/' && line[1] == '/') {
            Fail("a comment line handed out as data");
        }
        if (std::strcmp(line.get(), kListEndMarker) == 0) {
            break;
        }
        UpdateEntry entry;
        if (!ParseEntryLine(line.get(), entry)) {
            continue;
        }
        CheckToken(entry.expectedDigest, kDigestTextCapacity);
        CheckToken(entry.relativePath, kRelativePathCapacity);
        CheckToken(entry.url, kUrlCapacity);
        if (IsConfinedRelativePath(entry.relativePath)) {
            CheckConfined(entry.relativePath);
        }
    }
}

// The list as the update run and the removal of dropped files read it.
void WalkList(const std::string& manifest) {
    CTextFileBuffer buffer;
    if (buffer.LoadFile(manifest.c_str()) != 0) {
        Fail("the manifest cannot be loaded");
    }
    ManifestList list(buffer);
    if (!list.Enter()) {
        return;
    }
    ListLine line;
    while (list.Next(line)) {
        CheckListLine(line);
        UpdateEntry entry;
        RemovalLine removal;
        if (line.kind == ListLineKind::kEntry && ParseEntryLine(line.text, entry)) {
            CheckToken(entry.expectedDigest, kDigestTextCapacity);
            CheckToken(entry.relativePath, kRelativePathCapacity);
            CheckToken(entry.url, kUrlCapacity);
            if (IsConfinedRelativePath(entry.relativePath)) {
                CheckConfined(entry.relativePath);
            }
        } else if (line.kind == ListLineKind::kRemoval &&
                   ReadRemovalLine(line.text, removal) == RemovalLineFault::kNone) {
            CheckToken(removal.digest, kDigestTextCapacity);
            CheckToken(removal.path, kRelativePathCapacity);
            if (IsConfinedRelativePath(removal.path)) {
                CheckConfined(removal.path);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratch scratch;
    const std::string manifest = scratch.Write("main.htm", data, size);
    WalkList(manifest);
    Walk(manifest, kManifestLineCapacity);
    // A small buffer, so that skipped lines come up often.
    Walk(manifest, 24);
    return 0;
}
