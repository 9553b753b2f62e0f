/*
 * Checks URLs by splitting their text and answers with the reason for a refusal, an empty string
 * meaning accepted. Both public checks first run SplitHttpUrl, which tests scheme, user name, host
 * and port and leaves the path in HttpUrl; they then search the path's segments for names that
 * belong to a page. They differ in where such a name is refused: a base URL may not end in one,
 * while a download URL may not have one before its last segment.
 */
#include "site/site_url.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "site/launcher_rules.h"

namespace {

struct HttpUrl {
    std::string host;
    std::string path;  // from the first "/" after the host up to a query or fragment, or empty
};

// Changes A to Z only, whatever the locale, and leaves bytes beyond ASCII as they are.
std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool IsHostNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

bool IsIpv6Byte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// The order of the tests matters: std::stoul runs only on one to five digits, so it can neither
// throw nor overflow. "00080" passes as 80, while "0", "65536" and an empty port are refused.
std::string PortProblem(const std::string& port) {
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(port) == 0 || std::stoul(port) > 65535) {
        return "has the port \"" + port + "\": the port must be a number from 1 to 65535";
    }
    return std::string();
}

// Splits an absolute http or https URL (the scheme in any letter case, as HTTP clients take it).
// Empty when it has that shape, otherwise why not.
std::string SplitHttpUrl(const std::string& url, HttpUrl& parts) {
    const size_t schemeEnd = url.find("://");
    const std::string scheme =
        schemeEnd == std::string::npos ? std::string() : LowerAscii(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") {
        return "must begin with http:// or https://";
    }
    const size_t hostStart = schemeEnd + 3;
    const size_t authorityEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
    std::string authority = url.substr(hostStart, authorityEnd - hostStart);
    const size_t pathEnd = std::min(url.find_first_of("?#", authorityEnd), url.size());
    parts.path = url.substr(authorityEnd, pathEnd - authorityEnd);
    if (authority.find('@') != std::string::npos) {
        return "carries a user name: a manifest is public, and the launcher sends no credentials";
    }
    std::string port;
    // Tells "host:" from "host": port is empty for both, but only the first is passed to
    // PortProblem, which refuses it.
    bool hasPort = false;
    // An IPv6 address contains colons itself, so its end is found by the bracket and not by the
    // first colon.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        // A closing bracket at index 1 means "[]", an empty address, refused here as well.
        if (close == std::string::npos || close == 1) {
            return "has an IPv6 address without its closing ]";
        }
        for (size_t i = 1; i < close; ++i) {
            if (!IsIpv6Byte(authority[i])) {
                return "has a host that is not an IPv6 address inside [ ]";
            }
        }
        // The host keeps its brackets: "[::1]:8080" gives the host "[::1]" and the port "8080".
        parts.host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                return "has something other than a port after the IPv6 address";
            }
            hasPort = true;
            port = authority.substr(close + 2);
        }
    } else {
        const size_t colon = authority.find(':');
        // Without a colon the length is npos, which takes the whole authority. An IPv6 address
        // without brackets, such as "::1", has its first colon at 0, so its host is empty and it
        // is refused below.
        parts.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            hasPort = true;
            port = authority.substr(colon + 1);
        }
        for (char c : parts.host) {
            if (!IsHostNameByte(c)) {
                return "has a host that is not a host name or an IP address";
            }
        }
    }
    if (parts.host.empty()) {
        return "has no host";
    }
    return hasPort ? PortProblem(port) : std::string();
}

// The path's segments, empty ones dropped.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> segments;
    size_t start = 0;
    // A path that ends in a slash, or is empty, gets one last pass with start equal to the size;
    // that pass adds nothing and moves start beyond the end. "/a//b/" gives "a" and "b".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            segments.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return segments;
}

// A name that a web server serves or runs as one document, never a directory: the manifest's own
// name ("main.asp") is the usual slip, the page's URL given where its directory belongs.
bool NamesAPage(const std::string& segment) {
    static const char* const kPageEndings[] = {".asp", ".aspx", ".htm", ".html", ".shtml",
                                               ".php", ".jsp",  ".cgi", ".pl"};
    const std::string lower = LowerAscii(segment);
    for (const char* ending : kPageEndings) {
        const std::string tail(ending);
        // The name must be longer than the ending, which also keeps the subtraction from wrapping:
        // "a.PHP" is a page, ".php" alone is not.
        if (lower.size() > tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string BaseUrlProblem(const std::string& url) {
    HttpUrl parts;
    std::string problem = SplitHttpUrl(url, parts);
    if (!problem.empty()) {
        return "--base-url " + problem;
    }
    if (ContainsBlank(url)) {
        return "--base-url contains white space, which ends a token in the manifest";
    }
    // SplitHttpUrl has cut the query and fragment off parts.path, so they are looked for in the
    // whole URL.
    if (url.find_first_of("?#") != std::string::npos) {
        return "--base-url must not carry a query or a fragment: payload paths are appended to it";
    }
    const std::vector<std::string> segments = Segments(parts.path);
    // Since empty segments are dropped, ".../main.asp/" is refused just like ".../main.asp".
    if (!segments.empty() && NamesAPage(segments.back())) {
        return "--base-url ends in \"" + segments.back() +
               "\", a page: give the directory OUT_DIR is served from (the manifest's directory is "
               "below it, and payloads are under its files/)";
    }
    return std::string();
}

std::string DownloadUrlProblem(const std::string& url) {
    HttpUrl parts;
    std::string problem = SplitHttpUrl(url, parts);
    if (!problem.empty()) {
        return "URL " + problem;
    }
    const std::vector<std::string> segments = Segments(parts.path);
    // The last segment is left out because a payload may itself be a page: "/a/main.asp" passes,
    // "/main.asp/files/x" does not. Adding 1 to i, not subtracting 1 from the size, keeps an empty
    // list from wrapping.
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        if (NamesAPage(segments[i])) {
            return "URL runs through \"" + segments[i] + "\", a page, as if it were a directory";
        }
    }
    return std::string();
}
