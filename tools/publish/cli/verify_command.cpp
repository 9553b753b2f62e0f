// lorvane-publish verify: a live site, checked as the launcher would use it.
#include <iostream>

#include "cli/command_args.h"
#include "cli/publish_commands.h"
#include "signing/public_keys.h"
#include "site/site_verify.h"

int RunVerify(const std::vector<std::string>& args) {
    CommandArgs parsed;
    std::string problem;
    if (!parsed.Parse(args, {"--public-key", "--public-key-file", "--app-id"},
                      {"--require-signature", "--json"}, problem)) {
        return UsageError("verify", problem);
    }
    if (parsed.Positional().size() != 1) {
        return UsageError("verify", "verify needs one MANIFEST_URL");
    }
    const std::string& url = parsed.Positional()[0];
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        return UsageError("verify", "MANIFEST_URL must begin with http:// or https://");
    }
    // Both key options add to this one list. The first bad key ends the command with kExitUsage,
    // before any request is made.
    std::vector<std::string> keys;
    for (const std::string& text : parsed.Values("--public-key")) {
        if (!AddPublicKeys(text, keys, problem)) {
            return UsageError("verify", "--public-key: " + problem);
        }
    }
    for (const std::string& path : parsed.Values("--public-key-file")) {
        if (!AddPublicKeyFile(path, keys, problem)) {
            return UsageError("verify", "--public-key-file: " + problem);
        }
    }
    std::string appId;
    if (!ReadAppIdOption(parsed, appId, problem)) {
        return UsageError("verify", problem);
    }
    // A launcher checks the id only together with a signature.
    if (parsed.Has("--app-id") && keys.empty()) {
        return UsageError("verify",
                          "--app-id needs --public-key or --public-key-file: a launcher without keys "
                          "ignores the application id");
    }
    // --require-signature without keys is not refused above; it is passed on, and the outcome is
    // left to the report.
    VerifyReport report = VerifySite(url, keys, appId, parsed.Has("--require-signature"));
    if (parsed.Has("--json")) {
        WriteVerifyJson(report, std::cout);
    } else {
        WriteVerifyText(report, std::cout);
    }
    // The exit code depends on the problems alone, so it is the same for text and JSON.
    return report.problems.empty() ? kExitDone : kExitRefused;
}
