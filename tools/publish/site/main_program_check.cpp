/*
 * Judges a name by its form, then looks for it among the release files, adding at most one warning
 * per call.
 */
#include "site/main_program_check.h"

const char kDefaultMainProgram[] = LORVANE_DEFAULT_MAIN_PROGRAM;

namespace {

// Owner, group and others together, so one bit is enough: 0744 leaves 0100, while 0644 leaves 0
// and brings the warning.
constexpr unsigned kExecuteBits = 0111;

}  // namespace

std::string MainProgramNameProblem(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos) {
        return "--main-program must be a file name beside the launcher, without / \\ or :";
    }
    return std::string();
}

void CheckMainProgram(const std::vector<ReleaseFile>& files, const std::string& mainProgram,
                      bool modeBitsKnown, std::vector<std::string>& warnings) {
    for (const ReleaseFile& file : files) {
        // The whole relative path must be equal, so "bin/app" does not count as "app".
        if (file.relative != mainProgram) {
            continue;
        }
        if (modeBitsKnown && (file.permissions & kExecuteBits) == 0) {
            warnings.push_back(
                mainProgram +
                ": the main program has no execute bit; Linux launchers install it so and cannot "
                "start it (chmod +x it in the release directory)");
        }
        // Ends the search at the first match, so the warning below means no file had the name.
        return;
    }
    warnings.push_back(mainProgram +
                       ": the main program is not in the release; a launcher without it starts nothing "
                       "(name yours with --main-program)");
}
