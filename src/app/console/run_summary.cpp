/*
 * Derives the closing summary's lines and the process's exit status from the run's result, without
 * printing anything itself.
 */
#include "app/console/run_summary.h"

#include "app/console/summary_texts.h"

std::vector<std::string> SummaryLines(const RunOutcome& outcome) {
    std::vector<std::string> lines;
    switch (outcome.Result()) {
        case RunResult::kCompleted:
            break;
        case RunResult::kNoUpdate:
            // A stop takes precedence over the manifest's outcome as the reason given.
            lines.push_back(NoUpdateText(outcome.stopped() ? StoppedReasonText()
                                                           : ManifestReasonText(outcome.manifest())));
            break;
        case RunResult::kFailedInPart: {
            // Named files get a line each, the others only a number: 3 named and 2 unnamed give a
            // count of 5, three file lines and one line for the 2.
            const size_t count = outcome.named().size() + outcome.unnamed();
            // With nothing to count, a stopped run yields the last line alone.
            if (count > 0) {
                lines.push_back(FilesNotUpdatedText(count));
            }
            for (const FileNotUpdated& file : outcome.named()) {
                lines.push_back(FileNotUpdatedText(file.path, file.reason));
            }
            if (outcome.unnamed() > 0) {
                lines.push_back(MoreFilesNotUpdatedText(outcome.unnamed()));
            }
            if (outcome.stopped()) {
                lines.push_back(RestNotCheckedText());
            }
            break;
        }
    }
    return lines;
}

ConsoleExitStatus ExitStatusOf(RunResult result, bool programStarted) {
    if (!programStarted) {
        return kExitProgramNotStarted;
    }
    switch (result) {
        case RunResult::kCompleted:
            return kExitCompleted;
        case RunResult::kFailedInPart:
            return kExitFailedInPart;
        case RunResult::kNoUpdate:
            break;
    }
    // kNoUpdate arrives here through its break, as would a value outside the enumeration.
    return kExitNoUpdate;
}
