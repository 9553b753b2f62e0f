// The reports of several downloads in flight side by side, as one download for the front end: the
// status line names the file whose download began last, and the bar counts the bytes of every
// out-of-date file together, so that it moves once from empty to full. Each transfer reports through
// a lane of its own; every call reaches the front end's sink under one lock, one after another.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "net/status_sink.h"

class CombinedProgress {
  public:
    // `total`: the bytes of every out-of-date file whose size the manifest gives; a download that
    // announces another length as it opens (the server's, where the manifest gives none; a delta's
    // bytes to fetch) counts at that instead. `shown` must outlive this object.
    CombinedProgress(StatusSink& shown, uint64_t total, size_t lanes);
    ~CombinedProgress();
    CombinedProgress(const CombinedProgress&) = delete;
    CombinedProgress& operator=(const CombinedProgress&) = delete;

    // The sink of transfer `index`, valid as long as this object.
    StatusSink& Lane(size_t index);
    // Transfer `index` begins a file of `size` bytes (unknown: empty), or has ended it (whole or not:
    // the bar counts it as done either way).
    void BeginFile(size_t index, std::optional<uint64_t> size);
    void EndFile(size_t index);

  private:
    class LaneSink;
    struct LaneState {
        std::optional<uint64_t> size;  // the file's as counted in m_total; empty until known
        uint64_t received = 0;
    };

    bool IsStatusLive();
    bool IsProgressLive();
    void ReportFile(const FileReport& report);
    void ReportTransfer(size_t index, const TransferReport& report);

    StatusSink& m_shown;
    std::mutex m_lock;  // every call to m_shown, and everything below
    uint64_t m_total;
    uint64_t m_finished = 0;  // the bytes of the files that ended
    bool m_opened = false;    // the bar's first report went out
    std::vector<LaneState> m_states;
    std::vector<std::unique_ptr<LaneSink>> m_lanes;
};
