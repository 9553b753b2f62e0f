#include "update/combined_progress.h"

#include <algorithm>
#include <climits>

class CombinedProgress::LaneSink : public StatusSink {
  public:
    LaneSink(CombinedProgress& owner, size_t index) : m_owner(owner), m_index(index) {}

    bool IsStatusLive() override { return m_owner.IsStatusLive(); }
    bool IsProgressLive() override { return m_owner.IsProgressLive(); }
    void ReportFile(const FileReport& report) override { m_owner.ReportFile(report); }
    void ReportTransfer(const TransferReport& report) override { m_owner.ReportTransfer(m_index, report); }

  private:
    CombinedProgress& m_owner;
    size_t m_index;
};

CombinedProgress::CombinedProgress(StatusSink& shown, uint64_t total, size_t lanes)
    : m_shown(shown), m_total(total), m_states(lanes) {
    for (size_t index = 0; index < lanes; ++index) {
        m_lanes.push_back(std::make_unique<LaneSink>(*this, index));
    }
}

CombinedProgress::~CombinedProgress() = default;

StatusSink& CombinedProgress::Lane(size_t index) {
    return *m_lanes.at(index);
}

void CombinedProgress::BeginFile(size_t index, std::optional<uint64_t> size) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_states.at(index) = LaneState{size, 0};
}

void CombinedProgress::EndFile(size_t index) {
    std::lock_guard<std::mutex> hold(m_lock);
    LaneState& state = m_states.at(index);
    // A file that failed or came shorter still counts whole: the bar ends full.
    m_finished += state.size ? *state.size : state.received;
    if (!state.size) {
        m_total += state.received;
    }
    state = LaneState();
}

bool CombinedProgress::IsStatusLive() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_shown.IsStatusLive();
}

bool CombinedProgress::IsProgressLive() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_shown.IsProgressLive();
}

void CombinedProgress::ReportFile(const FileReport& report) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_shown.ReportFile(report);
}

void CombinedProgress::ReportTransfer(size_t index, const TransferReport& report) {
    std::lock_guard<std::mutex> hold(m_lock);
    LaneState& state = m_states.at(index);
    // A file counts at what its download announces as it opens: the length its server gave when the
    // manifest has no size, and what a delta has left to fetch, a small part of the file. Past the
    // bar's 32 bits the manifest's size stands.
    if (report.opening && report.expected > 1 && report.expected < INT32_MAX) {
        if (state.size) {
            m_total -= *state.size;
        }
        state.size = static_cast<uint64_t>(report.expected);
        m_total += *state.size;
    }
    const uint64_t received = static_cast<uint32_t>(report.received);
    state.received = state.size ? std::min(received, *state.size) : received;

    uint64_t done = m_finished;
    uint64_t total = m_total;
    for (const LaneState& lane : m_states) {
        done += lane.received;
        if (!lane.size) {
            total += lane.received;  // of unknown size: as far as it got
        }
    }
    done = std::min(done, total);
    TransferReport combined;
    combined.opening = !m_opened;
    m_opened = true;
    // The bar's counts are 32 bits: a larger total is shown to scale.
    if (total > static_cast<uint64_t>(INT32_MAX)) {
        combined.expected = INT32_MAX;
        combined.received =
            static_cast<int32_t>(static_cast<double>(done) / static_cast<double>(total) * INT32_MAX);
    } else {
        combined.expected = total > 0 ? static_cast<int32_t>(total) : 1;
        combined.received = static_cast<int32_t>(done);
    }
    m_shown.ReportTransfer(combined);
}
