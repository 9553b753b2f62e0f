// The platform's HTTP client against a real server on the loopback interface, alone and under the
// transfer: what goes out on the wire, what comes back, and how it ends when the server misbehaves.
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "net/http_transfer.h"
#include "net/status_sink.h"
#include "support/environment.h"
#include "support/loopback_server.h"
#include "support/refusing_port.h"
#include "support/temp_dir.h"
#include "support/trusting_fetch.h"
#include "support/wine_host.h"

namespace {

using Route = LoopbackServer::Route;

class RecordingSink : public StatusSink {
  public:
    std::vector<std::string> reports;
    std::vector<int32_t> positions;

    bool IsStatusLive() override { return true; }
    bool IsProgressLive() override { return true; }
    void ReportFile(const FileReport& report) override { reports.push_back("file " + report.path); }
    // The download's start as the bar's range, then the bar's positions.
    void ReportTransfer(const TransferReport& report) override {
        if (report.opening) {
            reports.push_back("range " + std::to_string(report.expected));
        } else {
            positions.push_back(report.received);
        }
    }
};

// Reads a whole body through the client interface; false when a read fails.
bool ReadAll(HttpRequest& request, std::string& body, size_t chunk = 4096) {
    std::vector<char> buffer(chunk);
    for (;;) {
        size_t count = 0;
        if (!request.Read(buffer.data(), buffer.size(), count)) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        EXPECT_LE(count, chunk);
        body.append(buffer.data(), count);
    }
}

// Every case runs with each way the client can hold its sessions: one per thread (the default), and
// one shared by several transfers in flight, run by a thread of the client's own.
HttpClientDefaults DefaultsFor(uint32_t transfers_in_flight) {
    HttpClientDefaults defaults;
    defaults.transfers_in_flight = transfers_in_flight;
    return defaults;
}

class HttpClientTest : public TempDirTest, public ::testing::WithParamInterface<uint32_t> {
  protected:
    void SetUp() override {
        // The proxy variables of the machine running the tests must not reroute loopback requests.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            RemoveEnvironmentValue(name);
        }
    }

    // Two minutes of silence: "/silent" before anything is sent, "/stalls" after 100 of its 500
    // bytes ('s').
    void ServeSilence() {
        Route before_headers = Route::Body("never");
        before_headers.stall_before_headers = true;
        before_headers.stall_seconds = 120;
        server.SetRoute("/silent", before_headers);
        Route midway = Route::Body(std::string(500, 's'));
        midway.stall_after = 100;
        midway.stall_seconds = 120;
        server.SetRoute("/stalls", midway);
    }

    // The launcher's own time-outs: only the case about a silent server shortens one.
    std::shared_ptr<HttpClient> client = CreateHttpClient(DefaultsFor(GetParam()));
    CHttpTransfer transfer{client};
    LoopbackServer server;
};

TEST_P(HttpClientTest, SendsAgentAndNoCacheHeaders) {
    server.SetRoute("/tv/main.asp", Route::Body("page"));
    std::string text;

    EXPECT_EQ(transfer.FetchText(server.Url("/tv/main.asp?flag=u&Ver=201"), text), 0);

    EXPECT_EQ(text, "page");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/tv/main.asp?flag=u&Ver=201");
    EXPECT_EQ(requests[0].Header("User-Agent"), "myie");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
    EXPECT_FALSE(requests[0].HasHeader("Accept-Encoding"));  // the body comes as sent, undecoded
}

TEST_P(HttpClientTest, FetchTextReturnsEveryByteWhateverTheStatus) {
    std::string page("<html>\0gone</html>", 18);
    server.SetRoute("/missing", Route::Body(page, 404));
    Route packed = Route::Body("\x1f\x8b not really gzip");
    packed.headers.emplace_back("Content-Encoding", "gzip");
    server.SetRoute("/packed", packed);
    std::string text;

    EXPECT_EQ(transfer.FetchText(server.Url("/missing"), text), 0);
    EXPECT_EQ(text, page);
    EXPECT_EQ(transfer.FetchText(server.Url("/packed"), text), 0);
    EXPECT_EQ(text, packed.body);
}

