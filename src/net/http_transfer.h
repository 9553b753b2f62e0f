// Every HTTP request of the launcher: the manifest as text, and downloads into files with progress
// reports. One object per update run, used by one thread only, one call after another; downloads in
// flight side by side have one each, bounded by the run's one (TimeLeft).
// The transfer logic lives here; the HTTP client underneath is the platform's (platform/http_client.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class StatusSink;
class HttpClient;
class HttpRoot;
class HttpRequest;

// How long and how much a server may hold the run. The launcher uses these; tests shrink them.
struct TransferLimits {
    // The manifest fetch as a whole (opening, redirects and body) and its size.
    std::chrono::milliseconds textWhole{std::chrono::minutes(2)};
    size_t textMaxBytes = 64 * 1024 * 1024;
    // A download's opening as a whole: connection, redirects, response headers.
    std::chrono::milliseconds openingWhole{std::chrono::minutes(2)};
    // Every download is given up when fewer than `rateMinimumBytes` arrived in the last `rateWindow`
    // (a silent wait of a whole window included).
    std::chrono::milliseconds rateWindow{std::chrono::seconds(30)};
    uint64_t rateMinimumBytes = 1024;
    // Everything the object fetches, from its construction on: no request opens after it, and a body
    // being read ends there as if cut (what arrived is kept). The one bound on how long a server can
    // hold the run, whatever sizes it sends: a steady trickle above the minimum rate passes the others.
    std::chrono::milliseconds runWhole{std::chrono::minutes(30)};
};

// A download's response as the resumption needs it: its status and its validators.
struct DownloadAnswer {
    int status = 0;
    std::string etag;          // empty when absent
    std::string lastModified;  // empty when absent
    std::string contentRange;  // of a partial answer (206); empty when absent
    uint64_t length = 0;       // the Content-Length, 0 when absent or not a number
};

// How a download's body ended.
enum class BodyEnd {
    kComplete,     // read to its end (or the stop flag ended it)
    kCut,          // a read failed: connection lost, body cut short, a time-out
    kTooSlow,      // less than the minimum rate
    kWriteFailed,  // the local file took no more (a full disk, say)
    kTooLong,      // the body would take the file past the most it may hold; that chunk was not written
    kError,        // an exception in the read loop
};

class CHttpTransfer {
  public:
    CHttpTransfer();  // over the platform's HTTP client
    explicit CHttpTransfer(std::shared_ptr<HttpClient> client,
                           const TransferLimits& limits = TransferLimits());
    virtual ~CHttpTransfer();

    CHttpTransfer(const CHttpTransfer&) = delete;
    CHttpTransfer& operator=(const CHttpTransfer&) = delete;

    // 0 body read (or a read failed midway); 201 client cannot start; 202 URL cannot be opened;
    // 203 exception in the read loop. `out` holds every byte received.
    int FetchText(const std::string& url, std::string& out);
    // 0 downloaded, or the local file cannot be created (then no request is made); 201 failure.
    // Reports go to `sink`, which may be null.
    int DownloadFile(const std::string& url, const std::string& path, StatusSink* sink);
    int DownloadToStream(const std::string& url, std::FILE* file, StatusSink* sink);
    int32_t QueryContentLength();
    int CloseHandles();
    int SetStop(int32_t value);
    // True once `runWhole` has passed: every later request fails at once.
    bool Expired() const;
    // What is left of `runWhole`: the bound of a transfer that works beside this one.
    std::chrono::milliseconds TimeLeft() const;

    // A download in two steps, for one that may continue a partial file. OpenDownload sends the GET
    // with `headers` (a range, say) under the download time-outs and fills `answer`: 0 once the
    // response headers are in, whatever the status; 201 when the URL cannot be opened.
    int OpenDownload(const std::string& url, const std::vector<std::string>& headers, DownloadAnswer& answer);
    // Reads the open download's body into `file`, with the reports of DownloadToStream: the bar's
    // total is `total` when known (else `already` plus the Content-Length) and its position starts at
    // `already`, the bytes the file held before. Closes the handles when the body was read whole.
    // `limit` is the most the file may hold with the body: a server's body never takes it further.
    BodyEnd ReceiveBody(std::FILE* file, int64_t already, int64_t total, uint64_t limit, StatusSink* sink);
    // Reads the open download's body into `out` (replaced), for small bodies held in memory: true when
    // it was read whole and holds at most `limit` bytes. Closes the handles when the body was read whole.
    bool ReceiveBytes(std::string& out, uint64_t limit);

  private:
    int OpenRequest(const std::string& url, const std::vector<std::string>& headers,
                    std::chrono::milliseconds whole);
    void SetDownloadTimeouts();
    std::chrono::milliseconds WithinDeadline(std::chrono::milliseconds wanted) const;
    BodyEnd ReadBody(std::FILE* file, StatusSink* sink, int32_t received, int32_t total, uint64_t room);
    void ReportStart(StatusSink* sink, int32_t received, int32_t total);
    void ReportChunk(StatusSink* sink, int32_t received, int32_t total);

    std::shared_ptr<HttpClient> m_client;
    TransferLimits m_limits;
    // The request is declared after its root so that it is destroyed first.
    std::unique_ptr<HttpRoot> m_hRoot;
    std::unique_ptr<HttpRequest> m_hRequest;
    int32_t m_nStop = 0;
    std::chrono::steady_clock::time_point m_deadline;
};
