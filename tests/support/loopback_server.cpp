/*
 * Drives a server in another process through two files in a temporary directory. Setters change
 * the members and call WriteConfig(), which turns all of them into a new routes.json; nothing is
 * sent to the process directly. In the other direction the server appends to requests.log, which
 * Requests() parses from the start on each call. Bodies given as bytes go into files of their own,
 * and the routes file carries just their paths. Paths meant for the server pass through
 * ServerProcess::ServerPath(), while this process opens the same files by their untranslated
 * names.
 */
#include "support/loopback_server.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned matters here: with a signed char, bytes from 0x80 up would be negative, take the c
    // < 0x20 branch and print as ffffffe9, which does not fit the buffer.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            // Bytes, not UTF-8: the server reads each \u00XX back as the byte XX.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Decodes a log field, two hexadecimal digits per byte: "2f61" gives "/a". A lone "-" stands for
// an empty value, which keeps the fields after it in their places when the line is split on
// spaces. An odd last digit is ignored, and std::stoi throws on a pair that does not begin as a
// number.
std::string Unhex(const std::string& text) {
    if (text == "-") {
        return std::string();
    }
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

std::string RouteJson(const LoopbackServer::Route& route, const std::string& bodyCopy) {
    using Length = LoopbackServer::Route::Length;
    std::ostringstream json;
    // A redirect needs a 3xx status: with the default 200 it goes out as 302, while an explicit
    // 307 is kept.
    bool redirects = !route.redirect.empty() && (route.status < 300 || route.status > 399);
    json << "{\"status\": " << (redirects ? 302 : route.status);
    if (!route.reason.empty()) {
        json << ", \"reason\": " << JsonString(route.reason);
    }
    json << ", \"headers\": [";
    for (size_t i = 0; i < route.headers.size(); ++i) {
        json << (i ? ", " : "") << "[" << JsonString(route.headers[i].first) << ", "
             << JsonString(route.headers[i].second) << "]";
    }
    json << "]";
    // body_file wins over bytes in route.body. With neither, both keys are left out.
    if (!route.body_file.empty()) {
        json << ", \"body_file\": " << JsonString(ServerProcess::ServerPath(route.body_file));
    } else if (!bodyCopy.empty()) {
        json << ", \"body_copy\": " << JsonString(ServerProcess::ServerPath(bodyCopy));
    }
    switch (route.length) {
        case Length::kBodySize:
            // A chunked body goes without Content-Length unless the route asks for one through
            // kText, whose text is passed on unchecked, even when it is no number.
            json << ", \"content_length\": " << (route.chunked ? "\"none\"" : "\"auto\"");
            break;
        case Length::kNone:
            json << ", \"content_length\": \"none\"";
            break;
        case Length::kText:
            json << ", \"content_length\": " << JsonString(route.length_text);
            break;
    }
    json << ", \"chunked\": " << (route.chunked ? "true" : "false");
    if (!route.redirect.empty()) {
        json << ", \"redirect\": " << JsonString(route.redirect);
    }
    json << ", \"drop_after\": " << route.drop_after << ", \"stall_after\": " << route.stall_after
         << ", \"stall_before_headers\": " << (route.stall_before_headers ? "true" : "false")
         << ", \"stall_seconds\": " << route.stall_seconds
         << ", \"ignore_ranges\": " << (route.ignore_ranges ? "true" : "false")
         << ", \"trickle_ms\": " << route.trickle_ms << ", \"delay_ms\": " << route.delay_ms
         << ", \"fail_first\": " << route.fail_first << ", \"fail_status\": " << route.fail_status << "}";
    return json.str();
}

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The casts are needed because std::tolower is undefined for negative char values.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

LoopbackServer::Route LoopbackServer::Route::Body(std::string bytes, int status) {
    Route route;
    route.body = std::move(bytes);
    route.status = status;
    return route;
}

LoopbackServer::Route LoopbackServer::Route::RedirectTo(std::string location) {
    Route route;
    route.status = 302;
    route.redirect = std::move(location);
    return route;
}

// An absent header and one with an empty value both give an empty string; HasHeader() tells them
// apart.
std::string LoopbackServer::Request::Header(const std::string& name) const {
    for (const auto& header : headers) {
        if (SameName(header.first, name)) {
            return header.second;
        }
    }
    return std::string();
}

bool LoopbackServer::Request::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return SameName(header.first, name); });
}

LoopbackServer::LoopbackServer(Scheme scheme) : m_dir(std::make_unique<TempDir>()), m_scheme(scheme) {
    // Comes before the process starts, so that the routes file exists by the time the server first
    // looks for it.
    WriteConfig();
    std::vector<std::string> args{"-u",       LORVANE_TEST_HTTP_SERVER,
                                  "--routes", ServerProcess::ServerPath(m_dir->Path("routes.json")),
                                  "--log",    ServerProcess::ServerPath(m_dir->Path("requests.log"))};
    if (scheme == Scheme::kHttps) {
        args.insert(args.end(), {"--tls-cert", ServerProcess::ServerPath(CertificateFile()), "--tls-key",
                                 ServerProcess::ServerPath(LORVANE_TEST_TLS_DIR "/key.pem")});
    }
    m_process = std::make_unique<ServerProcess>(LORVANE_TEST_PYTHON, args);
}

