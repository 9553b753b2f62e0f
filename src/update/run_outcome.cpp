#include "update/run_outcome.h"

#include "platform/manifest_text.h"
#include "update/manifest/manifest_path.h"
#include "update/manifest/update_entry.h"
#include "update/printable_status.h"

namespace {

// The path as the status line showed it while the file was refreshed; a path that cannot be one on
// this system, as the manifest names it. Either way it passes the filter every status text passes:
// a name from the manifest must not reach a terminal as an escape sequence.
std::string ShownPath(const UpdateEntry& entry) {
    std::string local;
    if (LocalRelativePath(entry.relativePath, local)) {
        return PrintableText(ToNativeSeparators(local));
    }
    return PrintableText(ManifestNameToPath(entry.relativePath));
}

}  // namespace

void RunOutcome::Entry(const UpdateEntry& entry, RefreshOutcome outcome) {
    if (outcome == RefreshOutcome::kCurrent || outcome == RefreshOutcome::kUpdated) {
        return;
    }
    if (m_named.size() < kNamedLimit) {
        m_named.push_back(FileNotUpdated{ShownPath(entry), outcome});
    } else {
        ++m_unnamed;
    }
}

RunResult RunOutcome::Result() const {
    if (m_manifest != ManifestOutcome::kAccepted) {
        return RunResult::kNoUpdate;
    }
    return m_named.empty() && !m_stopped ? RunResult::kCompleted : RunResult::kFailedInPart;
}
