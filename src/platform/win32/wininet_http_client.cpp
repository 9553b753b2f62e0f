// The HTTP client on the system's own client library, which reads the configured proxy settings and
// decodes nothing unless asked. Added here: the cache bypass on the wire as well as in the local
// cache, redirects followed a bounded number of times, to http and https only and never from https
// down to http (platform/redirect_rule.h: the library's own following has no bound in every version
// and would take other schemes; switching it off switches off its refusal of a downgrade too), the
// time-outs of the root handed to each request, the bound as a whole held by running each blocking
// call within it (platform/win32/bounded_call.h), and the check that a body ends where its
// Content-Length says.
//
// The client keeps one session handle (InternetOpenA) for its whole life: the library keeps a
// finished request's connection for the next request to the same server within the session. A root
// is the session with time-outs of its own, set on the session before each opening.
#include <windows.h>
// after windows.h, which it builds on
#include <wininet.h>

#include <algorithm>
#include <chrono>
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
#include "platform/win32/bounded_call.h"
#include "platform/win32/wininet_request_options.h"

namespace {

struct InternetHandleCloser {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<std::remove_pointer_t<HINTERNET>, InternetHandleCloser>;
using SharedSession = std::shared_ptr<std::remove_pointer_t<HINTERNET>>;
using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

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
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// `milliseconds`, held to what is left before `deadline` (at least 1: 0 would mean no time-out).
uint32_t WithinDeadline(uint32_t milliseconds, const Deadline& deadline) {
    if (!deadline) {
        return milliseconds;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return static_cast<uint32_t>(std::min<long long>(milliseconds, std::max<long long>(left, 1)));
}

bool IsPast(const Deadline& deadline) {
    return deadline && Clock::now() >= *deadline;
}

// The parts of an http or https URL that a connection and a request are opened with.
struct UrlParts {
    bool secure = false;
    std::string host;
    INTERNET_PORT port = 0;
    std::string user;
    std::string password;
    std::string object;  // path and query, never the fragment
};

bool CrackUrl(const std::string& url, UrlParts& parts) {
    URL_COMPONENTSA components = {};
    components.dwStructSize = sizeof components;
    // Non-zero lengths without buffers: each part comes back as a pointer into `url`.
    components.dwHostNameLength = 1;
    components.dwUserNameLength = 1;
    components.dwPasswordLength = 1;
    components.dwUrlPathLength = 1;
    components.dwExtraInfoLength = 1;
    if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &components)) {
        return false;
    }
    if (components.nScheme != INTERNET_SCHEME_HTTP && components.nScheme != INTERNET_SCHEME_HTTPS) {
        return false;
    }
    auto text = [](const char* start, DWORD length) {
        return start ? std::string(start, length) : std::string();
    };
    parts.secure = components.nScheme == INTERNET_SCHEME_HTTPS;
    parts.host = text(components.lpszHostName, components.dwHostNameLength);
    parts.port = components.nPort;
    parts.user = text(components.lpszUserName, components.dwUserNameLength);
    parts.password = text(components.lpszPassword, components.dwPasswordLength);
    parts.object = text(components.lpszUrlPath, components.dwUrlPathLength) +
                   text(components.lpszExtraInfo, components.dwExtraInfoLength);
    parts.object = parts.object.substr(0, parts.object.find('#'));
    if (parts.object.empty()) {
        parts.object = "/";
    }
    return !parts.host.empty();
}

// One exchange with a server: its connection handle and its request handle, the request always
// closed first (the library closes a connection's requests with it, and a handle closed twice could
// by then be another request's). Closing them ends a blocking call under way on them.
struct Exchange {
    InternetHandle connection;  // declared first, so that it is destroyed last
    InternetHandle request;

