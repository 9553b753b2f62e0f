#include "update/state/run_log.h"

#include "update/state/launcher_files.h"

#include <cstdio>
#include <memory>

#include "lorvane_config.h"
#include "platform/manifest_text.h"
#include "platform/own_file.h"

const bool kRunLogBuiltIn = LORVANE_RUN_LOG_ENABLED;

namespace {

// Room kept for the summary line, so that the limit holds with it.
constexpr size_t kSummaryRoom = 128;

// A manifest may hold any bytes; the log is a text file a user may open.
std::string Printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return text;
}

const char* FailureReason(RefreshOutcome outcome) {
    switch (outcome) {
        case RefreshOutcome::kNotFound:
        case RefreshOutcome::kNoAnswer:
        case RefreshOutcome::kServerRefused:
        case RefreshOutcome::kNotWritten:
            return "the download failed";
        case RefreshOutcome::kNotUnpacked:
            return "the archive could not be unpacked";
        case RefreshOutcome::kDigestMismatch:
            return "the download does not match the digest";
        case RefreshOutcome::kNotVouched:
            return "the download does not match the SHA-256 of its signed entry, or the entry has none";
        case RefreshOutcome::kInstallFailed:
            return "the file could not be replaced (in use, or not writable)";
        default:
            return "";
    }
}

}  // namespace

RunLog::RunLog(bool enabled, const std::string& dataDir, const std::string& manifestUrl)
    : m_enabled(enabled) {
    // Disabled, the log allocates nothing and every call returns at once.
    if (m_enabled) {
        m_path = dataDir + kRunLogName;
        m_text = "lorvane run log 1\n";
        Add("manifest: " + manifestUrl);
    }
}

RunLog::~RunLog() {
    if (!m_enabled) {
        return;
    }
    try {
        std::string summary = "summary: " + std::to_string(m_current) + " current, " +
                              std::to_string(m_updated) + " updated, " + std::to_string(m_failed) +
                              " failed, " + std::to_string(m_skipped) + " skipped";
        if (m_leftOut > 0) {
            summary += ", " + std::to_string(m_leftOut) + " lines left out";
        }
        m_text += summary + "\n";
        // Never written through a link at its name.
        StdioFile file(OpenOwnFile(m_path, OwnFileAccess::kCreate));
        if (file) {
            std::fwrite(m_text.data(), 1, m_text.size(), file.get());
        }
    } catch (...) {
        // A log that cannot be written must not end the run.
    }
}

void RunLog::Manifest(const std::string& outcome) {
    if (m_enabled) {
        Add("manifest: " + outcome);
    }
}

void RunLog::Entry(const UpdateEntry& entry, RefreshOutcome outcome) {
    if (!m_enabled) {
        return;
    }
    // The name as the status line showed it: the log is read as UTF-8, whatever code page the
    // manifest was written in.
    const std::string path = Printable(ManifestNameToPath(entry.relativePath));
    switch (outcome) {
        case RefreshOutcome::kCurrent:
            ++m_current;
            Add("current " + path);
            break;
        case RefreshOutcome::kUpdated:
            ++m_updated;
            Add("updated " + path);
            break;
        case RefreshOutcome::kPathRefused:
            ++m_skipped;
            Add("skipped " + path + ": the path leaves the application directory");
            break;
        default:
            ++m_failed;
            Add("failed " + path + ": " + FailureReason(outcome));
            break;
    }
}

void RunLog::Skipped(const std::string& line) {
    if (m_enabled) {
        ++m_skipped;
        Add("skipped " + Printable(line) + ": not an entry the launcher can read");
    }
}

void RunLog::Add(std::string line) {
    line += "\n";
    if (m_text.size() + line.size() + kSummaryRoom > kRunLogLimit) {
        ++m_leftOut;
        return;
    }
    m_text += line;
}