TEST_P(HttpClientTest, ContentLengthAsHeaderText) {
    struct Case {
        Route::Length length;
        std::string text;
        bool chunked;
        std::string range;
    };
    const Case cases[] = {
        {Route::Length::kBodySize, "", false, "range 10"},
        {Route::Length::kNone, "", false, "range 1"},
        {Route::Length::kBodySize, "", true, "range 1"},               // chunked, no Content-Length
        {Route::Length::kText, "000000000000010", false, "range 10"},  // 15 characters fit
        {Route::Length::kText, "0000000000000010", false, "range 1"},  // 16 do not
        {Route::Length::kText, "00000000000000000010", false, "range 1"},
    };
    for (const Case& c : cases) {
        Route route = Route::Body("0123456789");
        route.length = c.length;
        route.length_text = c.text;
        route.chunked = c.chunked;
        server.SetRoute("/file", route);
        RecordingSink sink;

        EXPECT_EQ(transfer.DownloadFile(server.Url("/file"), dir.Path("out.dat"), &sink), 0);

        ASSERT_FALSE(sink.reports.empty());
        EXPECT_EQ(sink.reports[0], c.range) << "Content-Length '" << c.text << "' chunked " << c.chunked;
        EXPECT_EQ(dir.ReadFile("out.dat"), "0123456789");
    }
}

TEST_P(HttpClientTest, LargeDownloadStreamsInChunks) {
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i * 7 % 251);
    }
    dir.WriteFile("source.bin", body);
    Route route;
    route.body_file = dir.Path("source.bin");
    server.SetRoute("/big.bin", route);
    RecordingSink sink;

    EXPECT_EQ(transfer.DownloadFile(server.Url("/big.bin"), dir.Path("out.dat"), &sink), 0);

    EXPECT_TRUE(dir.ReadFile("out.dat") == body);
    EXPECT_EQ(sink.reports[0], "range " + std::to_string(body.size()));
    ASSERT_FALSE(sink.positions.empty());
    EXPECT_EQ(sink.positions.back(), static_cast<int32_t>(body.size()));
    int32_t previous = 0;
    for (int32_t position : sink.positions) {
        EXPECT_GT(position, previous);
        EXPECT_LE(position - previous, 15360);
        previous = position;
    }
}

TEST_P(HttpClientTest, BodyCutShortIsAFailedRead) {
    std::string body(1000, 'd');
    Route dropped = Route::Body(body);
    dropped.drop_after = 300;
    server.SetRoute("/dropped", dropped);
    Route chunked = dropped;
    chunked.chunked = true;
    server.SetRoute("/dropped-chunked", chunked);

    for (const char* path : {"/dropped", "/dropped-chunked"}) {
        auto root = client->OpenRoot("myie");
        ASSERT_TRUE(root);
        auto request = root->OpenUrl(server.Url(path));
        ASSERT_TRUE(request) << path;
        std::string received;
        bool complete = ReadAll(*request, received);
        EXPECT_EQ(received, body.substr(0, 300)) << path;
        if (RunningUnderWine() && std::string(path) == "/dropped-chunked") {
            // Wine's client ends a chunked body cut short as if it were whole; the launcher's digest
            // check refuses such a download all the same.
            continue;
        }
        EXPECT_FALSE(complete) << path;
    }

    std::string text;
    EXPECT_EQ(transfer.FetchText(server.Url("/dropped"), text), 0);
    EXPECT_EQ(text, body.substr(0, 300));
    EXPECT_EQ(transfer.DownloadFile(server.Url("/dropped"), dir.Path("out.dat"), nullptr), 0);
    EXPECT_EQ(dir.ReadFile("out.dat"), body.substr(0, 300));
}

