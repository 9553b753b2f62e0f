/*
 * Copies a release file to its payload while digesting the same bytes it writes, and renders
 * digests as text. The digest and the payload size are set only once the copy has been closed
 * without error, so a failure leaves both as they were.
 */
#include "site/payload_writer.h"

#include <vector>

#include "site/file_handle.h"
#include "util/md5_digest.h"

std::string DigestText(const unsigned char digest[16]) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // High four bits first: 0x3F becomes "3f".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

bool WritePlainPayload(const std::string& sourcePath, const std::string& destinationPath,
                       PayloadResult& result, std::string& error) {
    StdioFile in = OpenStdioFile(sourcePath, "rb");
    if (!in) {
        error = "cannot read " + sourcePath;
        return false;
    }
    StdioFile out = OpenStdioFile(destinationPath, "wb");
    if (!out) {
        error = "cannot create " + destinationPath;
        return false;
    }
    CMd5Digest md5;
    CMd5Digest::Context context;
    md5.Begin(context);
    std::vector<unsigned char> buffer(1 << 16);
    result.sourceBytes = 0;
    for (;;) {
        size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        // fread returns 0 at the end of the file and on an error alike; ferror below tells them
        // apart.
        if (got == 0) {
            break;
        }
        md5.Add(context, buffer.data(), got);
        if (std::fwrite(buffer.data(), 1, got, out.get()) != got) {
            error = "cannot write " + destinationPath;
            return false;
        }
        result.sourceBytes += got;
    }
    unsigned char digest[16];
    md5.Finish(context, digest);
    if (std::ferror(in.get())) {
        error = "read error in " + sourcePath;
        return false;
    }
    // Written bytes may still sit in the stdio buffer, so a full disk can first show up here.
    if (!CloseWritten(out)) {
        error = "cannot write " + destinationPath;
        return false;
    }
    result.digest = DigestText(digest);
    result.payloadBytes = result.sourceBytes;
    return true;
}
