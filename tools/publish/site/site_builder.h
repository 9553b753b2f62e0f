// Builds the static site the launcher reads: content-addressed payloads under OUT_DIR/files/, then the
// manifest at the launcher's update path below OUT_DIR (OUT_DIR/tv/main.asp by default), written last and put
// in place by one rename, so that a launcher never reads a manifest whose payloads are not all there yet.
// Payloads already present are kept: a launcher that read the previous manifest still finds its files while a
// new release is being uploaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signing/release_signing_step.h"
#include "site/main_program_check.h"
#include "site/manifest_location.h"

class BuildProgress;

struct BuildOptions {
    std::string releaseDir;
    std::string outDir;
    std::string baseUrl;
    std::string updatePath = kDefaultUpdatePath;  // the launcher's LORVANE_UPDATE_PATH
    std::vector<std::string> zipPatterns;
    bool zipAll = false;
    std::string pageFile;  // empty: the built-in page
    bool followSymlinks = false;
    std::string mainProgram = kDefaultMainProgram;  // the file the launcher starts, warned about when absent
    SigningOptions signing;
    bool dryRun = false;  // every check and digest, nothing written
    // Files of at least this many bytes also get a delta (site/delta_writer.h); 0: none.
    uint64_t deltaMinSize = 0;
};

struct BuildSummary {
    size_t files = 0;
    size_t zipped = 0;
    size_t written = 0;  // payloads created by this build (or a dry run would create); the others were there
    size_t deltas = 0;   // files published with a delta
    uint64_t deltaBytes = 0;  // what this build wrote for the deltas (heads, groups, plain copies)
    uint64_t bytes = 0;       // size of the release files
    double seconds = 0;
    std::string manifestPath;
    uint64_t serial = 0;  // the release serial of a signed manifest; 0 when not signed
    // Published all the same: names beyond ASCII, a signature for no application.
    std::vector<std::string> warnings;
};

// true when the site was written. Otherwise `errors` holds every reason; when any of them was found
// before writing started (a refused name, a line too long, ...), nothing at all was written.
bool BuildSite(const BuildOptions& options, BuildProgress* progress, BuildSummary& summary,
               std::vector<std::string>& errors);

// The manifest text: the page, kPageEndMarker, the list between its markers, CRLF line ends.
std::string ComposeManifest(const std::string& page, const std::vector<std::string>& entryLines);
