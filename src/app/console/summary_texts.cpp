/*
 * Words the summary's lines from the text catalogue: switches turn outcome codes into text keys,
 * and the line builders fill named placeholders with a reason, path or count. FileNotUpdatedText
 * looks up its reason itself, while NoUpdateText takes one already chosen by the caller. The texts
 * are returned without a closing line break, which the printing code adds.
 */
#include "app/console/summary_texts.h"

#include "app/texts.h"

namespace {

// The lines of the files stand indented under the line that counts them.
const char kIndent[] = "  ";

}  // namespace

const char* ManifestReasonText(ManifestOutcome reason) {
    switch (reason) {
        case ManifestOutcome::kNotStarted:
            return Text(TextKey::kNoUpdateNotStarted);
        case ManifestOutcome::kDataUnusable:
            return Text(TextKey::kNoUpdateDataUnusable);
        case ManifestOutcome::kLockBusy:
            return Text(TextKey::kNoUpdateLockBusy);
        case ManifestOutcome::kNoAnswer:
            return Text(TextKey::kNoUpdateNoAnswer);
        case ManifestOutcome::kNotAManifest:
            return Text(TextKey::kNoUpdateNotAManifest);
        case ManifestOutcome::kNotTrusted:
            return Text(TextKey::kNoUpdateNotTrusted);
        case ManifestOutcome::kNotSaved:
            return Text(TextKey::kNoUpdateNotSaved);
        case ManifestOutcome::kNoList:
            return Text(TextKey::kNoUpdateNoList);
        case ManifestOutcome::kAccepted:
            break;
    }
    // Reached for kAccepted, which explains no missing update. The switch has no default, so a
    // compiler that checks enumerations can point out a newly added outcome; without a case it
    // would give an empty reason.
    return "";
}

const char* StoppedReasonText() {
    return Text(TextKey::kNoUpdateStopped);
}

const char* FileReasonText(RefreshOutcome reason) {
    switch (reason) {
        case RefreshOutcome::kPathRefused:
            return Text(TextKey::kNotUpdatedPathRefused);
        case RefreshOutcome::kNotFound:
            return Text(TextKey::kNotUpdatedNotFound);
        case RefreshOutcome::kNoAnswer:
            return Text(TextKey::kNotUpdatedNoAnswer);
        case RefreshOutcome::kServerRefused:
            return Text(TextKey::kNotUpdatedServerRefused);
        case RefreshOutcome::kNotWritten:
            return Text(TextKey::kNotUpdatedNotWritten);
        case RefreshOutcome::kNotUnpacked:
            return Text(TextKey::kNotUpdatedNotUnpacked);
        case RefreshOutcome::kDigestMismatch:
            return Text(TextKey::kNotUpdatedDigestMismatch);
        case RefreshOutcome::kNotVouched:
            return Text(TextKey::kNotUpdatedNotVouched);
        case RefreshOutcome::kInstallFailed:
            return Text(TextKey::kNotUpdatedInstallFailed);
        case RefreshOutcome::kCurrent:
        case RefreshOutcome::kUpdated:
            break;
    }
    // A current or updated file has nothing to explain; passed to FileNotUpdatedText, it would
    // fill the reason with an empty text.
    return "";
}

std::string NoUpdateText(const char* reason) {
    return FillText(Text(TextKey::kSummaryNoUpdate), {{"reason", reason}});
}

std::string FilesNotUpdatedText(size_t count) {
    return FillText(Text(TextKey::kSummaryFilesNotUpdated), {{"count", std::to_string(count)}});
}

std::string FileNotUpdatedText(const std::string& path, RefreshOutcome reason) {
    // The indent is added after filling, so the catalogue's text does not have to carry it.
    return kIndent +
           FillText(Text(TextKey::kSummaryFile), {{"path", path}, {"reason", FileReasonText(reason)}});
}

// `count` is the remainder, not the total that FilesNotUpdatedText gets: with 20 files named and 7
// not, this one takes 7 and the other 27.
std::string MoreFilesNotUpdatedText(size_t count) {
    return kIndent + FillText(Text(TextKey::kSummaryMoreFiles), {{"count", std::to_string(count)}});
}

std::string RestNotCheckedText() {
    // Left without the indent because it speaks of the run as a whole, not of one of the files
    // counted above.
    return Text(TextKey::kSummaryRestNotChecked);
}