TEST_P(HttpClientTest, SilentServerHitsTheReceiveTimeOut) {
    if (RunningUnderWine()) {
        GTEST_SKIP() << "Wine's client applies no receive time-out; Windows' does";
    }
    // The server would stay silent far longer than this client's one-second receive time-out.
    HttpClientDefaults shorter = DefaultsFor(GetParam());
    shorter.receive_timeout_ms = 1000;
    std::shared_ptr<HttpClient> impatient = CreateHttpClient(shorter);
    CHttpTransfer impatientTransfer{impatient};
    ServeSilence();

    std::string text;
    EXPECT_EQ(impatientTransfer.FetchText(server.Url("/silent"), text), 202);
    EXPECT_EQ(text, "");
    EXPECT_EQ(impatientTransfer.FetchText(server.Url("/stalls"), text), 0);
    EXPECT_EQ(text, std::string(100, 's'));

    // A time-out set on the open request governs its reads.
    auto root = impatient->OpenRoot("myie");
    root->SetTimeout(HttpTimeout::kDataReceive, 120000);
    auto request = root->OpenUrl(server.Url("/stalls"));
    ASSERT_TRUE(request);
    request->SetTimeout(HttpTimeout::kDataReceive, 300);
    std::string received;
    EXPECT_FALSE(ReadAll(*request, received));
    EXPECT_EQ(received, std::string(100, 's'));
    // Once timed out, a read fails at once rather than waiting again.
    size_t count = 1;
    char byte;
    EXPECT_FALSE(request->Read(&byte, 1, count));
    EXPECT_EQ(count, 0u);
}

TEST_P(HttpClientTest, FollowsRedirects) {
    server.SetRoute("/new", Route::Body("moved here"));
    server.SetRoute("/old", Route::RedirectTo("/new"));
    server.SetRoute("/absolute", Route::RedirectTo(server.Url("/old")));
    Route see_other = Route::RedirectTo("new");
    see_other.status = 303;
    server.SetRoute("/dir/see-other", see_other);
    server.SetRoute("/dir/new", Route::Body("relative"));
    server.SetRoute("/loop", Route::RedirectTo("/loop"));
    server.SetRoute("/to-file", Route::RedirectTo("file:///etc/passwd"));
    Route not_followed = Route::Body("as it is", 304);
    not_followed.headers.emplace_back("Location", "/new");
    not_followed.length = Route::Length::kNone;
    server.SetRoute("/not-modified", not_followed);

    std::string text;
    EXPECT_EQ(transfer.FetchText(server.Url("/absolute"), text), 0);
    EXPECT_EQ(text, "moved here");
    EXPECT_EQ(transfer.FetchText(server.Url("/dir/see-other"), text), 0);
    EXPECT_EQ(text, "relative");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[2].path, "/new");
    EXPECT_EQ(requests[2].Header("User-Agent"), "myie");
    EXPECT_EQ(requests[2].Header("Pragma"), "no-cache");

    // Bounded, and to http and https only.
    EXPECT_EQ(transfer.FetchText(server.Url("/loop"), text), 202);
    EXPECT_LE(server.Requests().size(), 5u + 11u);
    EXPECT_EQ(transfer.FetchText(server.Url("/to-file"), text), 202);
    EXPECT_EQ(text, "");
    EXPECT_EQ(transfer.FetchText(server.Url("/not-modified"), text), 0);
    EXPECT_EQ(text, "");  // a 304 has no body
}

TEST_P(HttpClientTest, UrlThatCannotBeOpened) {
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    std::string refused = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/x";

    for (const std::string& url : {std::string("http://lorvane-test.invalid/x"), refused,
                                   std::string("not a url"), std::string("ftp://127.0.0.1/x")}) {
        std::string text = "old";
        EXPECT_EQ(transfer.FetchText(url, text), 202) << url;
        EXPECT_EQ(text, "") << url;
        RecordingSink sink;
        EXPECT_EQ(transfer.DownloadFile(url, dir.Path("out.dat"), &sink), 201) << url;
        EXPECT_TRUE(dir.Exists("out.dat"));
        EXPECT_EQ(dir.ReadFile("out.dat"), "");
        EXPECT_TRUE(sink.reports.empty());
    }
}