LoopbackServer::~LoopbackServer() = default;

int LoopbackServer::Port() const {
    return m_process->Port();
}

std::string LoopbackServer::Url(const std::string& path_and_query) const {
    const char* scheme = m_scheme == Scheme::kHttps ? "https" : "http";
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(Port()) + path_and_query;
}

std::string LoopbackServer::CertificateFile() {
    return LORVANE_TEST_TLS_DIR "/cert.pem";
}

std::string LoopbackServer::ProxyUrl() const {
    return Url("");
}

void LoopbackServer::SetRoute(const std::string& path_and_query, const Route& route) {
    // bodyCopy stays empty for a body_file route or an empty body, and RouteJson() then writes no
    // body_copy.
    StoredRoute stored{route, std::string()};
    if (route.body_file.empty() && !route.body.empty()) {
        // A new file each time: a request still being answered keeps reading the old one.
        stored.bodyCopy = m_dir->Path("body-" + std::to_string(++m_bodyCopies));
        std::ofstream out(stored.bodyCopy, std::ios::binary | std::ios::trunc);
        out << route.body;
        if (!out) {
            throw std::runtime_error("cannot write " + stored.bodyCopy);
        }
        // The bytes are in the file now, so the stored route need not hold them a second time.
        stored.route.body.clear();
    }
    // Drops an earlier entry for the same key, since m_routes is a plain list and a repeated key
    // would appear twice in the JSON object.
    RemoveRoute(path_and_query);
    m_routes.emplace_back(path_and_query, std::move(stored));
    WriteConfig();
}

void LoopbackServer::RemoveRoute(const std::string& path_and_query) {
    m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(),
                                  [&](const auto& entry) { return entry.first == path_and_query; }),
                   m_routes.end());
    WriteConfig();
}

void LoopbackServer::ServeDirectory(const std::string& directory) {
    // An empty directory is written as a null root.
    m_root = directory;
    WriteConfig();
}

void LoopbackServer::KeepConnections(bool keep) {
    m_keepConnections = keep;
    WriteConfig();
}

void LoopbackServer::WriteConfig() const {
    std::ostringstream json;
    json << "{\"root\": " << (m_root.empty() ? "null" : JsonString(ServerProcess::ServerPath(m_root)))
         << ", \"keep_alive\": " << (m_keepConnections ? "true" : "false") << ", \"routes\": {";
    for (size_t i = 0; i < m_routes.size(); ++i) {
        const StoredRoute& stored = m_routes[i].second;
        json << (i ? ", " : "") << JsonString(m_routes[i].first) << ": "
             << RouteJson(stored.route, stored.bodyCopy);
    }
    json << "}}\n";
    // The server reads the file for every request: replace it in one step, never half-written.
    std::string staging = m_dir->Path("routes.json.new");
    {
        // The inner block closes the stream before the rename: that flushes the buffered text, and
        // Windows would not rename a file still open here.
        std::ofstream out(staging, std::ios::binary | std::ios::trunc);
        out << json.str();
        if (!out) {
            throw std::runtime_error("cannot write " + staging);
        }
    }
    std::error_code error;
    // The error_code form does not throw for a failed rename, so the failure can be reported as
    // std::runtime_error like the others here.
    std::filesystem::rename(staging, m_dir->Path("routes.json"), error);  // replaces, on Windows too
    if (error) {
        throw std::runtime_error("cannot replace the routes file");
    }
}

// Rebuilds each request from a REQUEST line, its HEADER lines and an END line. A request is added
// at its END, so one whose record is still being written is left out.
std::vector<LoopbackServer::Request> LoopbackServer::Requests() const {
    std::vector<Request> requests;
    std::ifstream log(m_dir->Path("requests.log"));
    std::string line;
    Request current;
    bool open = false;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        std::string kind, a, b, c;
        int connection = 0, inFlight = 0;
        // HEADER and END lines have fewer fields; the missing ones keep their empty or zero
        // values. "REQUEST 474554 2f61 2f61 1 1" reads as GET for /a on connection 1, with one
        // request in flight.
        fields >> kind >> a >> b >> c >> connection >> inFlight;
        if (kind == "REQUEST") {
            current = Request{Unhex(a), Unhex(b), Unhex(c), {}, connection, inFlight};
            open = true;
        } else if (kind == "HEADER" && open) {
            current.headers.emplace_back(Unhex(a), Unhex(b));
        } else if (kind == "END" && open) {
            requests.push_back(current);
            open = false;
        }
    }
    return requests;
}