    void Close() {
        request.reset();
        connection.reset();
    }
};

// Opens the connection and the request handles for `url`; neither reaches the network yet.
bool OpenExchange(HINTERNET session, const UrlParts& url, Exchange& exchange) {
    exchange.connection.reset(
        InternetConnectA(session, url.host.c_str(), url.port, url.user.empty() ? nullptr : url.user.c_str(),
                         url.password.empty() ? nullptr : url.password.c_str(), INTERNET_SERVICE_HTTP, 0, 0));
    if (!exchange.connection) {
        return false;
    }
    const DWORD flags = kWinInetRequestFlags | (url.secure ? INTERNET_FLAG_SECURE : 0);
    exchange.request.reset(HttpOpenRequestA(exchange.connection.get(), "GET", url.object.c_str(), nullptr,
                                            nullptr, nullptr, flags, 0));
    return exchange.request != nullptr;
}

// Sends the request and waits for the response's headers: the proxy's discovery, the name's lookup,
// the connection and the answer all happen in this one call.
bool SendRequest(HINTERNET request, const std::string& headers) {
    return HttpSendRequestA(request, headers.c_str(), static_cast<DWORD>(headers.size()), nullptr, 0) !=
           FALSE;
}

// Some of the body: what has arrived, up to `size` bytes, or the next bytes to come. A synchronous
// read waits until it has all it asked for; asking for what has arrived lets a slow body come back in
// pieces, so that the bounds above it are checked as it comes.
bool ReadSome(HINTERNET request, char* buffer, DWORD size, DWORD& got) {
    got = 0;
    DWORD available = 0;
    if (!InternetQueryDataAvailable(request, &available, 0, 0)) {
        return false;
    }
    if (available > 0) {
        size = std::min(size, available);
    }
    return InternetReadFile(request, buffer, size, &got) != FALSE;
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
    WinInetRequest(Exchange exchange, std::shared_ptr<BoundedCaller> caller, uint32_t receive_timeout_ms,
                   Deadline deadline)
        : m_exchange(std::move(exchange)),
          m_caller(std::move(caller)),
          m_receive_timeout(receive_timeout_ms),
          m_deadline(deadline) {
        char text[32] = {};
        DWORD size = sizeof text;
        if (HttpQueryInfoA(Handle(), HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) {
            m_expected = std::strtoll(text, nullptr, 10);
        }
        m_status = static_cast<int>(ResponseStatus(Handle()));
    }

    bool Read(char* buffer, size_t size, size_t& count) override {
        count = 0;
        if (m_failed || IsPast(m_deadline)) {
            m_failed = true;
            return false;
        }
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 0x7FFFFFFF));
        const bool read =
            m_deadline ? ReadWithinDeadline(buffer, want, got) : ReadSome(Handle(), buffer, want, got);
        if (!read) {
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
        return Handle() && HttpQueryInfoA(Handle(), HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr) != FALSE;
    }

    int StatusCode() override { return m_status; }

    bool QueryHeader(const std::string& name, std::string& value) override {
        return Handle() && QueryHeaderText(Handle(), HTTP_QUERY_CUSTOM, name, value);
    }

    void SetTimeout(HttpTimeout which, uint32_t milliseconds) override {
        if (which == HttpTimeout::kWhole) {
            m_deadline = DeadlineAfter(milliseconds);
            return;
        }
        if (which == HttpTimeout::kDataReceive) {
            m_receive_timeout = milliseconds;
        }
        // Never on a null handle: the library would take the option for the whole process.
        if (Handle()) {
            SetHandleTimeout(Handle(), which, milliseconds);
        }
    }

  private:
    // Null once a read outlasted the request's bound and its handles were closed.
    HINTERNET Handle() const { return m_exchange.request.get(); }

    // A read that may not outlast the request's bound, whatever the library waits for. It reads into
    // a buffer of its own: a read given up on may still finish later.
    bool ReadWithinDeadline(char* buffer, DWORD size, DWORD& got) {
        // Each wait is also held to what is left, so that on Windows the read rarely needs ending.
        SetHandleTimeout(Handle(), HttpTimeout::kDataReceive, WithinDeadline(m_receive_timeout, m_deadline));
        if (!m_pending || m_pending.use_count() > 1) {
            m_pending = std::make_shared<PendingRead>();
        }
        std::shared_ptr<PendingRead> read = m_pending;
        read->buffer.resize(size);
        HINTERNET request = Handle();
        if (!m_caller->CallWithin(*m_deadline, [read, request] {
                read->done = ReadSome(request, read->buffer.data(), static_cast<DWORD>(read->buffer.size()),
                                      read->got);
            })) {
            m_exchange.Close();  // ends the read where the library allows it
            return false;
        }
        if (!read->done) {
            return false;
        }
        got = read->got;
        std::memcpy(buffer, read->buffer.data(), got);
        return true;
    }

    struct PendingRead {
        std::vector<char> buffer;
        DWORD got = 0;
        bool done = false;
    };

    Exchange m_exchange;
    std::shared_ptr<BoundedCaller> m_caller;
    std::shared_ptr<PendingRead> m_pending;  // reused from one bounded read to the next
    uint32_t m_receive_timeout;
    Deadline m_deadline;
    int m_status = 0;
    long long m_expected = -1;  // the Content-Length, or -1 without one
    long long m_received = 0;
    bool m_failed = false;
};

class WinInetRoot : public HttpRoot {
  public:
    WinInetRoot(SharedSession session, std::shared_ptr<BoundedCaller> caller,
                const HttpClientDefaults& defaults)
        : m_session(std::move(session)), m_caller(std::move(caller)), m_timeouts(defaults) {}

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
            UrlParts parts;
            Exchange exchange;
            if (!CrackUrl(target, parts) || !OpenExchange(m_session.get(), parts, exchange)) {
                return nullptr;
            }
            if (!Send(exchange.request.get(), extra, deadline)) {
                return nullptr;  // the exchange closes here, which ends a send given up on
            }
            HINTERNET request = exchange.request.get();
            std::string location;
            if (IsFollowedRedirect(ResponseStatus(request))) {
                location = HeaderText(request, HTTP_QUERY_LOCATION);
            }
            if (location.empty()) {
                // Not every version hands the root's receive time-out down to its requests.
                SetHandleTimeout(request, HttpTimeout::kDataReceive, m_timeouts.receive_timeout_ms);
                return std::make_unique<WinInetRequest>(std::move(exchange), m_caller,
                                                        m_timeouts.receive_timeout_ms, deadline);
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
    // The send within the request's bound, when it has one. The call gets its own copy of the
    // headers: a send given up on may still be running after this returns.
    bool Send(HINTERNET request, const std::string& headers, const Deadline& deadline) {
        if (!deadline) {
            return SendRequest(request, headers);
        }
        struct PendingSend {
            std::string headers;
            bool sent = false;
        };
        auto send = std::make_shared<PendingSend>();
        send->headers = headers;
        return m_caller->CallWithin(*deadline, [send, request] {
            send->sent = SendRequest(request, send->headers);
        }) && send->sent;
    }

    SharedSession m_session;
    std::shared_ptr<BoundedCaller> m_caller;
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
            ConnectOncePerAddress(session);
            if (m_defaults.offer_http2) {
                DWORD protocols = HTTP_PROTOCOL_FLAG_HTTP2;
                InternetSetOptionA(session, INTERNET_OPTION_ENABLE_HTTP_PROTOCOL, &protocols,
                                   sizeof protocols);
            }
        }
        return std::make_unique<WinInetRoot>(mine.handle, mine.caller, m_defaults);
    }

  private:
    struct Session {
        SharedSession handle;  // kept across roots, so that its connections are
        std::string agent;
        // The thread that this session's blocking calls run on, kept for its requests: a thread of
        // their own for each would cost more than many a read it waits for. One per session, so
        // that transfers in flight never wait for each other's calls.
        std::shared_ptr<BoundedCaller> caller = std::make_shared<BoundedCaller>();
    };
    HttpClientDefaults m_defaults;
    std::mutex m_lock;
    std::map<std::thread::id, Session> m_sessions;
};

}  // namespace

std::shared_ptr<HttpClient> CreateHttpClient(const HttpClientDefaults& defaults) {
    return std::make_shared<WinInetClient>(defaults);
}
