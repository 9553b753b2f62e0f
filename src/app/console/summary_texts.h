// Every text of the console's summary of a run, in one place: from a reason to its catalogue entry
// (cmake/texts.cmake), in the run's language.
#pragma once

#include <cstddef>
#include <string>

#include "update/run_outcome.h"

// Why no file was updated (for NoUpdateText).
const char* ManifestReasonText(ManifestOutcome reason);
// The same when the run ended in an exception before it had the list.
const char* StoppedReasonText();
// Why one file was not brought up to date.
const char* FileReasonText(RefreshOutcome reason);

// The summary's lines, each without its line end.
std::string NoUpdateText(const char* reason);
std::string FilesNotUpdatedText(size_t count);
std::string FileNotUpdatedText(const std::string& path, RefreshOutcome reason);
std::string MoreFilesNotUpdatedText(size_t count);
// The run ended in an exception in the middle of the list.
std::string RestNotCheckedText();
