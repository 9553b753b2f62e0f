#include "update/delta/delta_rebuild.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <vector>

#include "crypto/release_crypto.h"
#include "net/http_transfer.h"
#include "net/status_sink.h"
#include "platform/own_file.h"
#include "platform/stdio_file.h"
#include "update/delta/block_scan.h"
#include "update/delta/delta_format.h"
#include "update/delta/range_fetcher.h"
#include "update/manifest/manifest_reader.h"
#include "update/manifest/update_entry.h"
#include "util/base64.h"
#include "util/md5_digest.h"

namespace {

constexpr size_t kCopyChunk = 1024 * 1024;
constexpr size_t kMd5TextLength = 32;

bool IsMd5Text(const std::string& text) {
    return text.size() == kMd5TextLength && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The site's directory of the entry's payload, where its delta files stand beside it.
std::string PayloadDirectory(const std::string& url) {
    return url.substr(0, url.rfind('/') + 1);
}

// One piece of the new file, in order: taken from the old file at `oldOffset`, or fetched.
struct Piece {
    uint64_t offset = 0;
    uint64_t length = 0;
    int64_t oldOffset = kNotHeld;
};

void AddPiece(std::vector<Piece>& pieces, uint64_t offset, uint64_t length, int64_t oldOffset) {
    if (!pieces.empty()) {
        Piece& last = pieces.back();
        const bool bothFetched = last.oldOffset == kNotHeld && oldOffset == kNotHeld;
        const bool bothFollow =
            last.oldOffset != kNotHeld && oldOffset != kNotHeld &&
            static_cast<uint64_t>(last.oldOffset) + last.length == static_cast<uint64_t>(oldOffset);
        if (bothFetched || bothFollow) {
            last.length += length;
            return;
        }
    }
    pieces.push_back(Piece{offset, length, oldOffset});
}

// The stretches of the old file that no held coarse block was found in. The fine blocks are looked
// for there only: the bytes around an edit stand beside the held blocks, never inside them, and a
// scan of these stretches instead of the whole file is what keeps the second pass short. Bytes the
// new file repeats from inside a held block are fetched instead of copied.
std::vector<ByteRange> Unclaimed(const std::vector<int64_t>& held, uint32_t blockSize) {
    std::vector<uint64_t> starts;
    for (int64_t offset : held) {
        if (offset != kNotHeld) {
            starts.push_back(static_cast<uint64_t>(offset));
        }
    }
    std::sort(starts.begin(), starts.end());
    std::vector<ByteRange> regions;
    uint64_t from = 0;
    for (uint64_t start : starts) {
        if (start > from) {
            regions.push_back({from, start - from});
        }
        from = std::max(from, start + blockSize);
    }
    regions.push_back({from, kWholeFile.length});
    return regions;
}

// The bar's counts are 32 bits, as the controls take them (net/status_sink.h).
int32_t BarCount(uint64_t value) {
    return static_cast<int32_t>(std::min<uint64_t>(value, INT32_MAX));
}

}  // namespace

// One rebuild's state, from the head to the rebuilt file.
class DeltaRebuild::Attempt {
  public:
    Attempt(DeltaRebuild& owner, const UpdateEntry& entry)
        : m_owner(owner), m_entry(entry), m_directory(PayloadDirectory(entry.url)) {}

    bool Run(const std::string& oldPath, const std::string& destination, std::string& digest);

  private:
    bool FetchHead();
    bool FetchGroups(const std::vector<size_t>& lacking, std::vector<std::vector<BlockSumPair>>& groups);
    bool Fetch(const std::string& url, uint64_t total, const std::vector<ByteRange>& ranges,
               const BeforeRange& ready, const TakeRange& take);
    std::vector<Piece> Plan(const std::string& oldPath, std::FILE* oldFile, bool& ok);
    bool Write(std::FILE* oldFile, const std::vector<Piece>& pieces, const std::string& destination,
               std::string& digest);
    uint64_t PayloadSize() const;

