// The HTTP client on libcurl. Each request is one easy handle in a multi handle, which holds the
// connection cache, so a connection that finished a request serves the next one to the same server.
// The body is pulled: a transfer pauses itself once a bounded amount is read ahead of the reader.
//
// Two ways to drive the multi handle. By default each thread has its own, run by that thread only
// while it waits for bytes: one thread's requests go out one after another, as they always have.
// With several transfers in flight, one multi handle run by a driver thread (curl_driver.h) serves
// every thread, so that their requests share connections: HTTP/2 streams on one, or up to that many
// HTTP/1.1 connections per host.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http_client.h"
#include "platform/posix/curl_driver.h"
#include "platform/redirect_rule.h"

namespace {

using Clock = std::chrono::steady_clock;

// Redirects are followed here rather than inside libcurl, so that OpenUrl knows which header block
// is the final one (its Content-Length is the one asked for) and can stop once it has it.
constexpr int kMaxRedirects = 10;
constexpr size_t kReadAhead = 64 * 1024;
// libcurl's receive buffer: one system call fetches this much when the data is there. Its default
// (16 KiB) costs a call for about every chunk the transfer reads.
constexpr long kReceiveBuffer = 128 * 1024;
constexpr int kPollSliceMs = 1000;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool StartsWithNoCase(const char* data, size_t length, const char* prefix) {
    size_t prefix_length = std::strlen(prefix);
    return length >= prefix_length && strncasecmp(data, prefix, prefix_length) == 0;
}

bool IsFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

using SharedMulti = std::shared_ptr<CURLM>;
using Deadline = std::optional<Clock::time_point>;

Deadline DeadlineAfter(uint32_t milliseconds) {
    if (milliseconds == 0) {
        return std::nullopt;
    }
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// Where a request's transfer runs: the thread's own multi handle, or the shared driver.
struct Session {
    SharedMulti multi;
    std::shared_ptr<CurlDriver> driver;
};

class CurlRequest : public HttpRequest {
  public:
    CurlRequest(Session session, uint32_t receive_timeout_ms, Deadline deadline)
        : m_multi(std::move(session.multi)),
          m_driver(std::move(session.driver)),
          m_receive_timeout(receive_timeout_ms),
          m_deadline(deadline) {}

    ~CurlRequest() override {
        if (!m_added) {
            return;
        }
        // A transfer that did not reach its end closes its connection (or its stream) here; a
        // finished one leaves the connection in the cache.
        if (m_driver) {
            std::unique_lock<std::mutex> hold(m_driver->Lock());
            m_driver->Remove(hold, m_easy.get());
        } else {
            curl_multi_remove_handle(m_multi.get(), m_easy.get());
        }
    }

    // Sends the GET; false when libcurl cannot even set it up.
    bool Start(const std::string& url, const std::string& agent, uint32_t connect_timeout_ms,
               const std::vector<std::string>& extra_headers) {
        m_easy.reset(curl_easy_init());
        if (!m_easy) {
            return false;
        }
        for (const char* line : {"Cache-Control: no-cache", "Pragma: no-cache"}) {
            if (!Append(line)) {
                return false;
            }
        }
        for (const std::string& line : extra_headers) {
            if (!Append(line.c_str())) {
                return false;
            }
        }
        CURL* easy = m_easy.get();
        bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
        if (!ok) {
            return false;
        }
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers.get());
        // The body's bytes as sent: no Accept-Encoding and no decoding.
        curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // The authorities named by SSL_CERT_FILE, as for OpenSSL's own programs; libcurl would put its
        // built-in bundle in their place.
        const char* authorities = std::getenv("SSL_CERT_FILE");
        if (authorities != nullptr && *authorities != '\0') {
            curl_easy_setopt(easy, CURLOPT_CAINFO, authorities);
        }
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout_ms));
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlRequest::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlRequest::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CurlRequest::OnConnected);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        if (m_driver) {
            // Over HTTP/2 the requests of every thread are to share one connection: a request waits
            // for the one being set up to say whether it multiplexes, rather than open another.
            curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
            std::unique_lock<std::mutex> hold(m_driver->Lock());
            m_added = m_driver->Add(hold, easy);
        } else {
            m_added = curl_multi_add_handle(m_multi.get(), easy) == CURLM_OK;
        }
        return m_added;
    }

    // Runs the exchange until the final response's headers are in; false when none came.
    bool AwaitHeaders() {
        std::unique_lock<std::mutex> hold = Guard();
        Pump(hold, [this] { return m_headers_done; });
        return m_headers_done;
    }

    // Where this response sends the client next, or empty when it is the answer itself.
    std::string RedirectTarget() {
        if (!IsFollowedRedirect(m_status)) {
            return std::string();
        }
        if (m_driver) {
            // The shared driver may still be on this transfer: the handle leaves it before this
            // thread asks it anything. Its body is not wanted.
            std::unique_lock<std::mutex> hold(m_driver->Lock());
            m_driver->Remove(hold, m_easy.get());
            m_added = false;
        }
        char* url = nullptr;
        if (curl_easy_getinfo(m_easy.get(), CURLINFO_REDIRECT_URL, &url) != CURLE_OK || !url) {
            return std::string();
        }
        return url;
    }

    bool Read(char* buffer, size_t size, size_t& count) override {
        count = 0;
        std::unique_lock<std::mutex> hold = Guard();
        if (Pending() == 0) {
            Pump(hold, [this] { return Pending() > 0; });
        }
        if (Pending() > 0) {
            count = std::min(size, Pending());
            std::memcpy(buffer, m_body.data() + m_offset, count);
            m_offset += count;
            // The shared driver goes on while this thread writes what it read: it is let go again
            // before the buffer runs dry.
            if (m_driver && m_paused && Pending() < kReadAhead / 2) {
                m_paused = false;
                m_driver->Resume(m_easy.get());
            }
            return true;
        }
        return m_done && m_result == CURLE_OK && !m_timed_out;
    }

    bool QueryContentLength(char* text, size_t capacity) override {
        if (!m_has_length || m_length.size() + 1 > capacity) {
            return false;
        }
        std::memcpy(text, m_length.c_str(), m_length.size() + 1);
        return true;
    }

    int StatusCode() override { return static_cast<int>(m_status); }

    bool QueryHeader(const std::string& name, std::string& value) override {
        for (const auto& header : m_response_headers) {
            if (header.first.size() == name.size() &&
                strncasecmp(header.first.c_str(), name.c_str(), name.size()) == 0) {
                value = header.second;
                return true;
            }
        }
        return false;
    }

    void SetTimeout(HttpTimeout which, uint32_t milliseconds) override {
        // The connection is made before a request handle exists, so only the receive time-out
        // and the whole bound still have something to govern.
        if (which == HttpTimeout::kDataReceive) {
            m_receive_timeout = std::chrono::milliseconds(milliseconds);
        } else if (which == HttpTimeout::kWhole) {
            m_deadline = DeadlineAfter(milliseconds);
        }
    }

    // The multi handle reports the end of every transfer it drives; each goes to its own request.
    static void CollectResults(CURLM* multi) {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                OnEnded(message->easy_handle, message->data.result);
            }
        }
    }

    static void OnEnded(CURL* easy, CURLcode result) {
        CurlRequest* owner = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner) == CURLE_OK && owner) {
            owner->m_done = true;
            owner->m_result = result;
            owner->m_wake.notify_one();
        }
    }

  private:
    size_t Pending() const { return m_body.size() - m_offset; }

    bool Append(const char* line) {
        curl_slist* list = curl_slist_append(m_headers.get(), line);
        if (!list) {
            return false;
        }
        m_headers.release();
        m_headers.reset(list);
        return true;
    }

    // The state the callbacks write, held while the shared driver runs them; nothing with the
    // thread's own multi handle, whose callbacks run inside this thread's own calls.
    std::unique_lock<std::mutex> Guard() const {
        return m_driver ? std::unique_lock<std::mutex>(m_driver->Lock()) : std::unique_lock<std::mutex>();
    }

    // Until `ready` holds, the exchange ends, or no data has come for the receive time-out once
    // connected (before that, libcurl's connect time-out applies).
    template <typename Ready>
    void Pump(std::unique_lock<std::mutex>& hold, Ready ready) {
        if (m_driver) {
            AwaitDriver(hold, ready);
        } else {
            Drive(ready);
        }
    }

    // The shared driver moves the transfer; this thread waits for what the callbacks leave.
    template <typename Ready>
    void AwaitDriver(std::unique_lock<std::mutex>& hold, Ready ready) {
        const Clock::time_point start = Clock::now();
        while (!ready() && !m_done && !m_timed_out) {
            if (m_paused) {
                if (Pending() >= kReadAhead) {
                    return;
                }
                m_paused = false;
                m_driver->Resume(m_easy.get());
            }
            const Clock::time_point now = Clock::now();
            Clock::time_point wake = now + std::chrono::milliseconds(kPollSliceMs);
            if (m_deadline) {
                if (now >= *m_deadline) {
                    m_timed_out = true;
                    return;
                }
                wake = std::min(wake, *m_deadline);
            }
            if (m_connected) {
                const Clock::time_point idle_since = std::max(start, m_last_activity);
                if (now - idle_since >= m_receive_timeout) {
                    m_timed_out = true;
                    return;
                }
                wake = std::min(wake, idle_since + m_receive_timeout);
            }
            m_wake.wait_until(hold, wake);
        }
    }

    // This thread runs its own multi handle while it waits.
    template <typename Ready>
    void Drive(Ready ready) {
        Clock::time_point idle_since = Clock::now();
        while (!ready() && !m_done && !m_timed_out) {
            if (m_paused) {
                if (Pending() >= kReadAhead) {
                    return;
                }
                m_paused = false;
                curl_easy_pause(m_easy.get(), CURLPAUSE_CONT);  // hands over what it held back
                continue;
            }
            m_activity = false;
            int running = 0;
            if (curl_multi_perform(m_multi.get(), &running) != CURLM_OK) {
                m_done = true;
                m_result = CURLE_FAILED_INIT;
                return;
            }
            CollectResults(m_multi.get());
            const Clock::time_point now = Clock::now();
            if (m_activity) {
                idle_since = now;
            }
            if (ready() || m_done) {
                return;
            }
            auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - idle_since);
            int wait_ms = kPollSliceMs;
            if (m_deadline) {
                if (now >= *m_deadline) {
                    m_timed_out = true;
                    return;
                }
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - now);
                wait_ms = static_cast<int>(std::min<long long>(wait_ms, left.count() + 1));
            }
            if (m_connected) {
                if (idle >= m_receive_timeout) {
                    m_timed_out = true;
                    return;
                }
                wait_ms = static_cast<int>(std::min<long long>(wait_ms, (m_receive_timeout - idle).count()));
            }
            curl_multi_poll(m_multi.get(), nullptr, 0, wait_ms, nullptr);
        }
    }

    static size_t OnHeader(char* data, size_t size, size_t items, void* self_pointer) {
        auto* self = static_cast<CurlRequest*>(self_pointer);
        size_t length = size * items;
        std::unique_lock<std::mutex> hold = self->Guard();
        self->Active();
        if (self->m_headers_done) {
            return length;  // trailers of a chunked body
        }
        if (StartsWithNoCase(data, length, "HTTP/")) {
            // A new header block: an interim (1xx) one may come before the final one.
            const char* space = static_cast<const char*>(std::memchr(data, ' ', length));
            self->m_status = space ? std::strtol(space + 1, nullptr, 10) : 0;
            self->m_has_length = false;
            self->m_length.clear();
            self->m_response_headers.clear();
        } else if ((length == 2 && data[0] == '\r') || (length == 1 && data[0] == '\n')) {
            self->m_headers_done = self->m_status >= 200;
        } else if (const char* colon = static_cast<const char*>(std::memchr(data, ':', length))) {
            std::string value(colon + 1, static_cast<size_t>(data + length - colon - 1));
            size_t first = value.find_first_not_of(" \t");
            size_t last = value.find_last_not_of(" \t\r\n");
            value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
            if (StartsWithNoCase(data, length, "Content-Length:") && !self->m_has_length) {
                self->m_length = value;
                self->m_has_length = true;
            }
            self->m_response_headers.emplace_back(std::string(data, static_cast<size_t>(colon - data)),
                                                  value);
        }
        return length;
    }

    static size_t OnBody(char* data, size_t size, size_t items, void* self_pointer) {
        auto* self = static_cast<CurlRequest*>(self_pointer);
        size_t length = size * items;
        std::unique_lock<std::mutex> hold = self->Guard();
        self->Active();
        if (self->Pending() >= kReadAhead) {
            self->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // The reader may be midway through the buffer while the shared driver appends: what it has
        // read goes before the buffer can grow past twice the read-ahead.
        if (self->Pending() == 0 || self->m_offset >= kReadAhead) {
            self->m_body.erase(0, self->m_offset);
            self->m_offset = 0;
        }
        self->m_body.append(data, length);
        return length;
    }

    static int OnConnected(void* self_pointer, char*, char*, int, int) {
        auto* self = static_cast<CurlRequest*>(self_pointer);
        std::unique_lock<std::mutex> hold = self->Guard();
        self->m_connected = true;
        self->Active();
        return CURL_PREREQFUNC_OK;
    }

    // Each callback wakes the request's reader (with the shared driver, which holds the lock; the
    // reader looks once it is released).
    void Active() {
        m_activity = true;
        if (m_driver) {
            m_last_activity = Clock::now();
            m_wake.notify_one();
        }
    }

    // Declared so that the easy handle goes first, then its header list and multi handle or driver.
    SharedMulti m_multi;
    std::shared_ptr<CurlDriver> m_driver;
    std::unique_ptr<curl_slist, ListDeleter> m_headers;
    std::unique_ptr<CURL, EasyDeleter> m_easy;
    bool m_added = false;

    std::chrono::milliseconds m_receive_timeout;
    Deadline m_deadline;
    bool m_connected = false;
    bool m_activity = false;
    Clock::time_point m_last_activity;  // with the shared driver: the last callback's time
    std::condition_variable m_wake;     // with the shared driver: the reader waits on it
    bool m_paused = false;
    bool m_timed_out = false;
    bool m_done = false;
    CURLcode m_result = CURLE_OK;

    long m_status = 0;
    bool m_headers_done = false;
    bool m_has_length = false;
    std::string m_length;
    std::vector<std::pair<std::string, std::string>> m_response_headers;  // the final block's

    std::string m_body;  // bytes received and not yet read, from m_offset on
    size_t m_offset = 0;
};

