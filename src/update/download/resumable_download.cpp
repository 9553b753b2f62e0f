#include "update/download/resumable_download.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>

#include "net/http_transfer.h"
#include "platform/own_file.h"
#include "update/download/partial_downloads.h"
#include "update/manifest/update_entry.h"

namespace {

// The file stream's own buffer, as a plain download's.
constexpr size_t kFileBufferSize = 64 * 1024;
// A validator is kept only when it is one line of plain text of a sensible length.
constexpr size_t kValidatorCapacity = 200;

bool IsPlainText(const std::string& text) {
    if (text.empty() || text.size() > kValidatorCapacity) {
        return false;
    }
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

// What If-Range can name: a strong ETag, else the Last-Modified date; empty when neither.
std::string ValidatorOf(const DownloadAnswer& answer) {
    if (IsPlainText(answer.etag) && answer.etag.compare(0, 2, "W/") != 0) {
        return "etag " + answer.etag;
    }
    if (IsPlainText(answer.lastModified)) {
        return "last-modified " + answer.lastModified;
    }
    return std::string();
}

// The validator's value as sent back in If-Range.
std::string ValidatorValue(const std::string& validator) {
    return validator.substr(validator.find(' ') + 1);
}

// "bytes <first>-<last>/<total>" starting at `first`; `total` is 0 when given as "*".
bool RangeStartsAt(const std::string& contentRange, uint64_t first, uint64_t& total) {
    unsigned long long start = 0, last = 0;
    char size[24] = "";
    if (std::sscanf(contentRange.c_str(), "bytes %llu-%llu/%23s", &start, &last, size) != 3 ||
        start != first || last < start) {
        return false;
    }
    total = size[0] == '*' ? 0 : std::strtoull(size, nullptr, 10);
    return total == 0 || total > last;
}

// The answer's own lengths against the payload's size: the Content-Range total and the Content-Length
// (added to the `held` bytes a continued download starts from), each where the server gave one.
bool AgreesWithSize(const DownloadAnswer& answer, uint64_t held, uint64_t rangeTotal, uint64_t payloadSize) {
    if (rangeTotal != 0 && rangeTotal != payloadSize) {
        return false;
    }
    return answer.length == 0 || (answer.length <= payloadSize && held + answer.length == payloadSize);
}

// The download starts again from its first byte, and what it held is not kept.
void Restart(PartialSlot& slot, PartialDownloads& partials) {
    slot.size = 0;
    slot.validator.clear();
    partials.Record(slot);
}

}  // namespace

ResumableDownload::Attempt ResumableDownload::Passing(DownloadResult why) {
    return Attempt{why, true};
}

ResumableDownload::Attempt ResumableDownload::Final(DownloadResult why) {
    return Attempt{why, false};
}

ResumableDownload::ResumableDownload(CHttpTransfer& transfer, PartialDownloads& partials, StatusSink& sink,
                                     DownloadRetry retry)
    : m_transfer(transfer), m_partials(partials), m_sink(sink), m_retry(std::move(retry)) {}

DownloadResult ResumableDownload::Fetch(const UpdateEntry& entry, const std::string& destination,
                                        std::optional<uint64_t> payloadSize) {
    PartialSlot slot = m_partials.Take(entry.expectedDigest, entry.url);
    if (payloadSize && slot.size > *payloadSize) {
        Restart(slot, m_partials);  // a part longer than the payload is no beginning of it
    }
    for (size_t attempt = 0;; ++attempt) {
        const Attempt result = TryOnce(slot, destination, payloadSize);
        if (result.result == DownloadResult::kDownloaded) {
            return m_partials.Complete(slot, destination) ? DownloadResult::kDownloaded
                                                          : DownloadResult::kNotWritten;
        }
        // Past the run's time every request fails at once: no pause waits for that.
        if (!result.mayPass || attempt == m_retry.pauses.size() || m_transfer.Expired()) {
            m_partials.Keep(slot);
            return result.result;
        }
        std::this_thread::sleep_for(m_retry.pauses[attempt]);
    }
}

ResumableDownload::Attempt ResumableDownload::TryOnce(PartialSlot& slot, const std::string& destination,
                                                      std::optional<uint64_t> payloadSize) {
    const bool resuming = slot.size > 0 && !slot.validator.empty();
    std::vector<std::string> headers;
    if (resuming) {
        headers.push_back("Range: bytes=" + std::to_string(slot.size) + "-");
        headers.push_back("If-Range: " + ValidatorValue(slot.validator));
    }
    DownloadAnswer answer;
    if (m_transfer.OpenDownload(slot.url, headers, answer) != 0) {
        return Passing(DownloadResult::kNoAnswer);  // no connection, refused, reset, a time-out
    }
    if (answer.status >= 500 && answer.status <= 599) {
        return Passing(DownloadResult::kRefused);
    }
    uint64_t total = 0;
    bool append = false;
    if (resuming && answer.status == 206) {
        append = RangeStartsAt(answer.contentRange, slot.size, total);
        if (!append) {
            Restart(slot, m_partials);  // not the rest that was asked for: start again
            return Passing(DownloadResult::kRefused);
        }
    } else if (resuming && answer.status == 416) {
        Restart(slot, m_partials);  // the part is not a beginning of the server's file
        return Passing(DownloadResult::kRefused);
    } else if (answer.status < 200 || answer.status > 299) {
        // 4xx, and anything else that is not the file
        return Final(answer.status == 404 || answer.status == 410 ? DownloadResult::kNotFound
                                                                  : DownloadResult::kRefused);
    } else {
        // The whole file, from its first byte: a fresh download, or the server chose to restart.
        slot.size = 0;
        slot.validator = ValidatorOf(answer);
        slot.length = answer.length;
    }
    if (append) {
        slot.length = total;
    }
    if (payloadSize && !AgreesWithSize(answer, append ? slot.size : 0, total, *payloadSize)) {
        Restart(slot, m_partials);
        return Final(DownloadResult::kNotTheFile);  // the server's file is not the one the manifest describes
    }
    // The most the file may hold: the manifest's size. Without one a file of any size still downloads
    // whole, as it always has (the run's deadline bounds it); what is kept of it when it stops is held
    // to the parts' budget by Keep, whatever length the server announced.
    m_partials.MakeRoom(slot, payloadSize, append ? total : answer.length);
    const uint64_t limit = payloadSize ? *payloadSize : std::numeric_limits<uint64_t>::max();
    // The record goes first, so that a kill at any moment finds every part file it describes.
    m_partials.Record(slot);
    if (append && slot.partPath.empty()) {
        return Passing(
            DownloadResult::kNotWritten);  // the part could not be kept on: the next attempt starts afresh
    }

    // A part, or the download's temporary file: the launcher's own, never written through a link.
    const std::string& path = slot.partPath.empty() ? destination : slot.partPath;
    std::unique_ptr<char[]> buffer(new char[kFileBufferSize]);
    StdioFile file(OpenOwnFile(path, append ? OwnFileAccess::kAppend : OwnFileAccess::kCreate));
    if (!file) {
        return Final(DownloadResult::kNotWritten);
    }
    std::setvbuf(file.get(), buffer.get(), _IOFBF, kFileBufferSize);
    // A fresh download's bar takes its total from the Content-Length, as it always has; a continued
    // one's from the whole file's size.
    const BodyEnd end = m_transfer.ReceiveBody(file.get(), static_cast<int64_t>(slot.size),
                                               append ? static_cast<int64_t>(total) : 0, limit, &m_sink);
    const bool closed = std::fclose(file.release()) == 0;
    m_partials.Measure(slot);
    if (end == BodyEnd::kTooLong) {
        Restart(slot, m_partials);
        return Final(DownloadResult::kNotTheFile);
    }
    if (!closed || end == BodyEnd::kWriteFailed) {
        // A full disk: the other parts give their space back, and the next attempt may then fit.
        return Attempt{DownloadResult::kNotWritten, m_partials.GiveBackSpace(slot.key)};
    }
    if (end == BodyEnd::kError) {
        return Final(DownloadResult::kNoAnswer);  // the read loop itself failed (memory ran out)
    }
    if (end != BodyEnd::kComplete) {
        return Passing(
            DownloadResult::kNoAnswer);  // cut, or below the minimum rate: the next attempt continues
    }
    return Attempt{DownloadResult::kDownloaded, false};
}
