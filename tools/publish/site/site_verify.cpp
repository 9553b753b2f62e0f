/*
 * Plays the launcher's part against a live site: it fetches the manifest over HTTP, judges its
 * signature, then downloads, unpacks and digests each installable entry, collecting what goes
 * wrong in a VerifyReport. A problem with the manifest as a whole can end the run early, while a
 * problem with one entry is recorded and the next entry is tried. One transfer and one signature
 * check serve the whole run, and the signature check is given the manifest before any payload. The
 * two writers print the finished report as text or JSON without changing it.
 */
#include "site/site_verify.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <system_error>

#include "cli/json_text.h"
#include "net/http_transfer.h"
#include "platform/http_client.h"
#include "site/file_handle.h"
#include "site/manifest_check.h"
#include "update/manifest/manifest_reader.h"
#include "update/state/launcher_files.h"
#include "util/md5_digest.h"
#include "zip/first_entry_extraction.h"

namespace fs = std::filesystem;

namespace {

// A private directory for the downloads, removed with everything in it on every path.
class ScratchDir {
  public:
    ScratchDir() {
        std::random_device random;
        std::error_code error;
        for (int attempt = 0; attempt < 16 && m_path.empty(); ++attempt) {
            fs::path candidate =
                fs::temp_directory_path(error) / ("lorvane-verify-" + std::to_string(random()));
            // create_directory returns false without an error when the directory exists already,
            // so a name in use is not taken over and the next attempt draws another number. m_path
            // is set on success only; ok() and the destructor rely on that, and an empty path
            // removes nothing.
            if (!error && fs::create_directory(candidate, error) && !error) {
                m_path = candidate;
            }
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!m_path.empty()) {
            fs::remove_all(m_path, ignored);
        }
    }
    // A copy would remove the same directory, possibly while the other object still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !m_path.empty(); }
    // An empty directory of its own for one payload: the archive's entry is unpacked beside it.
    fs::path Fresh(size_t index) const {
        // The index is the entry's position in the manifest, so no two entries share a directory
        // in one run. A failure to create it is not reported here; it shows when PayloadProblem
        // cannot open the download for writing.
        fs::path dir = m_path / std::to_string(index);
        std::error_code ignored;
        fs::create_directory(dir, ignored);
        return dir;
    }

