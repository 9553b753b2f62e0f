/*
 * Sorts the files present in OUT_DIR/files/ by two name sets: those known to the history, and
 * those kept because the newest releases or the current manifest use them. A file is deleted only
 * if it is known and not kept. Both sets are filled and the directory fully listed before the
 * first removal, so an error in the history or the listing returns with every payload still there.
 */
#include "site/site_prune.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "site/file_handle.h"
#include "site/manifest_check.h"
#include "site/manifest_location.h"
#include "site/publish_history.h"
#include "update/delta/delta_format.h"

namespace fs = std::filesystem;

namespace {

// What a file's delta adds beside its payload; present only for files published with one.
std::vector<std::string> DeltaCompanions(const std::string& digest) {
    // The digest itself is included too. Names with no file behind them do no harm: the sets are
    // only looked up for files found on disk.
    return {digest, digest + kDeltaHeadSuffix, digest + kDeltaGroupsSuffix};
}

// The payload names under files/ that the manifest now served from OUT_DIR names: whatever the
// history says, a launcher reading that manifest must find them.
std::set<std::string> NamedByCurrentManifest(const fs::path& manifestFile) {
    std::set<std::string> names;
    std::string text;
    ReadWholeFile(manifestFile.string(), text);
    for (const CheckedEntry& entry : ReadManifestAsLauncher(text).entries) {
        size_t slash = entry.url.rfind('/');
        if (slash != std::string::npos) {
            names.insert(entry.url.substr(slash + 1));
        }
        // Added besides the URL's last segment, which need not equal the digest.
        for (const std::string& name : DeltaCompanions(entry.digest)) {
            names.insert(name);
        }
    }
    return names;
}

}  // namespace

bool PruneSite(const PruneOptions& options, PruneReport& report, std::vector<std::string>& errors) {
    std::string manifestRelative;
    std::string error;
    if (!ManifestFileOf(options.updatePath, manifestRelative, error)) {
        errors.push_back(error);
        return false;
    }
    PublishHistory history;
    if (!LoadHistory(options.outDir, history, error)) {
        errors.push_back(error);
        return false;
    }
    if (history.releases.empty()) {
        errors.push_back(options.outDir +
                         ": no publish history (build keeps it in OUT_DIR); nothing is removed");
        return false;
    }
    report.releases = history.releases.size();
    // Releases from this index on are kept. With 5 releases and keep 3 it is 2, so 2, 3 and 4
    // stay; the comparison stops the unsigned subtraction from wrapping when there are fewer.
    const size_t firstKept =
        history.releases.size() > options.keep ? history.releases.size() - options.keep : 0;
    std::set<std::string> kept = NamedByCurrentManifest(fs::path(options.outDir) / manifestRelative);
    std::set<std::string> known;
    for (size_t i = 0; i < history.releases.size(); ++i) {
        for (const PublishedFile& file : history.releases[i].files) {
            std::vector<std::string> names = DeltaCompanions(file.digest);
            names.push_back(file.payload);
            for (const std::string& name : names) {
                // A payload shared by an old and a kept release lands in both sets and so stays.
                known.insert(name);
                if (i >= firstKept) {
                    kept.insert(name);
                }
            }
        }
    }

    const fs::path filesDir = fs::path(options.outDir) / "files";
    std::error_code failure;
    // Names are collected first because removing files during a directory iteration may or may not
    // show in it.
    std::set<std::string> present;
    for (fs::directory_iterator it(filesDir, failure), end; !failure && it != end; it.increment(failure)) {
        if (it->is_regular_file(failure)) {
            present.insert(it->path().filename().string());
        }
    }
    if (failure) {
        errors.push_back(filesDir.string() + ": cannot be read (" + failure.message() + ")");
        return false;
    }
    for (const std::string& name : present) {
        if (known.count(name) == 0) {
            ++report.unknown;
            continue;
        }
        if (kept.count(name) != 0) {
            continue;
        }
        const fs::path path = filesDir / name;
        std::error_code sizeError;
        PrunedPayload pruned{name, fs::file_size(path, sizeError)};
        if (!options.dryRun && !fs::remove(path, failure)) {
            errors.push_back(path.string() + ": cannot be removed (" + failure.message() + ")");
            continue;
        }
        // On failure file_size returns the largest value, which would wreck the total.
        report.freed += sizeError ? 0 : pruned.bytes;
        report.removed.push_back(pruned);
    }
    return errors.empty();
}
