#include "update/delta/block_scan.h"

#include <algorithm>
#include <utility>

#include "platform/stdio_file.h"
#include "update/delta/block_sums.h"

namespace {

// What the old file is read in: enough that the window's refills are rare.
constexpr size_t kReadSize = 4 * 1024 * 1024;
// A bit per weak sum's low bits turns away nearly every position before any search.
constexpr uint32_t kFilterBits = 1u << 22;

class WeakIndex {
  public:
    explicit WeakIndex(const std::vector<BlockSumPair>& blocks) : m_filter(kFilterBits / 64, 0) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            m_sorted.emplace_back(blocks[i].weak, i);
            const uint32_t bit = blocks[i].weak & (kFilterBits - 1);
            m_filter[bit >> 6] |= uint64_t{1} << (bit & 63);
        }
        std::sort(m_sorted.begin(), m_sorted.end());
    }

    bool MayHold(uint32_t weak) const {
        const uint32_t bit = weak & (kFilterBits - 1);
        return (m_filter[bit >> 6] >> (bit & 63)) & 1;
    }

    // The blocks whose weak sum is `weak`.
    std::pair<std::vector<std::pair<uint32_t, size_t>>::const_iterator,
              std::vector<std::pair<uint32_t, size_t>>::const_iterator>
    Candidates(uint32_t weak) const {
        return std::equal_range(m_sorted.begin(), m_sorted.end(), std::make_pair(weak, size_t{0}),
                                [](const auto& a, const auto& b) { return a.first < b.first; });
    }

  private:
    std::vector<uint64_t> m_filter;
    std::vector<std::pair<uint32_t, size_t>> m_sorted;
};

}  // namespace

bool FindHeldBlocks(std::FILE* oldFile, const std::vector<ByteRange>& regions, uint32_t blockSize,
                    const std::vector<BlockSumPair>& blocks, CMd5Digest& md5, std::vector<int64_t>& offsets) {
    offsets.assign(blocks.size(), kNotHeld);
    if (blocks.empty()) {
        return true;
    }
    const WeakIndex index(blocks);
    size_t missing = blocks.size();
    // Whether the window at `window` holds blocks still missing; every one with its bytes is then held
    // there (a file of repeated blocks needs only one of them).
    auto take = [&](const unsigned char* window, uint32_t weak, uint64_t offset) {
        bool found = false;
        uint64_t strong = 0;
        bool strongKnown = false;
        for (auto [it, end] = index.Candidates(weak); it != end; ++it) {
            if (offsets[it->second] != kNotHeld) {
                continue;
            }
            if (!strongKnown) {
                strong = StrongSum(md5, window, blockSize);
                strongKnown = true;
            }
            if (blocks[it->second].strong == strong) {
                offsets[it->second] = static_cast<int64_t>(offset);
                --missing;
                found = true;
            }
        }
        return found;
    };
    std::vector<unsigned char> buffer(kReadSize + blockSize);
    for (const ByteRange& region : regions) {
        if (missing == 0) {
            break;
        }
        if (region.length < blockSize) {
            continue;
        }
        if (!SeekStdioFile(oldFile, region.first)) {
            return false;
        }
        uint64_t unread = region.length;
        uint64_t bufferStart = region.first;  // the old file's offset of buffer[0]
        size_t filled = 0;
        size_t at = 0;  // the window's start in the buffer
        bool rolling = false;
        bool atEnd = false;
        RollingSum sum;
        while (missing > 0) {
            // The window and the byte after it must be in the buffer.
            if (at + blockSize + 1 > filled && !atEnd) {
                std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(at),
                          buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
                bufferStart += at;
                filled -= at;
                at = 0;
                const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size() - filled, unread));
                const size_t got = std::fread(buffer.data() + filled, 1, want, oldFile);
                if (std::ferror(oldFile)) {
                    return false;
                }
                filled += got;
                unread -= got;
                atEnd = got == 0 || unread == 0 || std::feof(oldFile);
            }
            if (at + blockSize > filled) {
                break;  // the region's end
            }
            const unsigned char* bytes = buffer.data();
            if (!rolling) {
                sum.Start(bytes + at, blockSize);
                rolling = true;
            }
            // The tight part: one roll and one filter look per byte, up to the last window that has a
            // byte after it in the buffer.
            bool found = false;
            const size_t last = filled - blockSize;
            for (;; ++at) {
                const uint32_t weak = sum.Value();
                if (index.MayHold(weak) && take(bytes + at, weak, bufferStart + at)) {
                    found = true;
                    break;
                }
                if (at == last) {
                    break;
                }
                sum.Roll(bytes[at], bytes[at + blockSize]);
            }
            if (found) {
                at += blockSize;
                rolling = false;
            } else if (atEnd) {
                break;  // the last window of the region was looked at
            }
        }
    }
    return true;
}