  private:
    fs::path m_path;
};

std::string DigestOf(const std::string& path) {
    CMd5Digest md5;
    char text[kDigestTextCapacity] = "";
    // A failed read becomes an empty string, which PayloadProblem compares like any other digest,
    // so it is reported as a mismatch.
    if (md5.DigestFile(path.c_str(), text) != 0) {
        return std::string();
    }
    return text;
}

std::string ManifestProblem(const ManifestReport& manifest, const std::string& text) {
    // Tested first because an empty text would otherwise get the message about an error page. The
    // last message is for a manifest that was accepted but has no list.
    if (text.empty()) {
        return "no answer: the launcher updates nothing";
    }
    if (!manifest.accepted) {
        return std::string("the answer is not a manifest (no \"") + kPageEndMarker +
               "\" after the first character; an error page?): the launcher updates nothing";
    }
    return std::string("no line begins with \"") + kListBeginMarker + "\": the launcher updates nothing";
}

// What the launcher would find wrong with the payload of `entry`, or empty when it would install it.
std::string PayloadProblem(CHttpTransfer& transfer, ManifestSignatureCheck& signature,
                           const CheckedEntry& entry, const fs::path& dir) {
    const std::string download = (dir / kDownloadName).string();
    // Opened before the request, so that a local disk problem is told apart from a server problem
    // without downloading anything.
    StdioFile file = OpenStdioFile(download, "wb");
    if (!file) {
        return "cannot write " + download + " to check the payload at " + entry.url;
    }
    // The launcher installs nothing from an answer that is not a success, whatever its body: a
    // missing payload is the server's status, not an error page whose digest does not match.
    DownloadAnswer answer;
    if (transfer.OpenDownload(entry.url, {}, answer) != 0) {
        return "the payload at " + entry.url + " cannot be downloaded: no answer";
    }
    if (answer.status < 200 || answer.status > 299) {
        return "the payload at " + entry.url + " cannot be downloaded: the server answered HTTP " +
               std::to_string(answer.status);
    }
    const BodyEnd end = transfer.ReceiveBody(file.get(), 0, 0, UINT64_MAX, nullptr);
    // The close comes first in the condition, so it happens however the transfer ended; the file
    // is later read by its path. Buffered output may reach the disk only at the close, so a full
    // disk can show up as late as this.
    if (!CloseWritten(file) || end == BodyEnd::kWriteFailed) {
        return "cannot write " + download + " to check the payload at " + entry.url;
    }
    if (end != BodyEnd::kComplete) {
        return "the payload at " + entry.url + " cannot be downloaded: the answer was cut short or too slow";
    }
    std::string payload = download;
    if (entry.zip) {
        // Cleared so that an extraction which reports success but gives no path is caught by the
        // empty() test, and the archive itself is not digested in its place.
        payload.clear();
        if (ExtractFirstEntry(download, payload) != 0 || payload.empty()) {
            return "the payload at " + entry.url + " is not a zip archive the launcher can unpack";
        }
    }
    // For a zip entry this is the digest of the unpacked file, not of the archive.
    std::string digest = DigestOf(payload);
    if (digest != entry.digest) {
        std::error_code error;
        // Measures the download even when the entry is a zip, as that is what the server sent; an
        // unreadable size is shown as 0.
        auto size = fs::file_size(download, error);
        return "the payload at " + entry.url + " does not match the digest (" +
               std::to_string(error ? 0 : size) +
               " bytes received; a changed file, or an error page for a missing one?)";
    }
    // Reached only when the digest matches, so a signature problem is not reported for a payload
    // that is already known to differ.
    return signature.PayloadProblem(entry.text, payload, entry.url);
}

// The summary's last part; nothing for an unsigned manifest read without keys, as before signatures.
std::string SignatureSummary(const VerifyReport& report) {
    // What the signed part says; a valid signature always comes with a serial.
    std::string details =
        report.serial != 0 ? "release serial " + std::to_string(report.serial) : std::string();
    // Serial 12 and application "demo" give (release serial 12, application "demo"). Either one
    // alone has no comma, and with neither the brackets are dropped too.
    if (!report.appId.empty()) {
        details += (details.empty() ? "application \"" : ", application \"") + report.appId + "\"";
    }
    const std::string said = details.empty() ? std::string() : " (" + details + ")";
    switch (report.signature) {
        case SignatureOutcome::kUnsigned:
            return std::string();
        case SignatureOutcome::kNotChecked:
            return "; signed" + said + ", signature not checked: no --public-key given";
        case SignatureOutcome::kValid:
            return "; signature valid" + said;
        // The serial and application are left out here, since no valid signature vouches for them.
        case SignatureOutcome::kRejected:
            return "; signature rejected";
    }
    return std::string();
}

}  // namespace

