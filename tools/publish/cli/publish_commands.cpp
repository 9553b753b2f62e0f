#include "cli/publish_commands.h"

namespace {

const char kBuildHelp[] =
    "Writes the static site the launcher reads: OUT_DIR/files/ (one payload per file, named by its\n"
    "MD5 digest) and then the manifest at the launcher's update path below OUT_DIR (OUT_DIR/tv/main.asp\n"
    "by default), put in place last by one rename. Anything the launcher could not take is refused\n"
    "before anything is written.\n"
    "\n"
    "options:\n"
    "  --base-url URL     where OUT_DIR will be served from (http:// or https://, a directory, not\n"
    "                     the manifest's page); required\n"
    "  --update-path PATH the launcher's LORVANE_UPDATE_PATH: the manifest goes to OUT_DIR/PATH\n"
    "                     without its query, so that OUT_DIR mirrors the server's tree\n"
    "                     (default /tv/main.asp?flag=u&Ver=201: OUT_DIR/tv/main.asp)\n"
    "  --main-program NAME  the file the launcher starts (its LORVANE_MAIN_PROGRAM; default\n"
    "                     " LORVANE_DEFAULT_MAIN_PROGRAM
    "): a warning when the release lacks it or,\n"
    "                     published from Linux, it has no execute bit\n"
    "  --zip GLOB         send the matching files as zip archives (repeatable)\n"
    "  --zip-all          send every file as a zip archive\n"
    "  --page FILE        the HTML page in front of the list (default: a small neutral page)\n"
    "  --follow-symlinks  follow symbolic links that stay inside RELEASE_DIR\n"
    "  --sign-key KEY_FILE  sign the manifest with that private key (see keygen)\n"
    "  --serial N         the signed release's serial (default: one more than the last published)\n"
    "  --new-key          the key replaces the one that signed OUT_DIR's manifest (a key change);\n"
    "                     without it another key is refused, since launchers that know only the\n"
    "                     earlier key would refuse the release\n"
    "  --app-id ID        name the application (or channel) the release is for, in the signed part:\n"
    "                     launchers built with -DLORVANE_APP_ID=ID take no manifest naming another;\n"
    "                     1 to 64 of A-Z a-z 0-9 . _ -. Signing without it prints a warning\n"
    "  --delta-min-size BYTES  files of at least that size also get a delta, so that a launcher\n"
    "                     fetches only the pieces its old copy lacks (1048576 suits most; default:\n"
    "                     no deltas)\n"
    "  --dry-run          check and digest everything, say what would be published, write nothing\n"
    "  --json             print the summary as one JSON object on standard output\n"
    "\n"
    "exit codes: 0 published (or, with --dry-run, publishable); 1 refused, nothing written;\n"
    "            2 bad command line\n";

// An unreadable MANIFEST counts as code 2 here, while an unreadable FILE of digest counts as 1.
// kExitCodes in main.cpp describes the same split, so the two texts have to change together.
const char kCheckHelp[] =
    "Reads a manifest file as the launcher reads it and lists every entry: taken as a plain or a zip\n"
    "download, skipped (and why), or taken but never installable (and why). The last line says whether\n"
    "the manifest is signed, with its release serial; the signature is not checked (verify does).\n"
    "\n"
    "options:\n"
    "  --json  print the report as one JSON object on standard output\n"
    "\n"
    "exit codes: 0 the launcher takes every entry; 1 it does not accept the manifest, finds no list,\n"
    "            or skips or can never install an entry; 2 bad command line or MANIFEST unreadable\n";

// There are no options to list, because RunDigest takes each argument as a file name. Code 1 does
// not mean that nothing was printed: with three files of which one is unreadable, two digest lines
// still appear. A directory counts as unreadable too.
const char kDigestHelp[] =
    "Prints the MD5 digest of each FILE in md5sum's format: the digests the manifest gives.\n"
    "\n"
    "exit codes: 0 every FILE digested; 1 a FILE cannot be read; 2 bad command line\n";

// The promise that the public key is on the last line rests on the order of output in RunKeygen;
// anything printed after the key there would break scripts that rely on it. Only the path of the
// private key is shown, not the key itself.
const char kKeygenHelp[] =
    "Writes a new private Ed25519 signing key to KEY_FILE and prints its public key (base64) on the\n"
    "last line, for the launcher's -DLORVANE_PUBLIC_KEYS. Keep the private key secret, off the update\n"
    "host.\n"
    "\n"
    "exit codes: 0 written; 1 the key cannot be made or written; 2 bad command line\n";

// Standard output carries the path only on success, so a script can capture it and need not sort
// out messages. Code 1 also covers an archive that cannot be read at all. The --force option is
// spelled here, in the synopsis and in RunExtract.
const char kExtractHelp[] =
    "Unpacks the first entry of a zip archive beside it, as the launcher does, and prints the path\n"
    "of the unpacked file. An existing file of that name is kept unless --force is given. Problems go\n"
    "to standard error.\n"
    "\n"
    "options:\n"
    "  --force  replace an existing file of the entry's name\n"
    "\n"
    "exit codes: 0 unpacked; 1 not an archive the launcher can unpack, or the file exists;\n"
    "            2 bad command line\n";

// The default of 3 is only text here: without --keep, RunPrune leaves PruneOptions::keep as the
// struct sets it, so the two must be changed together. A --keep of 0, or one with more than six
// digits, is a bad command line and gives code 2, before anything in OUT_DIR is looked at.
const char kPruneHelp[] =
    "Removes from OUT_DIR/files/ the payloads that none of the last N releases uses, as recorded in\n"
    "the publish history that build keeps in OUT_DIR, and says what it removes and how much space\n"
    "that frees. The payloads the current manifest names are never removed, nor files the history\n"
    "does not name. The history itself is kept: later releases still need it for their removal lines.\n"
    "Prune the copy you upload from, and delete the same payloads on the host afterwards (rsync\n"
    "--delete), once users have had time to move on from the releases they belong to.\n"
    "\n"
    "options:\n"
    "  --keep N   the number of releases whose payloads stay, the newest included (default 3)\n"
    "  --update-path PATH  the update path given to build, where it wrote the manifest\n"
    "  --dry-run  say what would be removed, remove nothing\n"
    "  --json     print the summary as one JSON object on standard output\n"
    "\n"
    "exit codes: 0 done; 1 no history or it cannot be read, an update path build would refuse, or a\n"
    "            payload could not be removed;\n"
    "            2 bad command line\n";

// Code 1 stands for a report with at least one problem, whatever its kind, so a new kind of
// problem in the report also belongs in this list. Code 2 is given before anything is fetched:
// RunVerify reads the keys and the application id first, and refuses --app-id without keys there.
const char kVerifyHelp[] =
    "Fetches the manifest at MANIFEST_URL exactly as the launcher does (the same request and\n"
    "headers), reads it with the launcher's rules, then fetches every payload it lists and checks it\n"
    "as the launcher would before installing it: the first entry of a zip payload unpacked, the MD5\n"
    "digest compared. With public keys it checks as a launcher built with them: the manifest's\n"
    "signature and serial line, and each payload's SHA-256 (a signed entry without one is a problem).\n"
    "Without keys a signature is not checked, as by a launcher built without keys; the summary says\n"
    "so. Prints one line per problem and a summary. For a site after an upload, and in a release\n"
    "pipeline. Proxy settings are the launcher's (http_proxy and the like on Linux).\n"
    "\n"
    "options:\n"
    "  --public-key KEY        a public key in base64, as keygen prints it (repeatable); \";\" may\n"
    "                          separate several, as in -DLORVANE_PUBLIC_KEYS\n"
    "  --public-key-file FILE  the public keys in FILE, separated by \";\" or white space\n"
    "                          (repeatable); not the private key file\n"
    "  --require-signature     a manifest that is unsigned, or whose signature was not checked for\n"
    "                          want of keys, is a problem: for pipelines that must publish signed\n"
    "  --app-id ID             check as a launcher built with -DLORVANE_APP_ID=ID: the signed part\n"
    "                          must name that application (needs keys). Without it the summary\n"
    "                          says which application the manifest names, if any\n"
    "  --json                  print the report as one JSON object on standard output\n"
    "\n"
    "exit codes: 0 a launcher would install every entry; 1 a problem: no manifest, a signature that\n"
    "            does not verify under the keys, none or none checked with --require-signature,\n"
    "            another application or none named with --app-id, an entry skipped or never\n"
    "            installable, a payload missing (the server's status is told), changed or not\n"
    "            unpackable,\n"
    "            a SHA-256 that does not match or is missing;\n"
    "            2 bad command line, a KEY that is not a public key, a FILE that cannot be read\n";

}  // namespace

