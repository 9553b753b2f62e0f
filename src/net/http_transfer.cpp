#include "net/http_transfer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "net/minimum_rate.h"
#include "net/status_sink.h"
#include "platform/http_client.h"
#include "platform/stdio_file.h"

namespace {

const char kAgent[] = "myie";
constexpr size_t kTextChunk = 10240;
constexpr size_t kDownloadChunk = 15360;
constexpr size_t kLengthTextSize = 16;  // terminator included: a longer header gives no length
constexpr uint32_t kDownloadTimeoutMs = 200000;
// The file stream's own buffer: chunks are still written one fwrite each, but the system is asked
// to write in large pieces instead of two calls per chunk.
constexpr size_t kFileBufferSize = 64 * 1024;

constexpr int kOpenFailed = 201;
constexpr int kUrlFailed = 202;
constexpr int kTextException = 203;

int32_t ClampedCount(long long value);

// As atol reads a number where long has 32 bits: white space, a sign, digits up to the first other
// character; no digits give 0, and a value beyond the range is held at its end.
int32_t LengthValue(const char* text) {
    return ClampedCount(std::strtoll(text, nullptr, 10));
}

int32_t ClampedCount(long long value) {
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

CHttpTransfer::CHttpTransfer() : CHttpTransfer(CreateHttpClient()) {}

CHttpTransfer::CHttpTransfer(std::shared_ptr<HttpClient> client, const TransferLimits& limits)
    : m_client(std::move(client)),
      m_limits(limits),
      m_deadline(std::chrono::steady_clock::now() + limits.runWhole) {}

CHttpTransfer::~CHttpTransfer() {
    CloseHandles();
}

int CHttpTransfer::FetchText(const std::string& url, std::string& out) {
    SetStop(0);
    out.clear();
    CloseHandles();
    // The bound as a whole covers a server that trickles: each wait alone would be short enough.
    int opened = OpenRequest(url, {}, m_limits.textWhole);
    if (opened != 0) {
        return opened;
    }
    try {
        // Room for the announced length up front: a manifest of many megabytes would otherwise be
        // copied into fresh memory at every doubling of the string.
        const int32_t announced = QueryContentLength();
        if (announced > 0) {
            out.reserve(std::min(static_cast<size_t>(announced), m_limits.textMaxBytes));
        }
        std::vector<char> chunk(kTextChunk);
        while (m_nStop != 1) {
            size_t count = 0;
            if (!m_hRequest->Read(chunk.data(), chunk.size(), count)) {
                return 0;  // `out` keeps what came; the handles stay open until the next transfer
            }
            if (count == 0) {
                break;
            }
            if (count > m_limits.textMaxBytes - out.size()) {
                // Too big to be a manifest: given up on like a read that failed at the bound.
                out.append(chunk.data(), m_limits.textMaxBytes - out.size());
                return 0;
            }
            // Every byte, zero bytes included: the manifest is saved exactly as it was sent.
            out.append(chunk.data(), count);
        }
    } catch (...) {
        return kTextException;
    }
    CloseHandles();
    return 0;
}

int CHttpTransfer::DownloadFile(const std::string& url, const std::string& path, StatusSink* sink) {
    // Declared before the stream, so that it outlives the stream that uses it.
    std::unique_ptr<char[]> fileBuffer(new char[kFileBufferSize]);
    StdioFile file = OpenStdioFile(path, "wb");
    if (!file) {
        return 0;  // the caller's digest check finds the missing file
    }
    std::setvbuf(file.get(), fileBuffer.get(), _IOFBF, kFileBufferSize);
    return DownloadToStream(url, file.get(), sink);
}

int CHttpTransfer::DownloadToStream(const std::string& url, std::FILE* file, StatusSink* sink) {
    CloseHandles();
    if (OpenRequest(url, {}, m_limits.openingWhole) != 0) {
        return kOpenFailed;
    }
    SetDownloadTimeouts();

    int32_t total = 1;
    if (m_nStop == 0 && sink && sink->IsProgressLive()) {
        total = QueryContentLength();
        if (total <= 0) {
            total = 1;
        }
        ReportStart(sink, 0, total);
    }
    return ReadBody(file, sink, 0, total, UINT64_MAX) == BodyEnd::kError ? kOpenFailed : 0;
}

int CHttpTransfer::OpenDownload(const std::string& url, const std::vector<std::string>& headers,
                                DownloadAnswer& answer) {
    answer = DownloadAnswer();
    CloseHandles();
    if (OpenRequest(url, headers, m_limits.openingWhole) != 0) {
        return kOpenFailed;
    }
    SetDownloadTimeouts();
    answer.status = m_hRequest->StatusCode();
    m_hRequest->QueryHeader("ETag", answer.etag);
    m_hRequest->QueryHeader("Last-Modified", answer.lastModified);
    m_hRequest->QueryHeader("Content-Range", answer.contentRange);
    std::string length;
    if (m_hRequest->QueryHeader("Content-Length", length)) {
        answer.length = std::strtoull(length.c_str(), nullptr, 10);
    }
    return 0;
}

BodyEnd CHttpTransfer::ReceiveBody(std::FILE* file, int64_t already, int64_t total, uint64_t limit,
                                   StatusSink* sink) {
    if (!m_hRequest) {
        return BodyEnd::kCut;
    }
    const uint64_t held = static_cast<uint64_t>(std::max<int64_t>(already, 0));
    const uint64_t room = limit > held ? limit - held : 0;
    // The bar's count is 32 bits and wraps past 2 GiB, as a fresh download's does.
    const int32_t received = static_cast<int32_t>(static_cast<uint32_t>(already));
    int32_t shownTotal = 1;
    if (m_nStop == 0 && sink && sink->IsProgressLive()) {
        shownTotal = ClampedCount(total > 0 ? total : already + QueryContentLength());
        if (shownTotal <= 0) {
            shownTotal = 1;
        }
        ReportStart(sink, received, shownTotal);
    }
    return ReadBody(file, sink, received, shownTotal, room);
}

bool CHttpTransfer::ReceiveBytes(std::string& out, uint64_t limit) {
    out.clear();
    if (!m_hRequest) {
        return false;
    }
    try {
        std::vector<char> chunk(kDownloadChunk);
        while (m_nStop != 1) {
            size_t count = 0;
            if (!m_hRequest->Read(chunk.data(), chunk.size(), count) || Expired()) {
                return false;
            }
            if (count == 0) {
                CloseHandles();
                return true;
            }
            if (count > limit - out.size()) {
                return false;
            }
            out.append(chunk.data(), count);
        }
    } catch (...) {
        return false;
    }
    return false;  // stopped before the body's end
}

// Set once the request is open: they govern the reads, not the opening. A wait longer than the
// rate's window would already be below the minimum rate, so no wait lasts longer than that, nor past
// the run's deadline.
void CHttpTransfer::SetDownloadTimeouts() {
    const uint32_t window =
        static_cast<uint32_t>(std::max<int64_t>(1, WithinDeadline(m_limits.rateWindow).count()));
    m_hRoot->SetTimeout(HttpTimeout::kConnect, kDownloadTimeoutMs);
    m_hRequest->SetTimeout(HttpTimeout::kConnect, kDownloadTimeoutMs);
    m_hRequest->SetTimeout(HttpTimeout::kDataReceive, std::min(kDownloadTimeoutMs, window));
    m_hRequest->SetTimeout(HttpTimeout::kWhole, 0);  // the opening's bound ends here
}

// The download's read loop: every chunk written as it comes, progress reported per chunk, never more
// than `room` bytes in all.
BodyEnd CHttpTransfer::ReadBody(std::FILE* file, StatusSink* sink, int32_t received, int32_t total,
                                uint64_t room) {
    try {
        std::vector<char> chunk(kDownloadChunk);
        MinimumRate rate(m_limits.rateWindow, m_limits.rateMinimumBytes, MinimumRate::Clock::now());
        while (m_nStop != 1) {
            size_t count = 0;
            if (!m_hRequest->Read(chunk.data(), chunk.size(), count)) {
                return BodyEnd::kCut;  // the file keeps what came; the handles stay open
            }
            if (count == 0) {
                break;
            }
            if (count > room) {
                return BodyEnd::kTooLong;
            }
            room -= count;
            if (std::fwrite(chunk.data(), count, 1, file) != 1) {
                return BodyEnd::kWriteFailed;
            }
            // A 32-bit count, as the bar takes it; wraps past 2 GiB instead of overflowing.
            received = static_cast<int32_t>(static_cast<uint32_t>(received) + static_cast<uint32_t>(count));
            if (m_nStop == 0) {
                ReportChunk(sink, received, total);
            }
            if (!rate.Record(count, MinimumRate::Clock::now())) {
                return BodyEnd::kTooSlow;
            }
            if (Expired()) {
                return BodyEnd::kCut;  // the run's time is up; the next run continues from here
            }
        }
    } catch (...) {
        return BodyEnd::kError;
    }
    CloseHandles();
    return BodyEnd::kComplete;
}

int32_t CHttpTransfer::QueryContentLength() {
    if (!m_hRequest) {
        return 0;
    }
    char text[kLengthTextSize] = {};
    if (!m_hRequest->QueryContentLength(text, sizeof text)) {
        return 0;
    }
    text[sizeof text - 1] = '\0';
    return LengthValue(text);
}

int CHttpTransfer::CloseHandles() {
    m_hRequest.reset();
    m_hRoot.reset();
    return 0;
}

int CHttpTransfer::SetStop(int32_t value) {
    m_nStop = value;
    return 0;
}

bool CHttpTransfer::Expired() const {
    return std::chrono::steady_clock::now() >= m_deadline;
}

std::chrono::milliseconds CHttpTransfer::TimeLeft() const {
    return WithinDeadline(m_limits.runWhole);
}

// What is left of `wanted` before the deadline, in whole milliseconds; 0 once it has passed.
std::chrono::milliseconds CHttpTransfer::WithinDeadline(std::chrono::milliseconds wanted) const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    return std::max(std::chrono::milliseconds(0), std::min(wanted, left));
}

// Opens the root handle and the URL on it, the opening bounded by `whole`; a handle that opened stays
// with the object either way.
int CHttpTransfer::OpenRequest(const std::string& url, const std::vector<std::string>& headers,
                               std::chrono::milliseconds whole) {
    whole = WithinDeadline(whole);
    if (whole.count() == 0) {
        return kOpenFailed;
    }
    m_hRoot = m_client->OpenRoot(kAgent);
    if (!m_hRoot) {
        return kOpenFailed;
    }
    m_hRoot->SetTimeout(HttpTimeout::kWhole, static_cast<uint32_t>(whole.count()));
    m_hRequest = m_hRoot->OpenUrl(url, headers);
    if (!m_hRequest) {
        return kUrlFailed;
    }
    return 0;
}

// A missing or destroyed window silences the reports.
void CHttpTransfer::ReportStart(StatusSink* sink, int32_t received, int32_t total) {
    TransferReport report;
    report.opening = true;
    report.received = received;
    report.expected = total;
    sink->ReportTransfer(report);
}

void CHttpTransfer::ReportChunk(StatusSink* sink, int32_t received, int32_t total) {
    if (!sink || !sink->IsProgressLive()) {
        return;
    }
    TransferReport report;
    report.received = received;
    report.expected = total;
    sink->ReportTransfer(report);
}
