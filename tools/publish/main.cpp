// lorvane-publish: builds and inspects the static site that the launcher updates from.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "file_handle.h"
#include "manifest_check.h"
#include "platform/terminal.h"
#include "progress_bar.h"
#include "signing_key.h"
#include "site_builder.h"
#include "util/base64.h"
#include "util/md5_digest.h"
#include "zip/first_entry_extraction.h"

namespace {

// Scripts can tell the two apart: 1 for work that was tried and refused, 2 for a command line that
// could not be used. RunCheck also returns 2 for a manifest it cannot open.
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage:\n"
    "  lorvane-publish build RELEASE_DIR OUT_DIR --base-url URL [--zip GLOB]... [--zip-all]\n"
    "                        [--page FILE] [--follow-symlinks] [--sign-key KEY_FILE [--serial N]]\n"
    "      writes OUT_DIR/files/ (the payloads) and OUT_DIR/tv/main.asp (the manifest, last);\n"
    "      with --sign-key the manifest is signed, with the next release serial or N\n"
    "  lorvane-publish keygen KEY_FILE\n"
    "      writes a new private signing key and prints its public key (base64) on the last line\n"
    "  lorvane-publish digest FILE...\n"
    "      prints MD5 digests in md5sum's format\n"
    "  lorvane-publish check MANIFEST\n"
    "      lists the entries as the launcher reads them and flags those it would skip\n"
    "  lorvane-publish extract ARCHIVE\n"
    "      unpacks the first entry of a zip archive beside it, as the launcher does\n";

// A release serial as the user typed it: decimal digits only, not zero.
bool ParseSerialOption(const std::string& text, uint64_t& serial) {
    // The length limit keeps std::stoull from throwing: the largest 19-digit number is just under
    // 10^19, below the 64-bit maximum of about 1.8 * 10^19, while 20 digits could overflow. The
    // digit test also shuts out signs and leading spaces, which stoull would accept; "-1" would
    // wrap to a huge serial.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    serial = std::stoull(text);
    // Zero is refused because SigningOptions uses it for "not given"; "0" and "000" both end here.
    return serial != 0;
}

int Usage(const std::string& problem) {
    std::cerr << "lorvane-publish: " << problem << "\n" << kUsage;
    return kExitUsage;
}

int RunBuild(const std::vector<std::string>& args) {
    BuildOptions options;
    std::vector<std::string> positional;
    // One pass, in which options and directories may come in any order. A repeated option
    // overwrites its earlier value, except --zip, which collects patterns.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool hasValue = i + 1 < args.size();
        if (arg == "--base-url" || arg == "--zip" || arg == "--page" || arg == "--sign-key" ||
            arg == "--serial") {
            if (!hasValue) {
                return Usage(arg + " needs a value");
            }
            // Takes the next argument whatever it looks like, so a value may begin with "--".
            // `arg` stays bound to the option's own element when i moves on, which is why the
            // comparisons below still work.
            const std::string& value = args[++i];
            if (arg == "--base-url") {
                options.baseUrl = value;
            } else if (arg == "--zip") {
                options.zipPatterns.push_back(value);
            } else if (arg == "--sign-key") {
                options.signing.keyFile = value;
            } else if (arg == "--serial") {
                if (!ParseSerialOption(value, options.signing.serial)) {
                    return Usage("--serial needs a whole number from 1 up");
                }
            } else {
                options.pageFile = value;
            }
        } else if (arg == "--zip-all") {
            options.zipAll = true;
        } else if (arg == "--follow-symlinks") {
            options.followSymlinks = true;
        } else if (arg.rfind("--", 0) == 0) {
            // A single dash does not make an option: "-x" is counted among the directories below.
            return Usage("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        return Usage("build needs RELEASE_DIR and OUT_DIR");
    }
    if (options.baseUrl.empty()) {
        return Usage("build needs --base-url");
    }
    options.releaseDir = positional[0];
    options.outDir = positional[1];

    BuildSummary summary;
    std::vector<std::string> errors;
    // Declared outside the block so that it outlives the bar, which is destroyed before the
    // messages below are printed. When stderr is not a terminal, BuildSite gets a null pointer in
    // place of the bar.
    bool built;
    {
        TerminalProgressBar bar(stderr);
        built = BuildSite(options, IsTerminal(stderr) ? &bar : nullptr, summary, errors);
    }
    if (!built) {
        for (const std::string& error : errors) {
            std::cerr << "lorvane-publish: refused: " << error << "\n";
        }
        std::cerr << "lorvane-publish: nothing published (" << errors.size()
                  << (errors.size() == 1 ? " problem)\n" : " problems)\n");
        return kExitRefused;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", summary.seconds);
    std::cout << "published " << summary.files << " files, " << FormatBytes(summary.bytes) << ", "
              << summary.zipped << " zipped, " << summary.written << " new payloads, in " << seconds << " s\n"
              << "manifest: " << summary.manifestPath << "\n";
    // 0 stands for an unsigned build, since a release serial starts at 1.
    if (summary.serial != 0) {
        std::cout << "signed: release serial " << summary.serial << "\n";
    }
    return 0;
}

int RunKeygen(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return Usage("keygen needs one KEY_FILE");
    }
    Ed25519KeyPair pair;
    std::string error;
    if (!WriteNewSigningKey(args[0], pair, error)) {
        std::cerr << "lorvane-publish: refused: " << error << "\n";
        return kExitRefused;
    }
    // Prints the path of the private key, not its secret. The public key must stay last and alone
    // on its line, because the usage text promises it there and a script can pick it out that way.
    std::cout << "private key: " << args[0]
              << " (keep it secret, off the update host; losing it ends signed updates)\n"
              << "public key, for -DLORVANE_PUBLIC_KEYS:\n"
              << EncodeBase64(pair.publicKey) << "\n";
    return 0;
}

// md5sum's form, including its escape of names that hold a backslash or a line break.
std::string DigestLine(const std::string& digest, const std::string& name) {
    // The whole name is searched first because the mark goes in front of the digest: the name
    // "a\b" gives "\DIGEST  a\\b", and "ab" gives "DIGEST  ab".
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
    return (escape ? "\\" : "") + digest + "  " + shown;
}

int RunDigest(const std::vector<std::string>& files) {
    if (files.empty()) {
        return Usage("digest needs at least one FILE");
    }
    CMd5Digest md5;
    // A failing file sets the status and the loop goes on, so the other digests are still printed;
    // one failure is enough for a nonzero exit.
    int status = 0;
    for (const std::string& file : files) {
        std::error_code error;
        char digest[52] = "";
        // The overload with an error code returns false instead of throwing, so a missing file is
        // left for DigestFile to report.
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

int RunCheck(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return Usage("check needs one MANIFEST");
    }
    // Binary mode keeps CR and LF as they stand in the file, which the line numbers of
    // CheckManifest depend on.
    FileHandle in = OpenFile(args[0], "rb");
    if (!in) {
        std::cerr << "lorvane-publish: " << args[0] << ": cannot be read\n";
        return kExitUsage;
    }
    std::string text;
    char buffer[8192];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        text.append(buffer, got);
    }
    // The number of problems is reduced to 0 or 1: passed on as an exit status, 256 would read as
    // success on systems that keep only the low eight bits.
    return CheckManifest(text, std::cout) == 0 ? 0 : kExitRefused;
}

int RunExtract(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return Usage("extract needs one ARCHIVE");
    }
    // Printed when ExtractFirstEntry leaves the string untouched.
    std::string output = "(nothing)";
    int result = ExtractFirstEntry(args[0], output);
    std::cout << output << "\n";
    return result == 0 ? 0 : kExitRefused;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage("no command");
    }
    std::string command = argv[1];
    // Relies on the argc test above: with argc == 2 the range is empty, with less it would run
    // backwards.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "build") {
        return RunBuild(args);
    }
    if (command == "keygen") {
        return RunKeygen(args);
    }
    if (command == "digest") {
        return RunDigest(args);
    }
    if (command == "check") {
        return RunCheck(args);
    }
    if (command == "extract") {
        return RunExtract(args);
    }
    if (command == "help" || command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    return Usage("unknown command " + command);
}
