#include "update/delta/delta_rebuild.h"

#include <cstdio>
#include <vector>

#include "crypto/release_crypto.h"
#include "net/http_transfer.h"
#include "platform/own_file.h"
#include "platform/stdio_file.h"
#include "update/delta/block_scan.h"
#include "update/delta/delta_format.h"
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

std::string RangeHeader(uint64_t first, uint64_t length) {
    return "Range: bytes=" + std::to_string(first) + "-" + std::to_string(first + length - 1);
}

// A partial answer holding exactly the range asked for; a server that sends the whole body, or
// another part, is no server a delta can use.
bool IsExactRange(const DownloadAnswer& answer, uint64_t first, uint64_t length, uint64_t total) {
    const std::string expected = "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) +
                                 "/" + std::to_string(total);
    return answer.status == 206 && answer.contentRange == expected && answer.length == length;
}

}  // namespace

// One rebuild's state, from the head to the rebuilt file.
class DeltaRebuild::Attempt {
  public:
    Attempt(DeltaRebuild& owner, const UpdateEntry& entry)
        : m_owner(owner), m_entry(entry), m_directory(PayloadDirectory(entry.url)) {}

    bool Run(const std::string& oldPath, const std::string& destination);

  private:
    bool FetchHead();
    bool FetchGroups(const std::vector<size_t>& lacking, std::vector<std::vector<BlockSumPair>>& groups);
    bool FetchBytes(const std::string& url, uint64_t first, uint64_t length, uint64_t total,
                    std::string& out);
    std::vector<Piece> Plan(std::FILE* oldFile, bool& ok);
    bool Write(std::FILE* oldFile, const std::vector<Piece>& pieces, const std::string& destination);
    uint64_t PayloadSize() const;

    DeltaRebuild& m_owner;
    const UpdateEntry& m_entry;
    std::string m_directory;
    DeltaHead m_head;
};

DeltaRebuild::DeltaRebuild(CHttpTransfer& transfer, CMd5Digest& md5, StatusSink& sink)
    : m_transfer(transfer), m_md5(md5), m_sink(sink) {}

DeltaRebuild::~DeltaRebuild() = default;

bool DeltaRebuild::Offered(const UpdateEntry& entry) {
    std::string digest;
    return entry.fileSize && *entry.fileSize > 0 && IsMd5Text(entry.expectedDigest) &&
           entry.url.find('/') != std::string::npos && DecodeBase64(entry.deltaDigest, digest) &&
           digest.size() == kSha256Size;
}

bool DeltaRebuild::Rebuild(const UpdateEntry& entry, const std::string& oldPath,
                           const std::string& destination) {
    m_cost = DeltaCost();
    if (!Offered(entry)) {
        return false;
    }
    if (!m_crypto) {
        m_crypto = CreateReleaseCrypto();
    }
    Attempt attempt(*this, entry);
    return attempt.Run(oldPath, destination);
}

uint64_t DeltaRebuild::Attempt::PayloadSize() const {
    const bool zip = m_entry.archiveSize.has_value();
    return zip ? *m_entry.archiveSize : *m_entry.fileSize;
}