class CurlRoot : public HttpRoot {
  public:
    CurlRoot(Session session, std::string agent, const HttpClientDefaults& defaults)
        : m_session(std::move(session)), m_agent(std::move(agent)), m_timeouts(defaults) {}

    std::unique_ptr<HttpRequest> OpenUrl(const std::string& url,
                                         const std::vector<std::string>& headers) override {
        const Deadline deadline = DeadlineAfter(m_whole_ms);
        std::string target = url;
        for (int hop = 0; hop <= kMaxRedirects; ++hop) {
            auto request = std::make_unique<CurlRequest>(m_session, m_timeouts.receive_timeout_ms, deadline);
            if (!request->Start(target, m_agent, m_timeouts.connect_timeout_ms, headers) ||
                !request->AwaitHeaders()) {
                return nullptr;
            }
            std::string next = request->RedirectTarget();
            if (next.empty()) {
                return request;
            }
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
    Session m_session;
    std::string m_agent;
    HttpClientDefaults m_timeouts;
    uint32_t m_whole_ms = 0;
};

class CurlClient : public HttpClient {
  public:
    explicit CurlClient(const HttpClientDefaults& defaults) : m_defaults(defaults) {}

    std::unique_ptr<HttpRoot> OpenRoot(const std::string& agent) override {
        static std::once_flag once;
        static bool ready = false;
        std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
        if (!ready) {
            return nullptr;
        }
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_defaults.transfers_in_flight > 1) {
            if (!m_driver) {
                m_driver = CurlDriver::Start(static_cast<long>(m_defaults.transfers_in_flight),
                                             &CurlRequest::OnEnded);
                if (!m_driver) {
                    return nullptr;
                }
            }
            return std::make_unique<CurlRoot>(Session{nullptr, m_driver}, agent, m_defaults);
        }
        // A multi handle is never used from two threads at once: each thread has its own session.
        SharedMulti& multi = m_multis[std::this_thread::get_id()];
        if (!multi) {
            multi.reset(curl_multi_init(), MultiDeleter());
            if (!multi) {
                return nullptr;
            }
        }
        return std::make_unique<CurlRoot>(Session{multi, nullptr}, agent, m_defaults);
    }

  private:
    HttpClientDefaults m_defaults;
    std::mutex m_lock;
    // The sessions: each connection cache outlives every root and request of its thread.
    std::map<std::thread::id, SharedMulti> m_multis;
    std::shared_ptr<CurlDriver> m_driver;  // with several transfers in flight, in their place
};

}  // namespace

std::shared_ptr<HttpClient> CreateHttpClient(const HttpClientDefaults& defaults) {
    return std::make_shared<CurlClient>(defaults);
}
