/*
 * Turns the launcher's update path into a file path below OUT_DIR and refuses what could not stand
 * for one file there. The first fault found ends the checks, and its message is then prefixed with
 * the option and its value.
 */
#include "site/manifest_location.h"

#include "site/launcher_rules.h"
#include "site/publish_history.h"

const char kDefaultUpdatePath[] = "/tv/main.asp?flag=u&Ver=201";

bool ManifestFileOf(const std::string& updatePath, std::string& relative, std::string& problem) {
    // Without a query find_first_of gives npos, and substr keeps the whole path.
    const std::string path = updatePath.substr(0, updatePath.find_first_of("?#"));
    problem.clear();
    if (path.empty() || path[0] != '/') {
        problem = "must begin with /, as the launcher's LORVANE_UPDATE_PATH does";
    } else if (path.back() == '/') {
        problem = "names a directory; the manifest needs a file name (as in /tv/main.asp)";
    } else if (ContainsBlank(path) || path.find_first_of("\\%") != std::string::npos) {
        problem = "holds white space, a backslash or %; write the path as the server's file names are";
    }
    relative = path.empty() ? path : path.substr(1);
    size_t start = 0;
    // After the last component `start` passes the size, which ends the loop: "tv/main.asp" yields
    // "tv", then "main.asp".
    while (problem.empty() && start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const std::string segment = relative.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            problem = "has an empty, \".\" or \"..\" component";
        } else if (start == 0 && (segment == "files" || segment == kHistoryFileName)) {
            // Tested for the first component only: /files/x is refused, /tv/files is not.
            problem = "lands on the site's own " + segment + "; the manifest needs a place of its own";
        }
        start = end + 1;
    }
    if (!problem.empty()) {
        problem = "--update-path " + updatePath + ": " + problem;
        return false;
    }
    return true;
}
