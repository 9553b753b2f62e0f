// lorvane-publish prune: the payloads of old releases removed from OUT_DIR.
#include <algorithm>
#include <iostream>

#include "cli/command_args.h"
#include "cli/json_text.h"
#include "cli/progress_bar.h"
#include "cli/publish_commands.h"
#include "site/site_prune.h"

namespace {

void PrintText(const PruneOptions& options, bool pruned, const PruneReport& report,
               const std::vector<std::string>& errors) {
    // Errors come first and go to standard error, so standard output holds only the removals and
    // the summary.
    for (const std::string& error : errors) {
        std::cerr << "lorvane-publish: " << error << "\n";
    }
    const char* verb = options.dryRun ? "would remove " : "removed ";
    for (const PrunedPayload& payload : report.removed) {
        std::cout << verb << "files/" << payload.name << " (" << FormatBytes(payload.bytes) << ")\n";
    }
    // With no releases there is nothing to sum up, and the errors above are all the user gets.
    if (report.releases == 0) {
        return;
    }
    // The dry run is tested first, since `pruned` then says nothing about files removed; "partly
    // removed" means a real run that failed.
    std::cout << (options.dryRun ? "dry run: would remove " : (pruned ? "removed " : "partly removed: "))
              << report.removed.size() << " payloads, " << FormatBytes(report.freed)
              << " freed; kept those of the last " << std::min(options.keep, report.releases) << " of "
              << report.releases << " releases";
    if (report.unknown > 0) {
        std::cout << "; " << report.unknown << " files the history does not name left alone";
    }
    std::cout << "\n";
}

// Here the errors go into the "problems" array and not to standard error, so one object tells the
// whole result.
void PrintJson(const PruneOptions& options, bool pruned, const PruneReport& report,
               const std::vector<std::string>& errors) {
    JsonObject object;
    object.Add("command", "prune");
    object.Add("dryRun", options.dryRun);
    // The cast picks the uint64_t overload of Add; where size_t is another type, the call would be
    // ambiguous among the number and bool overloads.
    object.Add("releases", static_cast<uint64_t>(report.releases));
    object.Add("keep", static_cast<uint64_t>(options.keep));
    JsonArray removed;
    for (const PrunedPayload& payload : report.removed) {
        JsonObject item;
        item.Add("payload", payload.name);
        item.Add("bytes", payload.bytes);
        removed.Add(item);
    }
    object.Add("removed", removed);
    object.Add("freed", report.freed);
    object.Add("unknown", static_cast<uint64_t>(report.unknown));
    JsonArray problems;
    for (const std::string& error : errors) {
        problems.Add(error);
    }
    object.Add("problems", problems);
    object.Add("done", pruned);
    std::cout << object.Text() << "\n";
}

}  // namespace

int RunPrune(const std::vector<std::string>& args) {
    CommandArgs parsed;
    std::string problem;
    if (!parsed.Parse(args, {"--keep", "--update-path"}, {"--dry-run", "--json"}, problem)) {
        return UsageError("prune", problem);
    }
    if (parsed.Positional().size() != 1) {
        return UsageError("prune", "prune needs one OUT_DIR");
    }
    PruneOptions options;
    options.outDir = parsed.Positional()[0];
    options.dryRun = parsed.Has("--dry-run");
    // An option that was not given leaves the default of PruneOptions in place.
    if (parsed.Has("--update-path")) {
        options.updatePath = parsed.Value("--update-path");
    }
    if (parsed.Has("--keep")) {
        const std::string keep = parsed.Value("--keep");
        // The order matters: std::stoul runs only on one to six digits, so it can neither throw
        // nor overflow. "007" is taken as 7, while "000", "-1" and "1234567" are refused.
        if (keep.empty() || keep.size() > 6 || keep.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(keep) == 0) {
            return UsageError("prune", "--keep needs a number of releases, at least 1");
        }
        options.keep = std::stoul(keep);
    }
    PruneReport report;
    std::vector<std::string> errors;
    bool pruned = PruneSite(options, report, errors);
    // The report is printed whether or not pruning succeeded, so that removals made before a
    // failure are still told.
    if (parsed.Has("--json")) {
        PrintJson(options, pruned, report, errors);
    } else {
        PrintText(options, pruned, report, errors);
    }
    return pruned ? kExitDone : kExitRefused;
}
