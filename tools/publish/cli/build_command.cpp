// lorvane-publish build: the site from a release directory.
#include <cstdio>
#include <iostream>

#include "cli/command_args.h"
#include "cli/json_text.h"
#include "cli/progress_bar.h"
#include "cli/publish_commands.h"
#include "platform/terminal.h"
#include "site/site_builder.h"

namespace {

// A release serial or a size as the user typed it: decimal digits only, not zero.
bool ParseSerialOption(const std::string& text, uint64_t& serial) {
    // Nineteen digits is the longest length at which every number fits in 64 bits:
    // 9999999999999999999 is below 18446744073709551615, so std::stoull cannot throw out of range.
    // Leading zeros count towards the length. The digit test comes first because std::stoull
    // itself would take "-1", " 5" or "5x".
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    serial = std::stoull(text);
    // Text "0" has already been stored in `serial` when this returns false, while malformed text
    // leaves it untouched. A caller must not use the value after a false result.
    return serial != 0;
}

// Warnings and refusals go to stderr and the result to stdout, so a redirected stdout holds only
// the outcome. Warnings come first because they are shown whether or not the build succeeded.
void PrintText(const BuildOptions& options, bool built, const BuildSummary& summary,
               const std::vector<std::string>& errors) {
    for (const std::string& warning : summary.warnings) {
        std::cerr << "lorvane-publish: warning: " << warning << "\n";
    }
    if (!built) {
        for (const std::string& error : errors) {
            std::cerr << "lorvane-publish: refused: " << error << "\n";
        }
        std::cerr << "lorvane-publish: nothing published (" << errors.size()
                  << (errors.size() == 1 ? " problem)\n" : " problems)\n");
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", summary.seconds);
    std::cout << (options.dryRun ? "dry run: would publish " : "published ") << summary.files << " files, "
              << FormatBytes(summary.bytes) << ", " << summary.zipped << " zipped, " << summary.written
              << " new payloads, in " << seconds << " s\n";
    if (summary.deltas != 0) {
        std::cout << summary.deltas << " files with a delta, " << FormatBytes(summary.deltaBytes)
                  << " written for them\n";
    }
    std::cout << (options.dryRun ? "manifest (not written): " : "manifest: ") << summary.manifestPath << "\n";
    // A serial of 0 stands for an unsigned build, which is why ParseSerialOption refuses 0 from
    // the user.
    if (summary.serial != 0) {
        std::cout << "signed: release serial " << summary.serial << "\n";
    }
}

// Writes one object to stdout for success and refusal alike. Errors and warnings travel inside it
// as arrays, and nothing is written to stderr here.
void PrintJson(const BuildOptions& options, bool built, const BuildSummary& summary,
               const std::vector<std::string>& errors) {
    JsonObject object;
    object.Add("command", "build");
    object.Add("dryRun", options.dryRun);
    // A dry run that succeeds reports false here with an empty problem list, yet RunBuild still
    // exits with kExitDone. A reader needs `dryRun` and `problems` to tell it from a refusal.
    object.Add("published", built && !options.dryRun);
    object.Add("files", static_cast<uint64_t>(summary.files));
    object.Add("bytes", summary.bytes);
    object.Add("zipped", static_cast<uint64_t>(summary.zipped));
    object.Add("newPayloads", static_cast<uint64_t>(summary.written));
    object.Add("deltas", static_cast<uint64_t>(summary.deltas));
    object.Add("deltaBytes", summary.deltaBytes);
    object.Add("seconds", summary.seconds);
    object.Add("manifest", built ? summary.manifestPath : std::string());
    object.Add("serial", summary.serial);
    JsonArray problems;
    for (const std::string& error : errors) {
        problems.Add(error);
    }
    object.Add("problems", problems);
    JsonArray warnings;
    for (const std::string& warning : summary.warnings) {
        warnings.Add(warning);
    }
    object.Add("warnings", warnings);
    std::cout << object.Text() << "\n";
}

}  // namespace

// Checks the command line completely before BuildSite is called, so a usage error ends the command
// with no build started. `problem` is shared by the parser and the later checks, each of which
// fills it with the text to show.
int RunBuild(const std::vector<std::string>& args) {
    CommandArgs parsed;
    std::string problem;
    if (!parsed.Parse(args,
                      {"--base-url", "--update-path", "--main-program", "--zip", "--page", "--sign-key",
                       "--serial", "--app-id", "--delta-min-size"},
                      {"--zip-all", "--follow-symlinks", "--new-key", "--dry-run", "--json"}, problem)) {
        return UsageError("build", problem);
    }
    if (parsed.Positional().size() != 2) {
        return UsageError("build", "build needs RELEASE_DIR and OUT_DIR");
    }
    // Testing the value rather than its presence also refuses an option given with an empty
    // string.
    if (parsed.Value("--base-url").empty()) {
        return UsageError("build", "build needs --base-url");
    }
    BuildOptions options;
    options.releaseDir = parsed.Positional()[0];
    options.outDir = parsed.Positional()[1];
    options.baseUrl = parsed.Value("--base-url");
    // Assigned only when given, so that the default in BuildOptions stands otherwise; the update
    // path below is handled alike.
    if (parsed.Has("--main-program")) {
        options.mainProgram = parsed.Value("--main-program");
        problem = MainProgramNameProblem(options.mainProgram);
        if (!problem.empty()) {
            return UsageError("build", problem);
        }
    }
    if (parsed.Has("--update-path")) {
        options.updatePath = parsed.Value("--update-path");
    }
    options.zipPatterns = parsed.Values("--zip");
    options.zipAll = parsed.Has("--zip-all");
    options.pageFile = parsed.Value("--page");
    options.followSymlinks = parsed.Has("--follow-symlinks");
    options.dryRun = parsed.Has("--dry-run");
    options.signing.keyFile = parsed.Value("--sign-key");
    options.signing.newKey = parsed.Has("--new-key");
    // The parser runs only when the option is present, so a missing serial keeps its default while
    // an explicit "--serial 0" is an error.
    if (parsed.Has("--serial") && !ParseSerialOption(parsed.Value("--serial"), options.signing.serial)) {
        return UsageError("build", "--serial needs a whole number from 1 up");
    }
    if (parsed.Has("--delta-min-size") &&
        !ParseSerialOption(parsed.Value("--delta-min-size"), options.deltaMinSize)) {
        return UsageError("build", "--delta-min-size needs a number of bytes from 1 up");
    }
    if (!ReadAppIdOption(parsed, options.signing.appId, problem)) {
        return UsageError("build", problem);
    }

    BuildSummary summary;
    std::vector<std::string> errors;
    bool built;
    {
        // The inner block destroys the bar before any result is printed. The bar is handed to
        // BuildSite only when stderr is a terminal; otherwise a null pointer goes in, keeping
        // progress out of redirected logs.
        TerminalProgressBar bar(stderr);
        built = BuildSite(options, IsTerminal(stderr) ? &bar : nullptr, summary, errors);
    }
    if (parsed.Has("--json")) {
        PrintJson(options, built, summary, errors);
    } else {
        PrintText(options, built, summary, errors);
    }
    return built ? kExitDone : kExitRefused;
}
