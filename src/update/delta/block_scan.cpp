#include "update/delta/block_scan.h"

#include <algorithm>
#include <thread>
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

bool FindHeldBlocksAtOnce(const std::string& path, uint64_t sizeHint, uint32_t blockSize,
                          const std::vector<BlockSumPair>& blocks, CMd5Digest& md5, std::vector<int64_t>& offsets) {
    const uint64_t stride = std::max<uint64_t>(sizeHint / kScanSections, blockSize);
    std::vector<std::vector<int64_t>> found(kScanSections);
    // Not std::vector<bool>: each thread writes its own element.
    std::vector<char> scanned(kScanSections, 0);
    auto scan = [&](size_t section) {
        try {
            // A window belongs to the stretch it starts in, so each one reads a block's length less a
            // byte into the next; the last one reads on to the end.
            const uint64_t first = section * stride;
            const ByteRange region{first,
                                   section + 1 == kScanSections ? kWholeFile.length : stride + blockSize - 1};
            const StdioFile file = OpenStdioFile(path, "rb");
            scanned[section] = file && FindHeldBlocks(file.get(), {region}, blockSize, blocks, md5, found[section]);
        } catch (...) {
            scanned[section] = 0;  // memory ran out: the scan fails as an unreadable file would
        }
    };
    std::vector<std::thread> threads;
    try {
        for (size_t section = 1; section < kScanSections; ++section) {
            threads.emplace_back(scan, section);
        }
    } catch (...) {
        // No thread to be had: the stretches it would have scanned count as unread.
    }
    scan(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    offsets.assign(blocks.size(), kNotHeld);
    for (size_t section = 0; section < kScanSections; ++section) {
        if (!scanned[section]) {
            return false;
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (offsets[i] == kNotHeld) {
                offsets[i] = found[section][i];
            }
        }
    }
    return true;
}
