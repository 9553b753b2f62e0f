#include "support/hostile_paths.h"

std::vector<std::string> HostilePaths(const std::string& root, const std::string& name) {
    std::string rootBackslashed = root;
    for (char& c : rootBackslashed) {
        c = c == '/' ? '\\' : c;
    }
    return {
        // ".." components, with either separator, doubled and mixed separators, "." components
        "../" + name,
        "..\\" + name,
        "..//" + name,
        "..\\\\" + name,
        "./../" + name,
        ".\\..\\" + name,
        "a/../../" + name,
        "a/./../../" + name,
        "a\\.\\..\\..\\" + name,
        "a/..\\../" + name,
        "a//..//..//" + name,
        "a\\\\..\\\\..\\\\" + name,
        ".//..//" + name,
        "../a/../" + name,
        "..",
        "../",
        "..\\",
        "a/..",
        "a/../",
        "a/../..",
        // names Windows reads as ".." once it drops trailing dots and spaces
        ".../" + name,
        ".. /" + name,
        "... /" + name,
        "a/....\\" + name,
        "a/.../" + name,
        "a/.. /" + name,
        "...",
        ".. ",
        "a/...",
        // absolute paths, the test's real tree included
        root + "/" + name,
        root + "//" + name,
        rootBackslashed + "\\" + name,
        "/" + name,
        "\\" + name,
        // network shares and device paths
        "\\\\server\\share\\" + name,
        "//server/share/" + name,
        "\\/server/share/" + name,
        "\\\\?\\C:\\" + name,
        "//?/C:/" + name,
        "\\\\.\\C:\\" + name,
        "\\\\?\\UNC\\server\\share\\" + name,
        // drives, absolute and drive-relative
        "C:\\" + name,
        "c:/" + name,
        "C:" + name,
        "C:..\\" + name,
        "Z:",
        "C:",
    };
}
