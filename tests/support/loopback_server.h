// A real HTTP server on 127.0.0.1 for tests that talk HTTP (tests/support/http_server.py).
//
// The constructor starts the server on an ephemeral port and returns once it accepts connections;
// the destructor stops it. The server also dies with the test process, whichever way that ends.
//
//     LoopbackServer server;
//     LoopbackServer::Route page;
//     page.body = "hello";
//     server.SetRoute("/tv/main.asp", page);        // any query string matches too
//     ... GET server.Url("/tv/main.asp?flag=u") ...
//     server.Requests()[0].Header("User-Agent")
//
// Routes match on the path and query first, then on the path alone; then files under the served
// directory (ServeDirectory); anything else answers 404. A route can misbehave: no or a made-up
// Content-Length, chunked coding, the connection dropped or gone silent after some body bytes.
// Range requests are answered with the part asked for (206), honouring If-Range against the route's
// ETag or Last-Modified header (a served file has both), unless the route ignores ranges.
//
// The server is also a proxy target: point http_proxy at ProxyUrl() and a client asks it for
// "http://unresolvable.host/path?query" in absolute form; the route for "/path?query" answers and
// the request is recorded with its full target.
//
// Every request is recorded before it is answered, so once a client has its answer the request is
// in Requests(). Methods are called from the test's thread; the server runs in its own process.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ServerProcess;
class TempDir;

class LoopbackServer {
  public:
    struct Route {
        int status = 200;
        std::string reason;  // empty: the standard reason phrase
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;       // the body's bytes...
        std::string body_file;  // ...or a file to stream as the body (for large bodies)

        enum class Length { kBodySize, kNone, kText };
        Length length = Length::kBodySize;
        std::string length_text;  // the Content-Length header text with Length::kText

        bool chunked = false;               // chunked transfer coding (no Content-Length unless kText)
        std::string redirect;               // a Location: status 302 unless `status` is set to another 3xx
        long drop_after = -1;               // close the connection after this many body bytes
        long stall_after = -1;              // go silent after this many body bytes, then close
        bool stall_before_headers = false;  // go silent before sending anything, then close
        int stall_seconds = 60;
        bool ignore_ranges = false;  // a Range request gets the whole body, as from a server without ranges
        int trickle_ms = 0;          // the body goes out one byte at a time, this many milliseconds apart
        int delay_ms = 0;            // the answer waits this long first, so that requests overlap
        int fail_first = 0;          // the first this many requests for the route (counted by path
        int fail_status = 503;       // and query) get this status and a short body instead

        // Shorthands for the usual cases.
        static Route Body(std::string bytes, int status = 200);
        static Route RedirectTo(std::string location);
    };

    struct Request {
        std::string method;
        std::string target;  // as sent: "/a?b", or "http://host/a?b" through a proxy
        std::string path;    // path and query: "/a?b" in both cases
        std::vector<std::pair<std::string, std::string>> headers;
        int connection = 0;  // which connection it came on: 1 for the first one the server accepted
        int inFlight = 0;    // the requests being answered when it arrived, itself included

        // The first header of that name (case-insensitive), or empty.
        std::string Header(const std::string& name) const;
        bool HasHeader(const std::string& name) const;
    };

    enum class Scheme { kHttp, kHttps };

    // kHttps serves with a self-signed certificate for 127.0.0.1 (CertificateFile()), which no
    // system trusts: a client that verifies certificates refuses it unless told to trust that file.
    explicit LoopbackServer(Scheme scheme = Scheme::kHttp);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const;
    // "http://127.0.0.1:<port>" (or https) followed by `path_and_query`.
    std::string Url(const std::string& path_and_query) const;
    // The value for http_proxy: this server as the proxy.
    std::string ProxyUrl() const;

    // Takes effect for the next request. Setting a path again replaces its route.
    void SetRoute(const std::string& path_and_query, const Route& route);
    void RemoveRoute(const std::string& path_and_query);
    // Files under `directory` are served as they are at request time; empty stops it.
    void ServeDirectory(const std::string& directory);
    // Whether answers leave the connection open for the client's next request (off at the start:
    // every answer then closes its connection).
    void KeepConnections(bool keep);

    // The requests received so far, oldest first.
    std::vector<Request> Requests() const;

    // The certificate an https server presents, as a PEM file.
    static std::string CertificateFile();

  private:
    // A route as the server reads it: its body in a file of its own, written once when the route is
    // set, so that the routes file the server reads for every request stays small whatever the bodies
    // weigh.
    struct StoredRoute {
        Route route;
        std::string bodyCopy;  // the file holding `route.body`; empty for an empty body
    };

    void WriteConfig() const;

    std::unique_ptr<TempDir> m_dir;
    std::vector<std::pair<std::string, StoredRoute>> m_routes;
    int m_bodyCopies = 0;
    std::string m_root;
    bool m_keepConnections = false;
    Scheme m_scheme;
    std::unique_ptr<ServerProcess> m_process;  // declared last: stops before its files go
};
