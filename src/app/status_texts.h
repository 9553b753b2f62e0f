// The status line's words for the update run's reports (net/status_sink.h), from the catalogue in the
// run's language. Every front end shows the same texts for the same reports.
#pragma once

#include <string>

#include "net/status_sink.h"

// The text a file's step shows; empty for a step that leaves the status line as it is.
std::string FileStatusText(const FileReport& report);

// The text of a download's progress: its start, then bytes of the whole and the percentage (not held
// at 100: without a length the whole is 1).
std::string TransferStatusText(const TransferReport& report);