bool DeltaRebuild::Attempt::Run(const std::string& oldPath, const std::string& destination) {
    StdioFile oldFile = OpenStdioFile(oldPath, "rb");
    if (!oldFile || !FetchHead()) {
        return false;
    }
    bool planned = false;
    const std::vector<Piece> pieces = Plan(oldFile.get(), planned);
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
    return Write(oldFile.get(), pieces, destination);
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

bool DeltaRebuild::Attempt::FetchBytes(const std::string& url, uint64_t first, uint64_t length,
                                       uint64_t total, std::string& out) {
    CHttpTransfer& transfer = m_owner.m_transfer;
    DownloadAnswer answer;
    ++m_owner.m_cost.requests;
    if (transfer.OpenDownload(url, {RangeHeader(first, length)}, answer) != 0 ||
        !IsExactRange(answer, first, length, total)) {
        transfer.CloseHandles();
        return false;
    }
    const bool received = transfer.ReceiveBytes(out, length) && out.size() == length;
    m_owner.m_cost.describedBytes += out.size();
    return received;
}

bool DeltaRebuild::Attempt::FetchGroups(const std::vector<size_t>& lacking,
                                        std::vector<std::vector<BlockSumPair>>& groups) {
    const std::string url = m_directory + m_entry.expectedDigest + kDeltaGroupsSuffix;
    const size_t last = m_head.blocks.size() - 1;
    const uint64_t groupsSize = m_head.GroupOffset(last) + m_head.FineCount(last) * kDeltaFineEntrySize;
    // Neighbouring groups come in one range.
    for (size_t first = 0; first < lacking.size();) {
        size_t end = first + 1;
        while (end < lacking.size() && lacking[end] == lacking[end - 1] + 1) {
            ++end;
        }
        const uint64_t from = m_head.GroupOffset(lacking[first]);
        const uint64_t to =
            m_head.GroupOffset(lacking[end - 1]) + m_head.FineCount(lacking[end - 1]) * kDeltaFineEntrySize;
        std::string bytes;
        if (!FetchBytes(url, from, to - from, groupsSize, bytes)) {
            return false;
        }
        for (size_t i = first; i < end; ++i) {
            const size_t block = lacking[i];
            const size_t at = static_cast<size_t>(m_head.GroupOffset(block) - from);
            const std::string group = bytes.substr(at, m_head.FineCount(block) * kDeltaFineEntrySize);
            // A group is used only when it is the one the checked head describes.
            if (m_owner.m_crypto->Sha256(group.data(), group.size()) != m_head.blocks[block].groupDigest ||
                !ParseFineGroup(group, m_head.FineCount(block), groups[block])) {
                return false;
            }
        }
        first = end;
    }
    return true;
}

std::vector<Piece> DeltaRebuild::Attempt::Plan(std::FILE* oldFile, bool& ok) {
    ok = false;
    std::vector<Piece> pieces;
    // Coarse blocks first; the last one, when short, is always looked for among the fine blocks.
    std::vector<BlockSumPair> coarse;
    const bool shortEnd = m_head.CoarseLength(m_head.blocks.size() - 1) < m_head.coarseSize;
    for (size_t i = 0; i + (shortEnd ? 1 : 0) < m_head.blocks.size(); ++i) {
        coarse.push_back(m_head.blocks[i].sums);
    }
    std::vector<int64_t> coarseHeld;
    if (!FindHeldBlocks(oldFile, m_head.coarseSize, coarse, m_owner.m_md5, coarseHeld)) {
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
    if (!SeekStdioFile(oldFile, 0) ||
        !FindHeldBlocks(oldFile, m_head.fineSize, fine, m_owner.m_md5, fineHeld)) {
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
                                  const std::string& destination) {
    StdioFile out(OpenOwnFile(destination, OwnFileAccess::kCreate));
    if (!out) {
        return false;
    }
    CHttpTransfer& transfer = m_owner.m_transfer;
    const std::string url = m_directory + m_entry.expectedDigest;
    const uint64_t toFetch = m_owner.m_cost.pieceBytes;
    uint64_t fetched = 0;
    std::vector<char> chunk(kCopyChunk);
    for (const Piece& piece : pieces) {
        if (piece.oldOffset != kNotHeld) {
            if (!SeekStdioFile(oldFile, static_cast<uint64_t>(piece.oldOffset))) {
                return false;
            }
            for (uint64_t left = piece.length; left > 0;) {
                const size_t size = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
                if (std::fread(chunk.data(), 1, size, oldFile) != size ||
                    std::fwrite(chunk.data(), 1, size, out.get()) != size) {
                    return false;
                }
                left -= size;
            }
            continue;
        }
        DownloadAnswer answer;
        ++m_owner.m_cost.requests;
        if (transfer.OpenDownload(url, {RangeHeader(piece.offset, piece.length)}, answer) != 0 ||
            !IsExactRange(answer, piece.offset, piece.length, m_head.fileSize)) {
            transfer.CloseHandles();
            return false;
        }
        // The bar counts the bytes fetched against the bytes to fetch, so a small delta fills it.
        const BodyEnd end =
            transfer.ReceiveBody(out.get(), static_cast<int64_t>(fetched), static_cast<int64_t>(toFetch),
                                 fetched + piece.length, &m_owner.m_sink);
        if (end != BodyEnd::kComplete) {
            transfer.CloseHandles();
            return false;
        }
        fetched += piece.length;
    }
    return std::fclose(out.release()) == 0;
}
