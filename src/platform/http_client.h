// The platform's HTTP client, as the transfer logic (net/http_transfer.h) drives it: a root handle
// that opens the client library, a request handle per URL, reads of the body in chunks, the
// Content-Length header as text, and time-outs per handle. The transfer owns every handle and closes
// the request before its root. OpenRoot may be called from several threads at once; every call on a
// root and its requests comes from the thread that opened the root.
//
// The client object holds one session for each thread that opens roots on it, or one for them all
// (HttpClientDefaults::transfers_in_flight): connections to a server stay open after a request that
// was read to its end and serve the session's next request to that server, also from a later root,
// until the client goes. A request closed before its body's end never
// leaves the rest of its body to the next request: its connection is closed (or, by a system client, read to
// the end first).
//
// A back end (libcurl on POSIX, the system client on Windows) must give:
// - OpenRoot: a root handle whose requests carry `agent` as their User-Agent and use the system's
//   proxy settings; null when the client library cannot start.
// - OpenUrl: a GET of an absolute http or https URL, returned once the response headers have
//   arrived, whatever the HTTP status. `headers` ("Name: value" each) go out with it, and again
//   with every redirect followed. No cookies are kept or sent. Never an answer from a cache
//   ("Cache-Control: no-cache" and "Pragma: no-cache" go out); no content decoding (the body's
//   bytes as sent); redirects followed, http and https only, never from https down to http
//   (platform/redirect_rule.h), a bounded number of them; https with certificate verification. Null
//   when the URL cannot be opened: malformed, no connection, host not found, refused, too many
//   redirects, a redirect refused.
//   The root's time-outs at the moment of the call govern the opening.
// - StatusCode: the final response's HTTP status. QueryHeader: the first value of that header
//   (case-insensitive name) of the final response; false when it is absent.
// - Read: true with 1 to `size` bytes, true with 0 bytes at the end of the body, false on failure
//   (connection lost, body cut short, receive time-out). Bytes are pulled: the back end holds at
//   most a bounded amount ahead of the reader, whatever the body's size (over a shared HTTP/2
//   connection, libcurl's stream window rather than the read-ahead alone).
// - QueryContentLength: true with the header's value as zero-terminated text in `text`; false when
//   the header is absent or its text and terminator do not fit in `capacity` bytes.
// - SetTimeout: that time-out in milliseconds for what follows on the handle; on a root handle, for
//   the requests opened from it afterwards. Connect covers reaching the server (and the proxy);
//   data-receive bounds each wait for more of the response. Whole bounds a request as a whole: on
//   a root, each opening (redirects included) and the request opened, counted from OpenUrl; on a
//   request, what is left of it, counted from the call. 0, where it starts, is no bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class HttpTimeout { kConnect, kDataReceive, kWhole };

class HttpHandle {
  public:
    virtual ~HttpHandle() = default;  // closes the handle
    virtual void SetTimeout(HttpTimeout which, uint32_t milliseconds) = 0;
};

class HttpRequest : public HttpHandle {
  public:
    virtual bool Read(char* buffer, size_t size, size_t& count) = 0;
    virtual bool QueryContentLength(char* text, size_t capacity) = 0;
    virtual int StatusCode() = 0;
    virtual bool QueryHeader(const std::string& name, std::string& value) = 0;
};

class HttpRoot : public HttpHandle {
  public:
    virtual std::unique_ptr<HttpRequest> OpenUrl(const std::string& url,
                                                 const std::vector<std::string>& headers) = 0;
    std::unique_ptr<HttpRequest> OpenUrl(const std::string& url) { return OpenUrl(url, {}); }
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    virtual std::unique_ptr<HttpRoot> OpenRoot(const std::string& agent) = 0;
};

// The time-outs a new root handle starts with. Bounded, so that a server that accepts a connection
// and then goes silent cannot stall a request for ever: one minute to connect and one minute per
// wait for data, the order of the Windows client's own defaults.
struct HttpClientDefaults {
    uint32_t connect_timeout_ms = 60000;
    uint32_t receive_timeout_ms = 60000;
    // Ask for HTTP/2 over https where the back end does not by default (WinInet, from Windows 10 on;
    // refused quietly by older systems). libcurl offers it over https in any case.
    bool offer_http2 = false;
    // How many requests of different threads may be in flight at once through one shared session.
    // Above 1 the requests of every thread share one connection cache: over HTTP/2 they are streams
    // on one connection, over HTTP/1.1 they use up to this many connections per host. 1 keeps a
    // session for each thread. (The system client on Windows manages its connections itself.)
    uint32_t transfers_in_flight = 1;
};

// The platform's client. Tests pass shorter defaults; the launcher uses the ones above.
std::shared_ptr<HttpClient> CreateHttpClient(const HttpClientDefaults& defaults = HttpClientDefaults());
