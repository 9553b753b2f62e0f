/*
 * Reads a release file once to build a head and its fine groups in memory, then stores them under
 * names made from the file's digest. Each file goes to a ".partial" name first and takes its final
 * name only when complete, so a name that is present counts as finished and is skipped by later
 * builds. The head's own digest goes back to the caller even when nothing is written.
 */
#include "site/delta_writer.h"

#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "crypto/release_crypto.h"
#include "platform/stdio_file.h"
#include "site/file_handle.h"
#include "site/payload_writer.h"
#include "site/temp_file.h"
#include "update/delta/block_sums.h"
#include "update/delta/delta_format.h"
#include "util/base64.h"
#include "util/md5_digest.h"

namespace fs = std::filesystem;

namespace {

bool WriteBytes(const std::string& path, const std::string& bytes, std::string& error) {
    StdioFile out = OpenStdioFile(path, "wb");
    // Buffered bytes may fail to reach the disk until the stream is closed, so a full fwrite count
    // alone does not prove success.
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size() || !CloseWritten(out)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The head and the groups of the file at `source`, read once.
bool Describe(const std::string& source, ReleaseCrypto& crypto, DeltaHead& head, std::string& groups,
              std::string& error) {
    StdioFile in = OpenStdioFile(source, "rb");
    if (!in) {
        error = source + ": cannot be read";
        return false;
    }
    CMd5Digest md5;
    head.coarseSize = kPublishedCoarseBlock;
    head.fineSize = kPublishedFineBlock;
    std::vector<unsigned char> block(kPublishedCoarseBlock);
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), in.get());
        if (got == 0) {
            break;
        }
        head.fileSize += got;
        std::vector<BlockSumPair> fine;
        for (size_t at = 0; at < got; at += kPublishedFineBlock) {
            // The last fine block may be short: a file of 300000 bytes gives coarse blocks of
            // 131072, 131072 and 37856 bytes, with 64, 64 and 19 fine pairs, the last pair
            // covering 992 bytes.
            const size_t length = std::min<size_t>(kPublishedFineBlock, got - at);
            fine.push_back({WeakSum(block.data() + at, length), StrongSum(md5, block.data() + at, length)});
        }
        const std::string group = FormatFineGroup(fine);
        CoarseBlock coarse;
        coarse.sums = {WeakSum(block.data(), got), StrongSum(md5, block.data(), got)};
        // Taken over the same formatted bytes that are appended to `groups`, not over the file's
        // data.
        coarse.groupDigest = crypto.Sha256(group.data(), group.size());
        head.blocks.push_back(coarse);
        groups += group;
        // A short read means end of file or an error; ferror after the loop tells which. A file
        // that is an exact multiple of the block size ends on a read of 0 instead, and an empty
        // file gets no blocks.
        if (got < block.size()) {
            break;
        }
    }
    if (std::ferror(in.get())) {
        error = source + ": cannot be read";
        return false;
    }
    return true;
}

bool Present(const fs::path& path) {
    // With an error code the query does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

}  // namespace

bool WriteDeltaFiles(const std::string& source, const std::string& digest, const fs::path& filesDir,
                     bool plainCopy, bool dryRun, DeltaFiles& files, std::string& error) {
    const std::unique_ptr<ReleaseCrypto> crypto = CreateReleaseCrypto();
    DeltaHead head;
    std::string groups;
    if (!Describe(source, *crypto, head, groups, error)) {
        return false;
    }
    const std::string headBytes = FormatDeltaHead(head);
    files.headDigest = EncodeBase64(crypto->Sha256(headBytes.data(), headBytes.size()));
    if (dryRun) {
        return true;
    }
    const fs::path headPath = filesDir / (digest + kDeltaHeadSuffix);
    const fs::path groupsPath = filesDir / (digest + kDeltaGroupsSuffix);
    // The groups go up before the head, and the plain copy before both: a launcher that finds a head
    // finds what it points to.
    if (plainCopy && !Present(filesDir / digest)) {
        TempFile copy(filesDir / (digest + ".partial"));
        PayloadResult result;
        if (!WritePlainPayload(source, copy.path().string(), result, error)) {
            return false;
        }
        // `digest` comes from the caller's earlier read. Other bytes committed under that name
        // would be kept by every later build, since a present file is not rewritten.
        if (result.digest != digest) {
            error = source + ": changed while the site was being built; build again";
            return false;
        }
        if (!copy.CommitAs(filesDir / digest, error)) {
            return false;
        }
        files.storedBytes += result.payloadBytes;
    }
    for (const auto& [path, bytes] :
         {std::make_pair(groupsPath, &std::as_const(groups)), std::make_pair(headPath, &headBytes)}) {
        if (Present(path)) {
            continue;
        }
        TempFile pending(path.string() + ".partial");
        if (!WriteBytes(pending.path().string(), *bytes, error) || !pending.CommitAs(path, error)) {
            return false;
        }
        files.storedBytes += bytes->size();
    }
    return true;
}
