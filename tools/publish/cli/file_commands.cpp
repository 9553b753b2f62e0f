// lorvane-publish digest and extract: single files, as the launcher sees them.
#include <filesystem>
#include <iostream>

#include "cli/command_args.h"
#include "cli/publish_commands.h"
#include "platform/file.h"
#include "signing/signing_key.h"
#include "util/base64.h"
#include "util/md5_digest.h"
#include "zip/first_entry_extraction.h"

namespace {

// md5sum's form, including its escape of names that hold a backslash or a line break.
std::string DigestLine(const std::string& digest, const std::string& name) {
    // The escape is all or nothing for a name: a backslash alone turns it on, and then each
    // backslash, line feed and carriage return is written as two characters. For the name a\b the
    // line is a backslash, the digest, two spaces, then a\\b.
    bool escape = name.find_first_of("\\\n\r") != std::string::npos;
    std::string shown;
    for (char c : name) {
        if (escape && c == '\\') {
            shown += "\\\\";
        } else if (escape && c == '\n') {
            shown += "\\n";
        } else if (escape && c == '\r') {
            shown += "\\r";
        } else {
            shown += c;
        }
    }
    // The leading backslash tells a reader of the list that the name must be unescaped; without it
    // an escaped name would be taken literally.
    return (escape ? "\\" : "") + digest + "  " + shown;
}

}  // namespace

int RunDigest(const std::vector<std::string>& files) {
    if (files.empty()) {
        return UsageError("digest", "digest needs at least one FILE");
    }
    CMd5Digest md5;
    // One bad FILE does not stop the run: the others still get their lines on standard output, and
    // the status stays kExitRefused once set.
    int status = kExitDone;
    for (const std::string& file : files) {
        std::error_code error;
        char digest[52] = "";
        // Directories are sorted out first to get a message of their own. The error_code overload
        // does not throw; a missing path yields false and goes on to DigestFile.
        if (std::filesystem::is_directory(file, error)) {
            std::cerr << "lorvane-publish: " << file << ": is a directory\n";
            status = kExitRefused;
        } else if (md5.DigestFile(file.c_str(), digest) != 0) {
            std::cerr << "lorvane-publish: " << file << ": cannot be read\n";
            status = kExitRefused;
        } else {
            std::cout << DigestLine(digest, file) << "\n";
        }
    }
    return status;
}

int RunExtract(const std::vector<std::string>& args) {
    CommandArgs parsed;
    std::string problem;
    if (!parsed.Parse(args, {}, {"--force"}, problem)) {
        return UsageError("extract", problem);
    }
    if (parsed.Positional().size() != 1) {
        return UsageError("extract", "extract needs one ARCHIVE");
    }
    const std::string& archive = parsed.Positional()[0];
    const char kNotUnpackable[] = ": not a zip archive the launcher can unpack";
    std::string output;
    FileStatus existing;
    if (!GetFileStatus(archive, existing)) {
        std::cerr << "lorvane-publish: " << archive << ": cannot be read\n";
        return kExitRefused;
    }
    // The output path is worked out before unpacking, so that an existing file can be refused
    // while it is still untouched.
    if (!FirstEntryOutputPath(archive, output)) {
        std::cerr << "lorvane-publish: " << archive << kNotUnpackable << "\n";
        return kExitRefused;
    }
    // With --force the lookup is skipped altogether. Only whether the output exists matters here;
    // the status read into `existing` is not used.
    if (!parsed.Has("--force") && GetFileStatus(output, existing)) {
        std::cerr << "lorvane-publish: refused: " << output << " exists; --force replaces it\n";
        return kExitRefused;
    }
    std::string written;
    if (ExtractFirstEntry(archive, written) != 0) {
        // `written` may be set even on failure, and then names a partial file the user has to deal
        // with; when it is empty, no file is mentioned.
        std::cerr << "lorvane-publish: " << archive << kNotUnpackable
                  << (written.empty() ? std::string() : " (" + written + " is incomplete)") << "\n";
        return kExitRefused;
    }
    std::cout << written << "\n";
    return kExitDone;
}

int RunKeygen(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return UsageError("keygen", "keygen needs one KEY_FILE");
    }
    Ed25519KeyPair pair;
    std::string error;
    if (!WriteNewSigningKey(args[0], pair, error)) {
        std::cerr << "lorvane-publish: refused: " << error << "\n";
        return kExitRefused;
    }
    // The key goes last, alone on its line, as the help promises, so that a script can take the
    // final line of the output.
    std::cout << "private key: " << args[0]
              << " (keep it secret, off the update host; losing it ends signed updates)\n"
              << "public key, for -DLORVANE_PUBLIC_KEYS:\n"
              << EncodeBase64(pair.publicKey) << "\n";
    return kExitDone;
}
