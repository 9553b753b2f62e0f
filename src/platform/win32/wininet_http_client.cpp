// The HTTP client on the system's own client library, which reads the configured proxy settings and
// decodes nothing unless asked. Added here: the cache bypass on the wire as well as in the local
// cache, redirects followed a bounded number of times, to http and https only and never from https
// down to http (platform/redirect_rule.h: the library's own following has no bound in every version
// and would take other schemes; switching it off switches off its refusal of a downgrade too), the
// time-outs of the root handed to each request, and the check that a body ends where its
// Content-Length says.
//
// The client keeps one session handle (InternetOpenA) for its whole life: the library keeps a
// finished request's connection for the next request to the same server within the session. A root
// is the session with time-outs of its own, set on the session before each opening.
#include <windows.h>
// after windows.h, which it builds on
#include <wininet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/http_client.h"
#include "platform/redirect_rule.h"
#include "platform/win32/wininet_request_options.h"

namespace {

struct InternetHandleCloser {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<std::remove_pointer_t<HINTERNET>, InternetHandleCloser>;
using SharedSession = std::shared_ptr<std::remove_pointer_t<HINTERNET>>;
using Deadline = std::optional<ULONGLONG>;  // GetTickCount64 value

constexpr int kMaxRedirects = 10;
// Asked of every server and proxy on the way, so that no intermediate cache answers either.
const char kNoCacheHeaders[] = "Cache-Control: no-cache\r\nPragma: no-cache\r\n";

bool IsFollowedRedirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

DWORD ResponseStatus(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
        return 0;
    }
    return status;
}

// A header of the response as text; false when it is absent. With HTTP_QUERY_CUSTOM, `name` is the
// header's name.
bool QueryHeaderText(HINTERNET request, DWORD query, const std::string& name, std::string& value) {
    std::vector<char> text(std::max<size_t>(256, name.size() + 1));
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::copy(name.c_str(), name.c_str() + name.size() + 1, text.begin());
        DWORD size = static_cast<DWORD>(text.size());
        if (HttpQueryInfoA(request, query, text.data(), &size, nullptr)) {
            value.assign(text.data(), size);
            return true;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
        text.resize(std::max<size_t>(size + 1, name.size() + 1));
    }
    return false;
}

// A header of the response as text, or empty when it is absent.
std::string HeaderText(HINTERNET request, DWORD query) {
    std::string value;
    QueryHeaderText(request, query, std::string(), value);
    return value;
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

Deadline DeadlineAfter(uint32_t milliseconds) {
    if (milliseconds == 0) {
        return std::nullopt;
    }
    return GetTickCount64() + milliseconds;
}

// `milliseconds`, held to what is left before `deadline` (at least 1: 0 would mean no time-out).
uint32_t WithinDeadline(uint32_t milliseconds, const Deadline& deadline) {
    if (!deadline) {
        return milliseconds;
    }
    ULONGLONG now = GetTickCount64();
    ULONGLONG left = *deadline > now ? *deadline - now : 1;
    return static_cast<uint32_t>(std::min<ULONGLONG>(milliseconds, left));
}

bool IsPast(const Deadline& deadline) {
    return deadline && GetTickCount64() >= *deadline;
}

void SetHandleTimeout(HINTERNET handle, HttpTimeout which, uint32_t milliseconds) {
    DWORD value = milliseconds;
    if (which == HttpTimeout::kWhole) {
        return;  // kept by the client itself: the library has no such option
    }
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
    WinInetRequest(InternetHandle request, uint32_t receive_timeout_ms, Deadline deadline)
        : m_request(std::move(request)), m_receive_timeout(receive_timeout_ms), m_deadline(deadline) {
        char text[32] = {};
        DWORD size = sizeof text;
        if (HttpQueryInfoA(m_request.get(), HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) {
            m_expected = std::strtoll(text, nullptr, 10);
        }
        m_status = static_cast<int>(ResponseStatus(m_request.get()));
    }

    bool Read(char* buffer, size_t size, size_t& count) override {
        count = 0;
        if (m_failed || IsPast(m_deadline)) {
            m_failed = true;
            return false;
        }
        if (m_deadline) {
            // A wait may not outlast the request's bound; each wait is held to what is left.
            SetHandleTimeout(m_request.get(), HttpTimeout::kDataReceive,
                             WithinDeadline(m_receive_timeout, m_deadline));
        }
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(size, 0x7FFFFFFF));
        // A synchronous read waits until it has all it asked for; asking for what has arrived lets a
        // slow body come back in pieces, so that the bounds above it are checked as it comes.
        DWORD available = 0;
        if (!InternetQueryDataAvailable(m_request.get(), &available, 0, 0)) {
            m_failed = true;
            return false;
        }
        if (available > 0) {
            want = std::min(want, available);
        }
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

    int StatusCode() override { return m_status; }

    bool QueryHeader(const std::string& name, std::string& value) override {
        return QueryHeaderText(m_request.get(), HTTP_QUERY_CUSTOM, name, value);
    }

    void SetTimeout(HttpTimeout which, uint32_t milliseconds) override {
        if (which == HttpTimeout::kWhole) {
            m_deadline = DeadlineAfter(milliseconds);
            return;
        }
        if (which == HttpTimeout::kDataReceive) {
            m_receive_timeout = milliseconds;
        }
        SetHandleTimeout(m_request.get(), which, milliseconds);
    }

  private:
    InternetHandle m_request;
    uint32_t m_receive_timeout;
    Deadline m_deadline;
    int m_status = 0;
    long long m_expected = -1;  // the Content-Length, or -1 without one
    long long m_received = 0;
    bool m_failed = false;
};

class WinInetRoot : public HttpRoot {
  public:
    WinInetRoot(SharedSession session, const HttpClientDefaults& defaults)
        : m_session(std::move(session)), m_timeouts(defaults) {}

    std::unique_ptr<HttpRequest> OpenUrl(const std::string& url,
                                         const std::vector<std::string>& headers) override {
        const Deadline deadline = DeadlineAfter(m_whole_ms);
        std::string extra = kNoCacheHeaders;
        for (const std::string& line : headers) {
            extra += line + "\r\n";
        }
        std::string target = url;
        if (!IsHttpOrHttpsUrl(target)) {
            return nullptr;
        }
        for (int hop = 0; hop <= kMaxRedirects && !IsPast(deadline); ++hop) {
            // The session is shared by every root: this root's time-outs go on it for this opening.
            SetHandleTimeout(m_session.get(), HttpTimeout::kConnect,
                             WithinDeadline(m_timeouts.connect_timeout_ms, deadline));
            SetHandleTimeout(m_session.get(), HttpTimeout::kDataReceive,
                             WithinDeadline(m_timeouts.receive_timeout_ms, deadline));
            InternetHandle request(InternetOpenUrlA(m_session.get(), target.c_str(), extra.c_str(),
                                                    static_cast<DWORD>(extra.size()), kWinInetRequestFlags,
                                                    0));
            if (!request) {
                return nullptr;
            }
            std::string location;
            if (IsFollowedRedirect(ResponseStatus(request.get()))) {
                location = HeaderText(request.get(), HTTP_QUERY_LOCATION);
            }
            if (location.empty()) {
                // Not every version hands the root's receive time-out down to its requests.
                SetHandleTimeout(request.get(), HttpTimeout::kDataReceive, m_timeouts.receive_timeout_ms);
                return std::make_unique<WinInetRequest>(std::move(request), m_timeouts.receive_timeout_ms,
                                                        deadline);
            }
            const std::string next = ResolveUrl(target, location);
            if (!MayFollowRedirect(target, next)) {
                return nullptr;
            }
            target = next;
        }
        return nullptr;
    }

    void SetTimeout(HttpTimeout which, uint32_t milliseconds) override {
        switch (which) {
            case HttpTimeout::kConnect:
                m_timeouts.connect_timeout_ms = milliseconds;
                break;
            case HttpTimeout::kDataReceive:
                m_timeouts.receive_timeout_ms = milliseconds;
                break;
            case HttpTimeout::kWhole:
                m_whole_ms = milliseconds;
                break;
        }
    }

  private:
    SharedSession m_session;
    HttpClientDefaults m_timeouts;
    uint32_t m_whole_ms = 0;
};

class WinInetClient : public HttpClient {
  public:
    explicit WinInetClient(const HttpClientDefaults& defaults) : m_defaults(defaults) {}

    std::unique_ptr<HttpRoot> OpenRoot(const std::string& agent) override {
        // Each thread has a session of its own: a root sets its time-outs on the session before
        // every opening, which would otherwise govern another thread's opening.
        std::lock_guard<std::mutex> hold(m_lock);
        Session& mine = m_sessions[std::this_thread::get_id()];
        if (!mine.handle || agent != mine.agent) {
            // PRECONFIG: the proxy settings the user configured for the system.
            HINTERNET session =
                InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
            if (!session) {
                return nullptr;
            }
            mine.handle.reset(session, InternetHandleCloser());
            mine.agent = agent;
            IgnoreOfflineMode(session);
            if (m_defaults.offer_http2) {
                DWORD protocols = HTTP_PROTOCOL_FLAG_HTTP2;
                InternetSetOptionA(session, INTERNET_OPTION_ENABLE_HTTP_PROTOCOL, &protocols,
                                   sizeof protocols);
            }
        }
        return std::make_unique<WinInetRoot>(mine.handle, m_defaults);
    }

  private:
    struct Session {
        SharedSession handle;  // kept across roots, so that its connections are
        std::string agent;
    };
    HttpClientDefaults m_defaults;
    std::mutex m_lock;
    std::map<std::thread::id, Session> m_sessions;
};

}  // namespace

std::shared_ptr<HttpClient> CreateHttpClient(const HttpClientDefaults& defaults) {
    return std::make_shared<WinInetClient>(defaults);
}
