// One entry's download as the file refresh asks for it: continued from what an earlier attempt
// left (in this run or an earlier one), and tried again after a failure that may pass.
//
// An attempt that stops early keeps its bytes in the partial-download store, tied to the entry's
// digest and URL and to the server's validator (ETag, else Last-Modified). The next attempt asks
// for the rest ("Range: bytes=N-") with "If-Range: <validator>": a file changed on the server, or
// a server without ranges, answers with the whole file and the download starts again cleanly.
// A lost or refused connection, a time-out, a download below the minimum rate and a 5xx answer are
// tried again after a short, growing pause; a 4xx answer, any other status and a failed write
// (a full disk) are not. With the payload's size known from the manifest, the file never holds more:
// a longer body, or a Content-Length or Content-Range total that disagrees, fails the download and
// its bytes are not kept. Runs on the worker thread; reports go to the sink as any download's do.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CHttpTransfer;
class PartialDownloads;
class StatusSink;
struct PartialSlot;
struct UpdateEntry;

// The pauses before the second and third attempts; their number is the number of retries.
struct DownloadRetry {
    std::vector<std::chrono::milliseconds> pauses{std::chrono::seconds(1), std::chrono::seconds(2)};
};

// How a download ended: whole, or why not (of its last attempt).
enum class DownloadResult {
    kDownloaded,  // whole in the destination
    kNoAnswer,    // no connection, or it broke off, stalled or crawled, also when tried again
    kNotFound,    // 404 or 410: the server has no such file
    kRefused,     // another answer that is not the file: a 5xx also when tried again, a 403, a bad range
    kNotTheFile,  // longer than, or announced at another size than, the manifest's size
    kNotWritten,  // the local file could not be made or written (a full disk)
};

class ResumableDownload {
  public:
    // The transfer, store and sink are the run's and must outlive this object.
    ResumableDownload(CHttpTransfer& transfer, PartialDownloads& partials, StatusSink& sink,
                      DownloadRetry retry = DownloadRetry());

    // Downloads the entry's URL whole into `destination` (replaced). Anything but kDownloaded when it
    // could not be had in this run; what arrived is kept for the next one where it can be continued.
    // `payloadSize`: the download's size as the manifest gives it, when it does.
    DownloadResult Fetch(const UpdateEntry& entry, const std::string& destination,
                         std::optional<uint64_t> payloadSize);

  private:
    // One attempt's end: the file whole (kDownloaded), or why not and whether another attempt may
    // fare better.
    struct Attempt {
        DownloadResult result;
        bool mayPass;
    };
    static Attempt Passing(DownloadResult why);
    static Attempt Final(DownloadResult why);

    Attempt TryOnce(PartialSlot& slot, const std::string& destination, std::optional<uint64_t> payloadSize);

    CHttpTransfer& m_transfer;
    PartialDownloads& m_partials;
    StatusSink& m_sink;
    DownloadRetry m_retry;
};