TEST_P(HttpClientTest, DownloadIntoMissingDirectoryMakesNoRequest) {
    server.SetRoute("/file", Route::Body("content"));
    RecordingSink sink;

    EXPECT_EQ(transfer.DownloadFile(server.Url("/file"), dir.Path("missing/out.dat"), &sink), 0);

    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(sink.reports.empty());
}

TEST_P(HttpClientTest, HonoursTheProxyVariable) {
    server.SetRoute("/tv/main.asp", Route::Body("through the proxy"));
    SetEnvironmentValue("http_proxy", server.ProxyUrl().c_str());
    std::string text;

    EXPECT_EQ(transfer.FetchText("http://update.invalid/tv/main.asp?flag=u&Ver=201", text), 0);

    RemoveEnvironmentValue("http_proxy");
    EXPECT_EQ(text, "through the proxy");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // In absolute form, as a proxy is asked; the Windows client names the default port.
    const std::string& target = requests[0].target;
    EXPECT_TRUE(target == "http://update.invalid/tv/main.asp?flag=u&Ver=201" ||
                target == "http://update.invalid:80/tv/main.asp?flag=u&Ver=201")
        << target;
    EXPECT_EQ(requests[0].Header("User-Agent"), "myie");
}

TEST_P(HttpClientTest, ReadsNeverExceedTheRequestedSize) {
    server.SetRoute("/body", Route::Body(std::string(100000, 'r')));
    auto root = client->OpenRoot("myie");
    auto request = root->OpenUrl(server.Url("/body"));
    ASSERT_TRUE(request);
    char text[16];
    ASSERT_TRUE(request->QueryContentLength(text, sizeof text));
    EXPECT_STREQ(text, "100000");
    EXPECT_FALSE(request->QueryContentLength(text, 6));  // "100000" and its terminator need 7
    std::string body;
    EXPECT_TRUE(ReadAll(*request, body, 333));
    EXPECT_EQ(body, std::string(100000, 'r'));
}

TEST_P(HttpClientTest, HttpsVerifiesTheServerCertificate) {
    LoopbackServer secure(LoopbackServer::Scheme::kHttps);
    secure.SetRoute("/secure", Route::Body("over tls"));
    std::string text;

    // The server's certificate is self-signed: the client must refuse it.
    EXPECT_EQ(transfer.FetchText(secure.Url("/secure"), text), 202);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(secure.Requests().empty());

    // Control: trusting exactly that certificate, the same request goes through, so the refusal
    // above was the verification and not a broken server.
    std::string body;
    EXPECT_TRUE(FetchTrustingCertificate(secure.Url("/secure"), LoopbackServer::CertificateFile(), body));
    EXPECT_EQ(body, "over tls");
    EXPECT_EQ(secure.Requests().size(), 1u);
}

