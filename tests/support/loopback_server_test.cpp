// The shared loopback server, checked with a raw socket so that what goes over the wire is visible.
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

// Sends `request` to the server and returns everything it answers until it closes the connection.
std::string Exchange(const LoopbackServer& server, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    timeval limit{30, 0};  // a broken server must fail the test, not hang it
    // Without this limit a server that keeps the connection open would block recv for good; with
    // it, recv gives -1 after 30 silent seconds and the loop below ends.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.Port()));
    // INADDR_LOOPBACK is in host byte order, so it needs htonl just as the port needs htons.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t n;
        // The loop ends on 0, when the server has closed, and also on -1, after a timeout or a
        // reset. What arrived before that is still returned, so a cut answer shows up as a short
        // string and not as an error.
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return answer;
}

// `target` goes into the request line unchanged, so a test can send forms that an ordinary client
// would rewrite, such as a full URL or a path with "..".
std::string Get(const LoopbackServer& server, const std::string& target) {
    return Exchange(server, "GET " + target + " HTTP/1.1\r\nHost: x\r\nUser-Agent: probe\r\n\r\n");
}

// Cuts at the first blank line, so blank lines inside the body survive. In "HTTP/1.1 200
// OK\r\n\r\nhi" the blank line is found at 15 and the body starts at 19. An answer without one
// gives an empty string.
std::string BodyOf(const std::string& answer) {
    size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

TEST(LoopbackServer, AnswersRoutesByPathWithAndWithoutQuery) {
    LoopbackServer server;
    // Both routes share a path: the one registered with its query must win for exactly that query,
    // and the plain one must take every other query.
    server.SetRoute("/a", LoopbackServer::Route::Body("any query"));
    server.SetRoute("/a?x=1", LoopbackServer::Route::Body("exact", 201));

    std::string exact = Get(server, "/a?x=1");
    // Twelve characters cover "HTTP/1.1", a space and the three status digits, so the reason
    // phrase is left open.
    EXPECT_EQ(exact.substr(0, 12), "HTTP/1.1 201");
    EXPECT_NE(exact.find("Content-Length: 5\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(exact), "exact");
    EXPECT_EQ(BodyOf(Get(server, "/a?y=2")), "any query");
    EXPECT_EQ(BodyOf(Get(server, "/a")), "any query");
    EXPECT_EQ(Get(server, "/b").substr(0, 12), "HTTP/1.1 404");
}

TEST(LoopbackServer, RecordsRequestsIncludingProxyFormTargets) {
    LoopbackServer server;
    server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body("page"));

    // A client that talks to a proxy puts the whole URL in the request line. The route must still
    // match on the path alone, without host or query.
    EXPECT_EQ(BodyOf(Get(server, "http://some.host/tv/main.asp?flag=u&Ver=201")), "page");
    Get(server, "/missing");

    auto requests = server.Requests();
    // ASSERT and not EXPECT: the indexing below would run past the end if a request were absent.
    // The unanswered "/missing" counts too.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "http://some.host/tv/main.asp?flag=u&Ver=201");
    // `path` drops the scheme and host but keeps the query, while `target` stays as sent.
    EXPECT_EQ(requests[0].path, "/tv/main.asp?flag=u&Ver=201");
    // The probe sent "User-Agent", so this lookup also shows that the case of header names does
    // not matter.
    EXPECT_EQ(requests[0].Header("user-agent"), "probe");
    EXPECT_FALSE(requests[0].HasHeader("Pragma"));
    EXPECT_EQ(requests[1].path, "/missing");
}

TEST(LoopbackServer, MisbehavesAsConfigured) {
    LoopbackServer server;
    std::string body(1000, 'b');
    // A zero byte inside the body shows that bodies are handled by length and not as C strings.
    body[10] = '\0';

    LoopbackServer::Route length_text = LoopbackServer::Route::Body(body);
    length_text.length = LoopbackServer::Route::Length::kText;
    // The leading zeros must reach the wire as written; a number formatted by the server would
    // lose them.
    length_text.length_text = "00000000000000001000";
    server.SetRoute("/long-length", length_text);
    std::string answer = Get(server, "/long-length");
    EXPECT_NE(answer.find("Content-Length: 00000000000000001000\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(answer), body);

    LoopbackServer::Route chunked = LoopbackServer::Route::Body("hello");
    chunked.chunked = true;
    server.SetRoute("/chunked", chunked);
    answer = Get(server, "/chunked");
    EXPECT_EQ(answer.find("Content-Length"), std::string::npos);
    // The raw socket does not decode chunks, so the framing itself is visible: size 5, the data,
    // then the zero-size chunk that ends the body.
    EXPECT_EQ(BodyOf(answer), "5\r\nhello\r\n0\r\n\r\n");

    LoopbackServer::Route dropped = LoopbackServer::Route::Body(body);
    dropped.drop_after = 300;
    server.SetRoute("/dropped", dropped);
    answer = Get(server, "/dropped");
    // The header still promises 1000 bytes although 300 follow, which is what lets a client notice
    // the broken transfer.
    EXPECT_NE(answer.find("Content-Length: 1000\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(answer), body.substr(0, 300));

    LoopbackServer::Route stalled = LoopbackServer::Route::Body(body);
    stalled.stall_after = 7;
    stalled.stall_seconds = 0;  // goes silent, then closes at once: only the cut is checked here
    server.SetRoute("/stalled", stalled);
    EXPECT_EQ(BodyOf(Get(server, "/stalled")), body.substr(0, 7));

    // Nothing here follows redirects, so the 302 itself is what gets checked.
    server.SetRoute("/moved", LoopbackServer::Route::RedirectTo("/chunked"));
    answer = Get(server, "/moved");
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 302");
    EXPECT_NE(answer.find("Location: /chunked\r\n"), std::string::npos);

    LoopbackServer::Route bare = LoopbackServer::Route::Body("no length");
    // With neither a length nor chunks, the closing of the connection is the only mark of where
    // the body ends.
    bare.length = LoopbackServer::Route::Length::kNone;
    bare.headers.emplace_back("X-Extra", "1");
    server.SetRoute("/bare", bare);
    answer = Get(server, "/bare");
    EXPECT_EQ(answer.find("Content-Length"), std::string::npos);
    EXPECT_NE(answer.find("X-Extra: 1\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(answer), "no length");
}

TEST(LoopbackServer, ServesFilesAndADirectoryTree) {
    TempDir files;
    // The length 3 is given explicitly because the second byte is zero; built from the literal
    // alone, the string would end after one byte.
    files.WriteFile("tree/sub/file.bin", std::string("\x01\x00\x02", 3));
    // Lies beside "tree", not in it: a route that names the file may serve it, the directory tree
    // may not.
    files.WriteFile("secret.txt", "outside");
    LoopbackServer server;
    server.ServeDirectory(files.Path("tree"));
    LoopbackServer::Route from_file;
    from_file.body_file = files.Path("secret.txt");
    server.SetRoute("/from-file", from_file);

    EXPECT_EQ(BodyOf(Get(server, "/sub/file.bin")), std::string("\x01\x00\x02", 3));
    EXPECT_EQ(BodyOf(Get(server, "http://elsewhere/sub/file.bin?v=1")), std::string("\x01\x00\x02", 3));
    EXPECT_EQ(BodyOf(Get(server, "/from-file")), "outside");
    // The ".." reaches the server as it stands, so the refusal has to come from the server.
    EXPECT_EQ(Get(server, "/../secret.txt").substr(0, 12), "HTTP/1.1 404");
    // A directory inside the tree is answered like a missing file, not with a listing.
    EXPECT_EQ(Get(server, "/sub").substr(0, 12), "HTTP/1.1 404");
}

}  // namespace