// The table is built on the first call and never changes afterwards, so references and pointers to
// its entries stay good for the rest of the run. To add a command, declare its function in the
// header and give it an entry here; main() needs no change.
const std::vector<PublishCommand>& PublishCommands() {
    // The fields are filled by position, and the first three are all char pointers, so swapping
    // two of them would still compile. The name must match what the command passes to UsageError,
    // or its usage lines are left out. The entries are listed in the overview in this order, and a
    // synopsis that runs over several lines brings its own indent.
    static const std::vector<PublishCommand> commands = {
        {"build",
         "build RELEASE_DIR OUT_DIR --base-url URL [--update-path PATH] [--zip GLOB]... [--zip-all]\n"
         "                        [--main-program NAME] [--page FILE] [--follow-symlinks]\n"
         "                        [--sign-key KEY_FILE [--serial N] [--new-key]]\n"
         "                        [--app-id ID] [--dry-run] [--json]",
         kBuildHelp, &RunBuild},
        {"check", "check MANIFEST [--json]", kCheckHelp, &RunCheck},
        {"digest", "digest FILE...", kDigestHelp, &RunDigest},
        {"extract", "extract ARCHIVE [--force]", kExtractHelp, &RunExtract},
        {"keygen", "keygen KEY_FILE", kKeygenHelp, &RunKeygen},
        {"prune", "prune OUT_DIR [--keep N] [--update-path PATH] [--dry-run] [--json]", kPruneHelp,
         &RunPrune},
        {"verify",
         "verify MANIFEST_URL [--public-key KEY]... [--public-key-file FILE]... [--app-id ID]\n"
         "                        [--require-signature] [--json]",
         kVerifyHelp, &RunVerify},
    };
    return commands;
}