// The accepted field of the result says only that the manifest passed; payload problems, and a
// signature that was required but is absent or unchecked, leave it true. A caller must look at
// problems as well to know whether the site is in order.
VerifyReport VerifySite(const std::string& manifestUrl, const std::vector<std::string>& publicKeys,
                        const std::string& appId, bool requireSignature, std::shared_ptr<HttpClient> client) {
    VerifyReport report;
    report.manifestUrl = manifestUrl;
    CHttpTransfer transfer(client ? client : CreateHttpClient());
    std::string text;
    transfer.FetchText(manifestUrl, text);
    ManifestReport manifest = ReadManifestAsLauncher(text);
    if (!manifest.accepted) {
        report.problems.push_back({0, std::string(), ManifestProblem(manifest, text)});
        return report;
    }
    // The launcher judges the signature before it looks for the list, and downloads nothing when it
    // refuses the manifest.
    ManifestSignatureCheck signature(publicKeys, appId);
    std::string refusal;
    report.signature = signature.CheckManifest(text, report.serial, report.appId, refusal);
    if (report.signature == SignatureOutcome::kRejected) {
        // Counted although none is tried, so that the summary can read "0 of 12 entries verified".
        report.entries = manifest.entries.size();
        report.problems.push_back({0, std::string(), refusal});
        return report;
    }
    if (!manifest.listFound) {
        report.problems.push_back({0, std::string(), ManifestProblem(manifest, text)});
        return report;
    }
    report.accepted = true;
    // Neither case returns, so one run shows the signature problem together with those of the
    // payloads. A rejected signature has already returned above, whether or not one was required.
    if (requireSignature && report.signature == SignatureOutcome::kUnsigned) {
        report.problems.push_back(
            {0, std::string(), "the manifest is not signed, and --require-signature asks for a signed one"});
    } else if (requireSignature && report.signature == SignatureOutcome::kNotChecked) {
        report.problems.push_back({0, std::string(),
                                   "the signature was not checked (no --public-key given), and "
                                   "--require-signature asks for a checked one"});
    }

    // Created only after the manifest has passed, so a refused one puts nothing on the disk.
    ScratchDir scratch;
    if (!scratch.ok()) {
        report.problems.push_back({0, std::string(), "no temporary directory for the downloads"});
        return report;
    }
    // A removal line the launcher ignores leaves a dropped file on users' machines.
    for (const CheckedRemoval& removal : manifest.removals) {
        if (!removal.reason.empty()) {
            report.problems.push_back(
                {removal.line, removal.text, "removal line ignored by the launcher: " + removal.reason});
        }
    }
    report.entries = manifest.entries.size();
    // Each entry ends either in verified or as exactly one problem: of 10 entries, one skipped and
    // one with a wrong digest leave 8 verified and add 2 problems.
    for (size_t i = 0; i < manifest.entries.size(); ++i) {
        const CheckedEntry& entry = manifest.entries[i];
        if (entry.status == EntryStatus::kSkipped) {
            report.problems.push_back({entry.line, entry.text, "skipped by the launcher: " + entry.reason});
            continue;
        }
        if (entry.status == EntryStatus::kNeverInstalled) {
            report.problems.push_back({entry.line, entry.path, "never installed: " + entry.reason});
            continue;
        }
        // The directories are not emptied between entries, so the temporary disk must have room
        // for all the downloads and unpacked files at once.
        std::string problem = PayloadProblem(transfer, signature, entry, scratch.Fresh(i));
        if (problem.empty()) {
            ++report.verified;
        } else {
            report.problems.push_back({entry.line, entry.path, problem});
        }
    }
    return report;
}

void WriteVerifyText(const VerifyReport& report, std::ostream& out) {
    for (const VerifyProblem& problem : report.problems) {
        if (problem.line == 0) {
            out << "PROBLEM: " << report.manifestUrl << ": " << problem.what << "\n";
        } else {
            out << "PROBLEM: line " << problem.line << ": " << problem.path << ": " << problem.what << "\n";
        }
    }
    // The problem count also covers removal lines and the manifest itself, so it can be higher
    // than the number of entries not verified: "3 of 3 entries verified, 1 problem" is possible.
    out << report.verified << " of " << report.entries << " entries verified, " << report.problems.size()
        << (report.problems.size() == 1 ? " problem" : " problems") << SignatureSummary(report) << "\n";
}

void WriteVerifyJson(const VerifyReport& report, std::ostream& out) {
    JsonObject object;
    object.Add("command", "verify");
    object.Add("manifest", report.manifestUrl);
    object.Add("accepted", report.accepted);
    // The casts give Add the same integer type on every platform, since the width of size_t
    // varies.
    object.Add("entries", static_cast<uint64_t>(report.entries));
    object.Add("verified", static_cast<uint64_t>(report.verified));
    object.Add("signature", SignatureOutcomeName(report.signature));
    object.Add("serial", report.serial);
    object.Add("appId", report.appId);
    JsonArray problems;
    for (const VerifyProblem& problem : report.problems) {
        JsonObject item;
        item.Add("line", static_cast<uint64_t>(problem.line));
        item.Add("path", problem.path);
        item.Add("problem", problem.what);
        problems.Add(item);
    }
    object.Add("problems", problems);
    out << object.Text() << "\n";
}
