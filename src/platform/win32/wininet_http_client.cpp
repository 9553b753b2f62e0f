// The HTTP client on the system's own client library, which reads the configured proxy settings and
// decodes nothing unless asked. Added here: the cache bypass on the wire as well as in the local
// cache, redirects followed a bounded number of times and to http and https only (the library's own
// following has no bound in every version, and would take other schemes), the time-outs of the root
// handed to each request, and the check that a body ends where its Content-Length says.
#include <windows.h>
// after windows.h, which it builds on
#include <wininet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/http_client.h"

namespace {

struct InternetHandleCloser {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<std::remove_pointer_t<HINTERNET>, InternetHandleCloser>;

constexpr int kMaxRedirects = 10;
// Asked of every server and proxy on the way, so that no intermediate cache answers either.
const char kNoCacheHeaders[] = "Cache-Control: no-cache\r\nPragma: no-cache\r\n";

bool IsHttpUrl(const std::string& url) {
    return _strnicmp(url.c_str(), "http://", 7) == 0 || _strnicmp(url.c_str(), "https://", 8) == 0;
}

bool IsFollowedRedirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

DWORD StatusCode(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
        return 0;
    }
    return status;
}

// A header of the response as text, or empty when it is absent.
std::string HeaderText(HINTERNET request, DWORD query) {
    std::vector<char> text(256);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD size = static_cast<DWORD>(text.size());
        if (HttpQueryInfoA(request, query, text.data(), &size, nullptr)) {
            return std::string(text.data(), size);
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
        text.resize(size + 1);
    }
    return std::string();
}

// `location` (absolute or relative) resolved against `base`; empty when that fails.
std::string ResolveUrl(const std::string& base, const std::string& location) {
    std::vector<char> url(base.size() + location.size() + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD size = static_cast<DWORD>(url.size());
        if (InternetCombineUrlA(base.c_str(), location.c_str(), url.data(), &size, ICU_NO_ENCODE)) {
            return std::string(url.data(), size);
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
        url.resize(size + 1);
    }
    return std::string();
}

void SetHandleTimeout(HINTERNET handle, HttpTimeout which, uint32_t milliseconds) {
    DWORD value = milliseconds;
    if (which == HttpTimeout::kConnect) {
        InternetSetOptionA(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &value, sizeof value);
        return;
    }
    InternetSetOptionA(handle, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &value, sizeof value);
    // The option that the library's socket reads actually obey; the data-receive one alone is not
    // applied by every version of the library.
    InternetSetOptionA(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &value, sizeof value);
}

class WinInetRequest : public HttpRequest {
  public:
    explicit WinInetRequest(InternetHandle request) : m_request(std::move(request)) {
        char text[32] = {};
        DWORD size = sizeof text;
        if (HttpQueryInfoA(m_request.get(), HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) {
            m_expected = std::strtoll(text, nullptr, 10);
        }
    }

    bool Read(char* buffer, size_t size, size_t& count) override {
        count = 0;
        if (m_failed) {
            return false;
        }
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(size, 0x7FFFFFFF));
        if (!InternetReadFile(m_request.get(), buffer, want, &got)) {
            m_failed = true;
            return false;
        }
        // The library reports a connection that closed before the announced length as a plain end
        // of the body; a cut body is a failed read here.
        if (got == 0 && m_expected >= 0 && m_received < m_expected) {
            m_failed = true;
            return false;
        }
        m_received += got;
        count = got;
        return true;
    }

    bool QueryContentLength(char* text, size_t capacity) override {
        DWORD size = static_cast<DWORD>(std::min<size_t>(capacity, 0x7FFFFFFF));
        return HttpQueryInfoA(m_request.get(), HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr) != FALSE;
    }

    void SetTimeout(HttpTimeout which, uint32_t milliseconds) override {
        SetHandleTimeout(m_request.get(), which, milliseconds);
    }

  private:
    InternetHandle m_request;
    long long m_expected = -1;  // the Content-Length, or -1 without one
    long long m_received = 0;
    bool m_failed = false;
};

class WinInetRoot : public HttpRoot {
  public:
    WinInetRoot(InternetHandle root, const HttpClientDefaults& defaults)
        : m_root(std::move(root)), m_timeouts(defaults) {
        SetTimeout(HttpTimeout::kConnect, m_timeouts.connect_timeout_ms);
        SetTimeout(HttpTimeout::kDataReceive, m_timeouts.receive_timeout_ms);
    }

    std::unique_ptr<HttpRequest> OpenUrl(const std::string& url) override {
        std::string target = url;
        for (int hop = 0; hop <= kMaxRedirects && IsHttpUrl(target); ++hop) {
            // RELOAD: never an answer from the local cache.
            InternetHandle request(InternetOpenUrlA(m_root.get(), target.c_str(), kNoCacheHeaders,
                                                    static_cast<DWORD>(std::strlen(kNoCacheHeaders)),
                                                    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_AUTO_REDIRECT,
                                                    0));
            if (!request) {
                return nullptr;
            }
            std::string location;
            if (IsFollowedRedirect(StatusCode(request.get()))) {
                location = HeaderText(request.get(), HTTP_QUERY_LOCATION);
            }
            if (location.empty()) {
                // Not every version hands the root's receive time-out down to its requests.
                SetHandleTimeout(request.get(), HttpTimeout::kDataReceive, m_timeouts.receive_timeout_ms);
                return std::make_unique<WinInetRequest>(std::move(request));
            }
            target = ResolveUrl(target, location);
        }
        return nullptr;
    }

    void SetTimeout(HttpTimeout which, uint32_t milliseconds) override {
        (which == HttpTimeout::kConnect ? m_timeouts.connect_timeout_ms : m_timeouts.receive_timeout_ms) =
            milliseconds;
        SetHandleTimeout(m_root.get(), which, milliseconds);
    }

  private:
    InternetHandle m_root;
    HttpClientDefaults m_timeouts;
};

class WinInetClient : public HttpClient {
  public:
    explicit WinInetClient(const HttpClientDefaults& defaults) : m_defaults(defaults) {}

    std::unique_ptr<HttpRoot> OpenRoot(const std::string& agent) override {
        // PRECONFIG: the proxy settings the user configured for the system.
        InternetHandle root(InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
        if (!root) {
            return nullptr;
        }
        return std::make_unique<WinInetRoot>(std::move(root), m_defaults);
    }

  private:
    HttpClientDefaults m_defaults;
};

}  // namespace

std::shared_ptr<HttpClient> CreateHttpClient(const HttpClientDefaults& defaults) {
    return std::make_shared<WinInetClient>(defaults);
}
