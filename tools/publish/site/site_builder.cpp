#include "site/site_builder.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "cli/progress_bar.h"
#include "site/delta_writer.h"
#include "site/directory_nesting.h"
#include "site/file_handle.h"
#include "site/glob_match.h"
#include "site/launcher_rules.h"
#include "site/main_program_check.h"
#include "site/manifest_location.h"
#include "site/payload_writer.h"
#include "site/publish_history.h"
#include "site/release_walk.h"
#include "site/removal_lines.h"
#include "site/site_url.h"
#include "site/temp_file.h"
#include "update/manifest/manifest_reader.h"
#include "util/md5_digest.h"
#include "util/text_file_buffer.h"

namespace fs = std::filesystem;

namespace {

const char kDefaultPage[] =
    "<!DOCTYPE html>\r\n"
    "<html><head><meta charset=\"utf-8\"><title>Updates</title></head>\r\n"
    "<body><p>This address serves application updates.</p></body></html>";
const char kFilesDir[] = "files";
const size_t kDigestLength = 32;
constexpr unsigned kPermissionBits = 0777;
constexpr unsigned kExecuteBits = 0111;

struct PlannedFile {
    ReleaseFile file;
    std::string manifestPath;  // backslash-separated, as the launcher reads it
    bool zip = false;
    bool delta = false;
};

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string BaseName(const std::string& relative) {
    size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// The launcher unpacks a zip payload beside the downloaded archive, under the entry's name. An entry
// named like the download itself ("data_tmp.dat") would overwrite the archive while it is being read,
// and one named "main.htm" would replace the saved manifest where the two share a directory. Such a
// file travels under a neutral name; the launcher installs it by the manifest's path, whatever the
// entry is called.
std::string ZipEntryName(const std::string& relative, const std::string& digest) {
    std::string base = BaseName(relative);
    std::string lower = LowerAscii(base);
    if (lower == "data_tmp.dat" || lower == "main.htm") {
        return digest + ".dat";
    }
    return base;
}

std::string PayloadName(const std::string& digest, bool zip) {
    return digest + (zip ? ".zip" : "");
}

std::string PayloadUrl(const std::string& baseUrl, const std::string& digest, bool zip) {
    return baseUrl + "/" + kFilesDir + "/" + PayloadName(digest, zip);
}

std::set<std::string> ReleasePaths(const std::vector<PlannedFile>& plan) {
    std::set<std::string> paths;
    for (const PlannedFile& planned : plan) {
        paths.insert(planned.file.relative);
    }
    return paths;
}

// The field that carries a file's permission bits to the launcher on POSIX systems: "mode=<octal>"
// when any execute bit is set, otherwise empty: such a file keeps its installed mode, or takes the
// launcher's default when new.
std::string ModeField(unsigned permissions) {
    if ((permissions & kExecuteBits) == 0) {
        return std::string();
    }
    char octal[8];
    std::snprintf(octal, sizeof octal, "%o", permissions & kPermissionBits);
    return std::string(kModeField) + "=" + octal;
}

// The most a zip payload of a file of `size` bytes can take: deflate's stored blocks add 5 bytes in
// 16 KiB, and the archive's headers and the entry's name (twice) stay well under 1 KiB.
uint64_t LargestArchiveSize(uint64_t size) {
    return size + size / 3000 + 1024;
}

// Digest, path and URL, then the fields a launcher without them ignores.
// `fields`: what the signing step adds after the URL (the SHA-256 comes before the mode).
// `archiveSize`: a zip payload's own size. The sizes let a launcher bound what a server can send.
std::string EntryLine(const std::string& digest, const PlannedFile& planned, const std::string& url,
                      const std::string& fields, uint64_t archiveSize) {
    std::string line = digest + " " + planned.manifestPath + " " + url + fields;
    std::string mode = ModeField(planned.file.permissions);
    if (!mode.empty()) {
        line += " " + mode;
    }
    line += std::string(" ") + kFileSizeField + "=" + std::to_string(planned.file.size);
    if (planned.zip) {
        line += std::string(" ") + kArchiveSizeField + "=" + std::to_string(archiveSize);
    }
    return line;
}

std::string NormalisedBaseUrl(std::string url, std::vector<std::string>& errors) {
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    std::string problem = BaseUrlProblem(url);
    if (!problem.empty()) {
        errors.push_back(problem);
    }
    return url;
}

// A page line where the launcher finds the list start would make it read the page as the list.
std::string PageRefusal(const std::string& page) {
    CTextFileBuffer text;
    text.LoadText(page);
    if (ManifestList(text).Enter()) {
        return std::string("the page has a line that begins with ") + kListBeginMarker +
               "; the launcher would take the list to start there";
    }
    return std::string();
}

// Resolved from an absolute path: weakly_canonical leaves a relative path that does not exist yet
// relative, so "build . site" run inside the release passed the first time, before "site" existed,
// and was refused the next.
bool ResolvedDirectory(const std::string& dir, fs::path& resolved, std::vector<std::string>& errors) {
    std::error_code error;
    resolved = fs::weakly_canonical(fs::absolute(dir, error), error);
    if (error) {
        errors.push_back(dir + ": cannot resolve (" + error.message() + ")");
        return false;
    }
    return true;
}

// The site written inside the release would be published with the next release, and a release inside
// the site would have its files read while payloads are being written beside them.
bool KeepsOutputApart(const BuildOptions& options, std::vector<std::string>& errors) {
    fs::path release;
    fs::path out;
    if (!ResolvedDirectory(options.releaseDir, release, errors) ||
        !ResolvedDirectory(options.outDir, out, errors)) {
        return false;
    }
    if (PathLiesWithin(out, release) || PathLiesWithin(release, out)) {
        errors.push_back("the output directory and the release directory must not lie inside one another (" +
                         out.string() + " and " + release.string() +
                         "): give an OUT_DIR outside RELEASE_DIR, such as ../site");
        return false;
    }
    return true;
}

// Every check that needs no digest, so that a refused release writes nothing at all.
// `fieldsLength`: what the entry's fields after its URL add to its line.
std::vector<PlannedFile> Plan(const BuildOptions& options, const std::string& baseUrl,
                              std::vector<ReleaseFile> files, size_t fieldsLength,
                              std::vector<std::string>& errors, std::vector<std::string>& warnings) {
    std::vector<PlannedFile> plan;
    std::map<std::string, std::string> byFoldedPath;
    const std::string placeholderDigest(kDigestLength, '0');
    bool plainMarkedAsZip = false;
    for (ReleaseFile& file : files) {
        PlannedFile planned;
        planned.manifestPath = file.relative;
        for (char& c : planned.manifestPath) {
            if (c == '/') {
                c = '\\';
            }
        }
        planned.zip = options.zipAll;
        for (const std::string& pattern : options.zipPatterns) {
            planned.zip = planned.zip || GlobMatches(pattern, file.relative);
        }
        planned.file = std::move(file);
        std::string url = PayloadUrl(baseUrl, placeholderDigest, planned.zip);
        size_t lineLength =
            EntryLine(placeholderDigest, planned, url, std::string(), LargestArchiveSize(planned.file.size))
                .size() +
            fieldsLength;
        const std::string& name = planned.file.relative;
        std::string refusal = PathRefusal(planned.manifestPath);
        if (!refusal.empty()) {
            errors.push_back(name + ": " + refusal);
        } else if (planned.manifestPath.size() > kLongestPath) {
            errors.push_back(name + ": path is " + std::to_string(planned.manifestPath.size()) +
                             " bytes; the launcher takes at most " + std::to_string(kLongestPath));
        } else if (url.size() > kLongestUrl) {
            errors.push_back(name + ": its URL would be " + std::to_string(url.size()) +
                             " bytes; the launcher takes at most " + std::to_string(kLongestUrl));
        } else if (lineLength > kLongestLine) {
            errors.push_back(name + ": its manifest line would be " + std::to_string(lineLength) +
                             " bytes; the launcher takes at most " + std::to_string(kLongestLine) +
                             " (shorten the path or the base URL)");
        }
        // A delta is offered only where its field still fits the line: a longer line would be passed
        // over whole by every launcher.
        if (options.deltaMinSize != 0 && planned.file.size >= options.deltaMinSize) {
            planned.delta = lineLength + kDeltaFieldLength <= kLongestLine;
            if (!planned.delta && lineLength <= kLongestLine) {
                warnings.push_back(
                    name + ": published without a delta; its field would take the manifest line past " +
                    std::to_string(kLongestLine) + " bytes (shorten the path or the base URL)");
            }
        }
        if (!planned.zip && IsZipDownload(url)) {
            plainMarkedAsZip = true;
        }
        if (!IsAscii(name)) {
            warnings.push_back(name +
                               ": name outside ASCII; the Windows launcher reads names in the "
                               "system's code page, where it may name another file");
        }
        auto [it, inserted] = byFoldedPath.emplace(LowerAscii(planned.manifestPath), name);
        if (!inserted) {
            errors.push_back(name + ": differs from " + it->second +
                             " only in letter case; they are one file on Windows");
        }
        plan.push_back(std::move(planned));
    }
    if (plainMarkedAsZip) {
        errors.push_back(
            "--base-url contains \".zip\" or \"k4m\", which makes the launcher unpack every download; "
            "use another base URL or --zip-all");
    }
    return plan;
}

// `payloadSize`: the payload's bytes (a dry run's zip payload: the most it could take).
bool WritePayload(const PlannedFile& planned, const std::string& digest, const fs::path& filesDir,
                  bool dryRun, BuildSummary& summary, uint64_t& payloadSize,
                  std::vector<std::string>& errors) {
    fs::path target = filesDir / PayloadName(digest, planned.zip);
    std::error_code error;
    if (fs::is_regular_file(target, error)) {
        payloadSize = fs::file_size(target, error);  // content-addressed: it already holds these bytes
        if (error) {
            errors.push_back(target.string() + ": cannot read its size (" + error.message() + ")");
            return false;
        }
        return true;
    }
    if (dryRun) {
        payloadSize = planned.zip ? LargestArchiveSize(planned.file.size) : planned.file.size;
        ++summary.written;
        return true;
    }
    TempFile temp(target.string() + ".partial");
    PayloadResult result;
    std::string failure;
    bool written = planned.zip
                       ? WriteZipPayload(planned.file.source, temp.path().string(),
                                         ZipEntryName(planned.file.relative, digest), planned.file.modified,
                                         result, failure)
                       : WritePlainPayload(planned.file.source, temp.path().string(), result, failure);
    if (!written) {
        errors.push_back(failure);
        return false;
    }
    if (result.digest != digest) {
        errors.push_back(planned.file.relative + ": changed while the site was being built; build again");
        return false;
    }
    if (!temp.CommitAs(target, failure)) {
        errors.push_back(failure);
        return false;
    }
    payloadSize = result.payloadBytes;
    ++summary.written;
    return true;
}

bool WriteManifest(const fs::path& target, const std::string& text, std::string& manifestPath,
                   std::vector<std::string>& errors) {
    TempFile temp(target.string() + ".partial");
    StdioFile out = OpenStdioFile(temp.path().string(), "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() || !CloseWritten(out)) {
        errors.push_back("cannot write " + temp.path().string());
        return false;
    }
    std::string failure;
    if (!temp.CommitAs(target, failure)) {
        errors.push_back(failure);
        return false;
    }
    manifestPath = target.string();
    return true;
}

}  // namespace

std::string ComposeManifest(const std::string& page, const std::vector<std::string>& entryLines) {
    // The line break in front of the marker keeps it off the first character, where it would not count.
    std::string text = page;
    text += std::string("\r\n") + kPageEndMarker + "\r\n" + kListBeginMarker + "\r\n";
    for (const std::string& line : entryLines) {
        text += line;
        text += "\r\n";
    }
    text += std::string(kListEndMarker) + "\r\n";
    return text;
}

bool BuildSite(const BuildOptions& options, BuildProgress* progress, BuildSummary& summary,
               std::vector<std::string>& errors) {
    auto started = std::chrono::steady_clock::now();
    std::string baseUrl = NormalisedBaseUrl(options.baseUrl, errors);
    std::string manifestRelative;
    std::string locationProblem;
    if (!ManifestFileOf(options.updatePath, manifestRelative, locationProblem)) {
        errors.push_back(locationProblem);
    }
    const fs::path manifestFile = fs::path(options.outDir) / manifestRelative;

    std::string page = kDefaultPage;
    if (!options.pageFile.empty()) {
        page.clear();
        if (!ReadWholeFile(options.pageFile, page)) {
            errors.push_back(options.pageFile + ": cannot read the page");
        }
    }
    std::string pageRefusal = PageRefusal(page);
    if (!pageRefusal.empty()) {
        errors.push_back(options.pageFile + ": " + pageRefusal);
    }

    std::vector<ReleaseFile> files;
    if (!WalkRelease(options.releaseDir, options.followSymlinks, files, errors)) {
        return false;
    }
    CheckMainProgram(files, options.mainProgram, LORVANE_PUBLISH_MODE_BITS, summary.warnings);
    if (!KeepsOutputApart(options, errors)) {
        return false;
    }
    ReleaseSigningStep signing;
    if (!signing.Prepare(options.signing, options.releaseDir, options.outDir, manifestFile.string(), errors,
                         summary.warnings)) {
        return false;
    }
    std::vector<PlannedFile> plan =
        Plan(options, baseUrl, std::move(files), signing.EntryFieldsLength(), errors, summary.warnings);
    PublishHistory history;
    std::vector<std::string> removals;
    std::string historyError;
    if (!LoadHistory(options.outDir, history, historyError)) {
        errors.push_back(historyError);
    } else {
        ComposeRemovalLines(history, ReleasePaths(plan), removals, errors);
    }
    if (!errors.empty()) {
        return false;
    }

    fs::path filesDir = fs::path(options.outDir) / kFilesDir;
    fs::path manifestDir = manifestFile.parent_path();
    std::error_code error;
    if (!options.dryRun) {
        fs::create_directories(filesDir, error);
    }
    if (!error && !options.dryRun) {
        fs::create_directories(manifestDir, error);
    }
    if (error) {
        errors.push_back(options.outDir + ": cannot create the site's directories (" + error.message() + ")");
        return false;
    }

    uint64_t bytesTotal = 0;
    for (const PlannedFile& planned : plan) {
        bytesTotal += planned.file.size;
    }
    CMd5Digest md5;
    std::vector<std::string> lines = signing.ListHead();
    PublishedRelease published{history.NextSerial(), {}};
    uint64_t bytesDone = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        const PlannedFile& planned = plan[i];
        if (progress != nullptr) {
            progress->Update(i, plan.size(), bytesDone, bytesTotal);
        }
        char digest[52] = "";
        if (md5.DigestFile(planned.file.source.c_str(), digest) != 0) {
            errors.push_back(planned.file.relative + ": cannot be read");
            return false;
        }
        uint64_t payloadSize = 0;
        if (!WritePayload(planned, digest, filesDir, options.dryRun, summary, payloadSize, errors)) {
            return false;
        }
        std::string fields;
        std::string failure;
        if (!signing.EntryFields(planned.file.source, fields, failure)) {
            errors.push_back(failure);
            return false;
        }
        if (planned.delta) {
            DeltaFiles delta;
            if (!WriteDeltaFiles(planned.file.source, digest, filesDir, planned.zip, options.dryRun, delta,
                                 failure)) {
                errors.push_back(failure);
                return false;
            }
            fields += std::string(" ") + kDeltaField + "=" + delta.headDigest;
            ++summary.deltas;
            summary.deltaBytes += delta.storedBytes;
        }
        lines.push_back(
            EntryLine(digest, planned, PayloadUrl(baseUrl, digest, planned.zip), fields, payloadSize));
        published.files.push_back({planned.file.relative, digest, PayloadName(digest, planned.zip)});
        bytesDone += planned.file.size;
        summary.zipped += planned.zip ? 1 : 0;
    }
    if (progress != nullptr) {
        progress->Update(plan.size(), plan.size(), bytesDone, bytesTotal);
    }
    summary.files = plan.size();
    summary.bytes = bytesDone;
    if (options.dryRun) {
        summary.manifestPath = manifestFile.string();
    } else {
        // Recorded before the manifest goes up: a release in the history that never went up costs
        // nothing, a published one missing from it would never have its files removed.
        history.releases.push_back(std::move(published));
        if (!SaveHistory(options.outDir, history, historyError)) {
            errors.push_back(historyError);
            return false;
        }
        lines.insert(lines.end(), removals.begin(), removals.end());
        std::string manifest;
        std::string failure;
        if (!signing.Sign(ComposeManifest(page, lines), manifest, failure)) {
            errors.push_back(failure);
            return false;
        }
        if (!WriteManifest(manifestFile, manifest, summary.manifestPath, errors)) {
            return false;
        }
        summary.serial = signing.serial();
    }
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return true;
}
