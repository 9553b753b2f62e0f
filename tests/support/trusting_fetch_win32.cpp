/*
 * Fetches a URL through WinINet by way of three nested handles, root, session and request, each
 * opened only when the one before it exists. Two certificate errors are then waived on the
 * request, which is sent and read in chunks into the caller's string.
 */
#include "support/trusting_fetch.h"

#include <windows.h>
// after windows.h, which it builds on
#include <wininet.h>

#include <memory>
#include <type_traits>

namespace {

// unique_ptr calls this for non-null handles only. The handles close in reverse order of
// declaration: request, session, root.
struct Closer {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HINTERNET>, Closer>;

}  // namespace

bool FetchTrustingCertificate(const std::string& url, const std::string&, std::string& body) {
    char host[256] = {};
    char path[2048] = {};
    URL_COMPONENTSA parts{};
    // Given buffers and their lengths, InternetCrackUrlA copies the host and path out and fails
    // when one does not fit.
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    if (!InternetCrackUrlA(url.c_str(), 0, 0, &parts)) {
        return false;
    }
    Handle root(InternetOpenA("control", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    Handle session(
        root ? InternetConnectA(root.get(), host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0)
             : nullptr);
    Handle request(session ? HttpOpenRequestA(session.get(), "GET", path, nullptr, nullptr, nullptr,
                                              INTERNET_FLAG_SECURE | INTERNET_FLAG_RELOAD, 0)
                           : nullptr);
    if (!request) {
        return false;
    }
    // Must be set before the send, during which the TLS handshake checks the certificate.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    InternetSetOptionA(request.get(), INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    if (!HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) {
        return false;
    }
    char chunk[4096];
    DWORD got = 0;
    while (InternetReadFile(request.get(), chunk, sizeof chunk, &got) && got > 0) {
        body.append(chunk, got);
    }
    return true;
}
