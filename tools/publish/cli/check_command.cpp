// lorvane-publish check: a manifest file as the launcher reads it.
#include <iostream>

#include "cli/command_args.h"
#include "site/file_handle.h"
#include "site/manifest_check.h"
#include "cli/publish_commands.h"

int RunCheck(const std::vector<std::string>& args) {
    CommandArgs parsed;
    std::string problem;
    if (!parsed.Parse(args, {}, {"--json"}, problem)) {
        return UsageError("check", problem);
    }
    if (parsed.Positional().size() != 1) {
        return UsageError("check", "check needs one MANIFEST");
    }
    const std::string& path = parsed.Positional()[0];
    std::string text;
    // An unreadable file ends with the usage code, not the refused one, so a script can tell it
    // from a manifest that was read and found faulty.
    if (!ReadWholeFile(path, text)) {
        std::cerr << "lorvane-publish: " << path << ": cannot be read\n";
        return kExitUsage;
    }
    ManifestReport report = ReadManifestAsLauncher(text);
    if (parsed.Has("--json")) {
        WriteReportJson(report, std::cout);
    } else {
        WriteReportText(report, std::cout);
    }
    // The exit code depends on the number of problems alone and is the same for text and JSON
    // output.
    return report.Problems() == 0 ? kExitDone : kExitRefused;
}