// A redirect from https down to http is refused: the request meant for the verified server never goes
// out in the clear. The client trusts the loopback certificate here through SSL_CERT_FILE, so that
// the redirects that stay allowed (on https; from http up to https) show the https leg working.
// WinInet trusts only the system's store, which a test cannot extend: there the rule shared by both
// clients is shown by RedirectRule.* alone (docs/platforms.md).
TEST_P(HttpClientTest, ARedirectFromHttpsDownToHttpIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "the system client trusts only the system's certificate store";
#endif
    SetEnvironmentValue("SSL_CERT_FILE", LoopbackServer::CertificateFile().c_str());
    LoopbackServer secure(LoopbackServer::Scheme::kHttps);
    secure.SetRoute("/final", Route::Body("over tls"));
    secure.SetRoute("/stays", Route::RedirectTo(secure.Url("/final")));
    secure.SetRoute("/down", Route::RedirectTo(server.Url("/plain")));
    Route seeOther = Route::RedirectTo(server.Url("/plain"));
    seeOther.status = 303;
    secure.SetRoute("/down-303", seeOther);
    server.SetRoute("/plain", Route::Body("in the clear"));
    server.SetRoute("/up", Route::RedirectTo(secure.Url("/final")));

    std::string text;
    EXPECT_EQ(transfer.FetchText(secure.Url("/stays"), text), 0);
    EXPECT_EQ(text, "over tls");
    EXPECT_EQ(transfer.FetchText(server.Url("/up"), text), 0);  // an http URL stays allowed
    EXPECT_EQ(text, "over tls");
    for (const char* path : {"/down", "/down-303"}) {
        EXPECT_EQ(transfer.FetchText(secure.Url(path), text), 202) << path;
        EXPECT_EQ(text, "") << path;
    }
    EXPECT_EQ(secure.Requests().size(), 5u);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].path, "/up");
    RemoveEnvironmentValue("SSL_CERT_FILE");
}

TEST_P(HttpClientTest, OneConnectionServesTheRequestsOfARun) {
    server.KeepConnections(true);
    server.SetRoute("/tv/main.asp", Route::Body("manifest"));
    for (const char* name : {"/a.bin", "/b.bin", "/c.zip"}) {
        server.SetRoute(name, Route::Body(std::string(20000, name[1])));
    }
    std::string text;
    RecordingSink sink;

    EXPECT_EQ(transfer.FetchText(server.Url("/tv/main.asp"), text), 0);
    for (const char* name : {"/a.bin", "/b.bin", "/c.zip"}) {
        EXPECT_EQ(transfer.DownloadFile(server.Url(name), dir.Path("out.dat"), &sink), 0);
        EXPECT_EQ(dir.ReadFile("out.dat"), std::string(20000, name[1]));
    }

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.connection, requests[0].connection) << request.path;
    }
}

TEST_P(HttpClientTest, ARequestClosedBeforeItsEndTakesItsConnectionWithIt) {
    server.KeepConnections(true);
    server.SetRoute("/long", Route::Body(std::string(500000, 'l')));
    server.SetRoute("/short", Route::Body("short"));
    auto root = client->OpenRoot("myie");
    {
        auto request = root->OpenUrl(server.Url("/long"));
        ASSERT_TRUE(request);
        char chunk[100];
        size_t count = 0;
        ASSERT_TRUE(request->Read(chunk, sizeof chunk, count));
    }
    std::string text;
    EXPECT_EQ(transfer.FetchText(server.Url("/short"), text), 0);
    EXPECT_EQ(text, "short");

    // libcurl closes the connection; Wine's system client reads the rest of the body first when it
    // is already there and then keeps the connection. Either way the next answer is its own.
    if (!RunningUnderWine()) {
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_NE(requests[1].connection, requests[0].connection);
    }
}

TEST_P(HttpClientTest, CookiesAreNeitherKeptNorSent) {
    server.KeepConnections(true);
    Route setter = Route::Body("first");
    setter.headers.emplace_back("Set-Cookie", "session=abc; Path=/");
    server.SetRoute("/first", setter);
    server.SetRoute("/second", Route::Body("second"));
    std::string text;

    EXPECT_EQ(transfer.FetchText(server.Url("/first"), text), 0);
    EXPECT_EQ(transfer.FetchText(server.Url("/second"), text), 0);

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].HasHeader("Cookie"));
}