    DeltaRebuild& m_owner;
    const UpdateEntry& m_entry;
    std::string m_directory;
    DeltaHead m_head;
};

DeltaRebuild::DeltaRebuild(CHttpTransfer& transfer, CMd5Digest& md5, StatusSink& sink,
                           TransferMaker makeTransfer)
    : m_transfer(transfer), m_md5(md5), m_sink(sink), m_makeTransfer(std::move(makeTransfer)) {}

DeltaRebuild::~DeltaRebuild() = default;

bool DeltaRebuild::Offered(const UpdateEntry& entry) {
    std::string digest;
    return entry.fileSize && *entry.fileSize > 0 && IsMd5Text(entry.expectedDigest) &&
           entry.url.find('/') != std::string::npos && DecodeBase64(entry.deltaDigest, digest) &&
           digest.size() == kSha256Size;
}

bool DeltaRebuild::Rebuild(const UpdateEntry& entry, const std::string& oldPath,
                           const std::string& destination, std::string& digest) {
    m_cost = DeltaCost();
    digest.clear();
    if (!Offered(entry)) {
        return false;
    }
    if (!m_crypto) {
        m_crypto = CreateReleaseCrypto();
    }
    Attempt attempt(*this, entry);
    return attempt.Run(oldPath, destination, digest);
}

// What the whole download would fetch instead; the file's size where the manifest gives no other.
uint64_t DeltaRebuild::Attempt::PayloadSize() const {
    return ::PayloadSize(m_entry, IsZipDownload(m_entry.url)).value_or(*m_entry.fileSize);
}

bool DeltaRebuild::Attempt::Run(const std::string& oldPath, const std::string& destination,
                                std::string& digest) {
    StdioFile oldFile = OpenStdioFile(oldPath, "rb");
    if (!oldFile || !FetchHead()) {
        return false;
    }
    bool planned = false;
    const std::vector<Piece> pieces = Plan(oldPath, oldFile.get(), planned);
    if (!planned) {
        return false;
    }
    DeltaCost& cost = m_owner.m_cost;
    for (const Piece& piece : pieces) {
        (piece.oldOffset == kNotHeld ? cost.pieceBytes : cost.heldBytes) += piece.length;
    }
    if (static_cast<double>(cost.pieceBytes + cost.describedBytes) >
        kMostOfTheFile * static_cast<double>(PayloadSize())) {
        return false;
    }
    return Write(oldFile.get(), pieces, destination, digest);
}

bool DeltaRebuild::Attempt::FetchHead() {
    std::string bytes;
    std::string expected;
    DecodeBase64(m_entry.deltaDigest, expected);
    ++m_owner.m_cost.requests;
    // What the server sends is used only once its SHA-256 is the one the entry gives: a damaged or
    // altered head, or an error page, is never read.
    if (m_owner.m_transfer.FetchText(m_directory + m_entry.expectedDigest + kDeltaHeadSuffix, bytes) != 0) {
        return false;
    }
    m_owner.m_cost.describedBytes += bytes.size();
    return m_owner.m_crypto->Sha256(bytes.data(), bytes.size()) == expected &&
           ParseDeltaHead(bytes, m_head) && m_head.fileSize == *m_entry.fileSize;
}

bool DeltaRebuild::Attempt::Fetch(const std::string& url, uint64_t total,
                                  const std::vector<ByteRange>& ranges, const BeforeRange& ready,
                                  const TakeRange& take) {
    size_t& requests = m_owner.m_cost.requests;
    if (m_owner.m_makeTransfer) {
        return FetchRanges(m_owner.m_makeTransfer, url, total, ranges, ready, take, requests);
    }
    // One range after another on the run's own connection.
    for (size_t index = 0; index < ranges.size(); ++index) {
        if (ready && !ready(index)) {
            return false;
        }
        std::string bytes;
        ++requests;
        if (!FetchRange(m_owner.m_transfer, url, total, ranges[index], bytes) || !take(index, bytes)) {
            return false;
        }
    }
    return true;
}

bool DeltaRebuild::Attempt::FetchGroups(const std::vector<size_t>& lacking,
                                        std::vector<std::vector<BlockSumPair>>& groups) {
    const std::string url = m_directory + m_entry.expectedDigest + kDeltaGroupsSuffix;
    const size_t last = m_head.blocks.size() - 1;
    const uint64_t groupsSize = m_head.GroupOffset(last) + m_head.FineCount(last) * kDeltaFineEntrySize;
    auto groupEnd = [&](size_t block) {
        return m_head.GroupOffset(block) + m_head.FineCount(block) * kDeltaFineEntrySize;
    };
    // Neighbouring groups come in one range, of at most a piece's length; `firstOf` is each range's
    // first lacking block.
    std::vector<ByteRange> ranges;
    std::vector<size_t> firstOf;
    for (size_t i = 0; i < lacking.size(); ++i) {
        const size_t block = lacking[i];
        if (i > 0 && block == lacking[i - 1] + 1 && groupEnd(block) - ranges.back().first <= kLongestPiece) {
            ranges.back().length = groupEnd(block) - ranges.back().first;
            continue;
        }
        ranges.push_back({m_head.GroupOffset(block), groupEnd(block) - m_head.GroupOffset(block)});
        firstOf.push_back(i);
    }
    firstOf.push_back(lacking.size());
    return Fetch(url, groupsSize, ranges, nullptr, [&](size_t index, const std::string& bytes) {
        m_owner.m_cost.describedBytes += bytes.size();
        for (size_t i = firstOf[index]; i < firstOf[index + 1]; ++i) {
            const size_t block = lacking[i];
            const size_t at = static_cast<size_t>(m_head.GroupOffset(block) - ranges[index].first);
            const std::string group = bytes.substr(at, m_head.FineCount(block) * kDeltaFineEntrySize);
            // A group is used only when it is the one the checked head describes.
            if (m_owner.m_crypto->Sha256(group.data(), group.size()) != m_head.blocks[block].groupDigest ||
                !ParseFineGroup(group, m_head.FineCount(block), groups[block])) {
                return false;
            }
        }
        return true;
    });
}

std::vector<Piece> DeltaRebuild::Attempt::Plan(const std::string& oldPath, std::FILE* oldFile, bool& ok) {
    ok = false;
    std::vector<Piece> pieces;
    // Coarse blocks first; the last one, when short, is always looked for among the fine blocks.
    std::vector<BlockSumPair> coarse;
    const bool shortEnd = m_head.CoarseLength(m_head.blocks.size() - 1) < m_head.coarseSize;
    for (size_t i = 0; i + (shortEnd ? 1 : 0) < m_head.blocks.size(); ++i) {
        coarse.push_back(m_head.blocks[i].sums);
    }
    std::vector<int64_t> coarseHeld;
    if (!FindHeldBlocksAtOnce(oldPath, m_head.fileSize, m_head.coarseSize, coarse, m_owner.m_md5, coarseHeld)) {
        return pieces;
    }
    coarseHeld.resize(m_head.blocks.size(), kNotHeld);
    std::vector<size_t> lacking;
    for (size_t i = 0; i < coarseHeld.size(); ++i) {
        if (coarseHeld[i] == kNotHeld) {
            lacking.push_back(i);
        }
    }
    std::vector<std::vector<BlockSumPair>> groups(m_head.blocks.size());
    if (!FetchGroups(lacking, groups)) {
        return pieces;
    }
    // The fine blocks of the lacking coarse ones, all but a short last block of the file.
    std::vector<BlockSumPair> fine;
    for (size_t block : lacking) {
        for (size_t k = 0; k < groups[block].size(); ++k) {
            const uint64_t start = block * static_cast<uint64_t>(m_head.coarseSize) + k * m_head.fineSize;
            if (start + m_head.fineSize <= m_head.fileSize) {
                fine.push_back(groups[block][k]);
            }
        }
    }
    std::vector<int64_t> fineHeld;
    if (!FindHeldBlocks(oldFile, Unclaimed(coarseHeld, m_head.coarseSize), m_head.fineSize, fine,
                        m_owner.m_md5, fineHeld)) {
        return pieces;
    }
    size_t nextFine = 0;
    for (size_t block = 0; block < m_head.blocks.size(); ++block) {
        const uint64_t blockStart = block * static_cast<uint64_t>(m_head.coarseSize);
        if (coarseHeld[block] != kNotHeld) {
            AddPiece(pieces, blockStart, m_head.CoarseLength(block), coarseHeld[block]);
            continue;
        }
        for (size_t k = 0; k < groups[block].size(); ++k) {
            const uint64_t start = blockStart + k * m_head.fineSize;
            const uint64_t length = std::min<uint64_t>(m_head.fineSize, m_head.fileSize - start);
            const int64_t held = length == m_head.fineSize ? fineHeld[nextFine++] : kNotHeld;
            AddPiece(pieces, start, length, held);
        }
    }
    ok = true;
    return pieces;
}

bool DeltaRebuild::Attempt::Write(std::FILE* oldFile, const std::vector<Piece>& pieces,
                                  const std::string& destination, std::string& digest) {
    StdioFile out(OpenOwnFile(destination, OwnFileAccess::kCreate));
    if (!out) {
        return false;
    }
    // Every byte is digested as it is written, in the file's order, so that the rebuilt file's check
    // costs no second read of it.
    CMd5Digest& md5 = m_owner.m_md5;
    CMd5Digest::Context context;
    md5.Begin(context);
    auto put = [&](const void* bytes, size_t size) {
        md5.Add(context, static_cast<const unsigned char*>(bytes), size);
        return std::fwrite(bytes, 1, size, out.get()) == size;
    };
    // The fetched pieces as ranges of at most a piece's length; `next` walks the plan in step with
    // them, copying the held pieces in between from the old file.
    std::vector<ByteRange> ranges;
    for (const Piece& piece : pieces) {
        if (piece.oldOffset == kNotHeld) {
            for (const ByteRange& range : SplitRange({piece.offset, piece.length})) {
                ranges.push_back(range);
            }
        }
    }
    std::vector<char> chunk(kCopyChunk);
    size_t next = 0;
    auto copyHeld = [&](uint64_t upTo) {
        for (; next < pieces.size() && pieces[next].oldOffset != kNotHeld && pieces[next].offset < upTo;
             ++next) {
            const Piece& piece = pieces[next];
            if (!SeekStdioFile(oldFile, static_cast<uint64_t>(piece.oldOffset))) {
                return false;
            }
            for (uint64_t left = piece.length; left > 0;) {
                const size_t size = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
                if (std::fread(chunk.data(), 1, size, oldFile) != size || !put(chunk.data(), size)) {
                    return false;
                }
                left -= size;
            }
        }
        return true;
    };
    StatusSink& sink = m_owner.m_sink;
    const uint64_t toFetch = m_owner.m_cost.pieceBytes;
    uint64_t fetched = 0;
    if (sink.IsProgressLive()) {
        sink.ReportTransfer(TransferReport{true, 0, BarCount(std::max<uint64_t>(toFetch, 1))});
    }
    // The held pieces before a range are copied while it is on its way.
    const bool written =
        Fetch(m_directory + m_entry.expectedDigest, m_head.fileSize, ranges,
              [&](size_t index) { return copyHeld(ranges[index].first); },
              [&](size_t index, const std::string& bytes) {
                  const ByteRange& range = ranges[index];
                  if (!put(bytes.data(), bytes.size())) {
                      return false;
                  }
                  // Past the fetched piece this range belongs to, once it is whole.
                  if (next < pieces.size() && pieces[next].oldOffset == kNotHeld &&
                      range.first + range.length >= pieces[next].offset + pieces[next].length) {
                      ++next;
                  }
                  fetched += bytes.size();
                  // The bar counts the bytes fetched against the bytes to fetch.
                  if (sink.IsProgressLive()) {
                      sink.ReportTransfer(TransferReport{false, BarCount(fetched), BarCount(toFetch)});
                  }
                  return true;
              });
    if (!written || !copyHeld(UINT64_MAX) || next != pieces.size() || std::fclose(out.release()) != 0) {
        return false;
    }
    char text[kMd5TextLength + 1] = "";
    md5.FinishText(context, text);
    digest = text;
    return true;
}
