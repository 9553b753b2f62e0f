// What became of one entry of the list: the run log and the run's outcome (update/run_outcome.h)
// look at it; the run goes on the same way whatever it is.
#pragma once

enum class RefreshOutcome {
    kCurrent,         // the file already matched its digest
    kUpdated,         // downloaded, verified, put in place
    kPathRefused,     // the path would leave the launcher's directory; nothing touched
    kNotFound,        // the server has no such file (404, 410); the file stays as it was
    kNoAnswer,        // no connection, or it broke off, stalled or crawled; tried again first
    kServerRefused,   // another answer that is not the file (a 5xx after the retries, a 403, ...)
    kNotWritten,      // the download could not be written (a full disk)
    kNotUnpacked,     // the archive gave no file
    kDigestMismatch,  // the download does not match the digest, or not the size the manifest gives
    kNotVouched,      // signed releases: the entry gives no SHA-256 (nothing fetched), or another one
    kInstallFailed,   // verified, but the file could not be replaced
};