TEST_P(HttpClientTest, ExtraHeadersGoOutAndTheAnswersHeadersComeBack) {
    server.KeepConnections(true);
    Route part = Route::Body("0123456789");
    part.headers.emplace_back("ETag", "\"v1\"");
    server.SetRoute("/file", part);
    server.SetRoute("/moved", Route::RedirectTo("/file"));
    auto root = client->OpenRoot("myie");

    auto request = root->OpenUrl(server.Url("/moved"), {"Range: bytes=4-", "If-Range: \"v1\""});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->StatusCode(), 206);
    std::string value;
    EXPECT_TRUE(request->QueryHeader("content-range", value));
    EXPECT_EQ(value, "bytes 4-9/10");
    EXPECT_TRUE(request->QueryHeader("ETag", value));
    EXPECT_EQ(value, "\"v1\"");
    EXPECT_FALSE(request->QueryHeader("Last-Modified", value));
    std::string body;
    EXPECT_TRUE(ReadAll(*request, body));
    EXPECT_EQ(body, "456789");

    // The headers went out with the redirect's target too.
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Range"), "bytes=4-");
    EXPECT_EQ(requests[1].Header("If-Range"), "\"v1\"");
}

TEST_P(HttpClientTest, ABoundAsAWholeEndsATrickleThatEachWaitWouldAllow) {
    // A second of body, one byte every 10 ms: no single wait comes near the receive time-out, the
    // whole goes past the bound of 300 ms.
    Route trickle = Route::Body(std::string(100, 't'));
    trickle.trickle_ms = 10;
    server.SetRoute("/trickle", trickle);
    auto root = client->OpenRoot("myie");
    root->SetTimeout(HttpTimeout::kWhole, 300);

    auto request = root->OpenUrl(server.Url("/trickle"));
    ASSERT_TRUE(request);
    std::string body;
    EXPECT_FALSE(ReadAll(*request, body));
    EXPECT_LT(body.size(), 100u);

    // Lifted on the request, the same trickle is read to its end.
    request = root->OpenUrl(server.Url("/trickle"));
    ASSERT_TRUE(request);
    request->SetTimeout(HttpTimeout::kWhole, 0);
    body.clear();
    EXPECT_TRUE(ReadAll(*request, body));
    EXPECT_EQ(body, std::string(100, 't'));
}

// A server that takes the request and never answers, and one that stops after part of the body: with
// connect and receive time-outs far longer than the bound as a whole, the bound alone ends the
// opening and the read. Each case has to return long before the server's two minutes of silence run
// out; how soon after the bound is not the test's business.
TEST_P(HttpClientTest, ABoundAsAWholeEndsAnOpeningOrAReadThatWouldWaitForTheServer) {
    HttpClientDefaults longer = DefaultsFor(GetParam());
    longer.connect_timeout_ms = 120000;
    longer.receive_timeout_ms = 120000;
    std::shared_ptr<HttpClient> patient = CreateHttpClient(longer);
    ServeSilence();
    const auto limit = std::chrono::seconds(60);

    auto root = patient->OpenRoot("myie");
    ASSERT_TRUE(root);
    root->SetTimeout(HttpTimeout::kWhole, 500);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(root->OpenUrl(server.Url("/silent")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit);

    start = std::chrono::steady_clock::now();
    auto request = root->OpenUrl(server.Url("/stalls"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->StatusCode(), 200);
    std::string received;
    EXPECT_FALSE(ReadAll(*request, received));
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
    EXPECT_EQ(received, std::string(100, 's'));
    // The request that ran out stays failed and answers without waiting again.
    size_t count = 1;
    char byte;
    EXPECT_FALSE(request->Read(&byte, 1, count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(request->StatusCode(), 200);

    // The session still serves the next request.
    server.SetRoute("/ok", Route::Body("fine"));
    root->SetTimeout(HttpTimeout::kWhole, 30000);
    request = root->OpenUrl(server.Url("/ok"));
    ASSERT_TRUE(request);
    std::string body;
    EXPECT_TRUE(ReadAll(*request, body));
    EXPECT_EQ(body, "fine");
}

// The system client on Windows manages its connections itself: the setting changes nothing there.
#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Sessions, HttpClientTest, ::testing::Values(1u));
#else
INSTANTIATE_TEST_SUITE_P(Sessions, HttpClientTest, ::testing::Values(1u, 4u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == 1 ? std::string("PerThread") : std::string("Shared");
                         });
#endif

}  // namespace
