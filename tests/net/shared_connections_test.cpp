// Several threads' requests through one client with transfers in flight: over HTTP/2 they are streams
// on one connection, over HTTP/1.1 they never use more connections than the transfers allowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/http_client.h"
#include "support/environment.h"
#include "support/h2_counting_server.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace {

using Route = LoopbackServer::Route;

constexpr int kThreads = 4;

// Lets threads go on only once all of them have got there, or in turn; false when one never came.
class Meeting {
  public:
    explicit Meeting(int count) : m_left(count) {}
    bool Arrive() {
        std::unique_lock<std::mutex> hold(m_lock);
        if (--m_left == 0) {
            m_all.notify_all();
        }
        return m_all.wait_for(hold, std::chrono::seconds(30), [this] { return m_left <= 0; });
    }
    bool AwaitTurn(int turn) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_all.wait_for(hold, std::chrono::seconds(30), [&] { return m_turn >= turn; });
    }
    void EndTurn() {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_turn;
        m_all.notify_all();
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_all;
    int m_left;
    int m_turn = 0;
};

// A body that differs at every position and from every other file's, so that bytes of one stream
// delivered to another show.
std::string Body(int file, size_t size) {
    std::string body(size, '\0');
    uint32_t state = 2166136261u + static_cast<uint32_t>(file) * 16777619u;
    for (char& byte : body) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return body;
}

bool ReadRest(HttpRequest& request, std::string& body) {
    char buffer[16384];
    for (;;) {
        size_t count = 0;
        if (!request.Read(buffer, sizeof buffer, count)) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        body.append(buffer, count);
    }
}

class SharedConnectionsTest : public TempDirTest {
  protected:
    void SetUp() override {
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            RemoveEnvironmentValue(name);
        }
    }
};

struct Http2Case {
    uint32_t transfers_in_flight;
    int connections;
};

// Every thread holds a request open, its body far from read, until all of them have one: the
// requests are in flight together. They are then read to their ends one after another, so that a
// stream whose reader waits never holds back the others on the connection. The server saw as many
// connections as the case says.
TEST_F(SharedConnectionsTest, Http2StreamsOfEveryThreadShareOneConnection) {
    const size_t size = 1024 * 1024;
    for (int file = 0; file < kThreads; ++file) {
        dir.WriteFile("site/f" + std::to_string(file), Body(file, size));
    }
    std::unique_ptr<H2CountingServer> server;
    try {
        server = std::make_unique<H2CountingServer>(dir.Path("site"));
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no HTTP/2 server to test against: " << error.what();
    }
    SetEnvironmentValue("SSL_CERT_FILE", LoopbackServer::CertificateFile().c_str());

    // One session per thread opens a connection each; the shared one, a single connection.
    const Http2Case cases[] = {{1, kThreads}, {kThreads, 1}};
    int before = 0;
    for (const Http2Case& c : cases) {
        HttpClientDefaults defaults;
        defaults.transfers_in_flight = c.transfers_in_flight;
        std::shared_ptr<HttpClient> client = CreateHttpClient(defaults);
        Meeting allOpen(kThreads);
        std::vector<std::string> bodies(kThreads);
        std::vector<int> failures(kThreads, 0);
        std::vector<std::thread> threads;
        for (int file = 0; file < kThreads; ++file) {
            threads.emplace_back([&, file] {
                auto root = client->OpenRoot("myie");
                auto request = root ? root->OpenUrl(server->Url("/f" + std::to_string(file))) : nullptr;
                char first[1000];
                size_t count = 0;
                if (!request || request->StatusCode() != 200 || !request->Read(first, sizeof first, count)) {
                    failures[file] = 1;
                    allOpen.Arrive();
                    allOpen.AwaitTurn(file);
                    allOpen.EndTurn();
                    return;
                }
                bodies[file].assign(first, count);
                if (!allOpen.Arrive() || !allOpen.AwaitTurn(file) || !ReadRest(*request, bodies[file])) {
                    failures[file] = 2;
                }
                allOpen.EndTurn();
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (int file = 0; file < kThreads; ++file) {
            EXPECT_EQ(failures[file], 0) << "file " << file;
            EXPECT_TRUE(bodies[file] == Body(file, size)) << "file " << file << ": " << bodies[file].size();
        }
        client.reset();
        EXPECT_EQ(server->Connections() - before, c.connections) << c.transfers_in_flight << " in flight";
        before = server->Connections();
    }
    RemoveEnvironmentValue("SSL_CERT_FILE");
}

// Twice as many threads as transfers allowed, each fetching a few files that the server answers
// slowly enough to overlap: the server never answers more at once, nor sees more connections.
TEST_F(SharedConnectionsTest, Http11UsesNoMoreConnectionsThanTransfersInFlight) {
    const uint32_t allowed = 2;
    LoopbackServer server;
    server.KeepConnections(true);
    for (int file = 0; file < 3 * kThreads; ++file) {
        Route route = Route::Body(Body(file, 50000));
        route.delay_ms = 100;
        server.SetRoute("/f" + std::to_string(file), route);
    }
    HttpClientDefaults defaults;
    defaults.transfers_in_flight = allowed;
    std::shared_ptr<HttpClient> client = CreateHttpClient(defaults);
    std::vector<int> wrong(3 * kThreads, -1);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            auto root = client->OpenRoot("myie");
            for (int file = thread; root && file < 3 * kThreads; file += kThreads) {
                auto request = root->OpenUrl(server.Url("/f" + std::to_string(file)));
                std::string body;
                wrong[file] = !request || !ReadRest(*request, body) || body != Body(file, 50000);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int file = 0; file < 3 * kThreads; ++file) {
        EXPECT_EQ(wrong[file], 0) << "file " << file;
    }
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), static_cast<size_t>(3 * kThreads));
    std::set<int> connections;
    int most = 0;
    for (const auto& request : requests) {
        connections.insert(request.connection);
        most = std::max(most, request.inFlight);
    }
    EXPECT_EQ(most, static_cast<int>(allowed));
    EXPECT_LE(connections.size(), allowed);
}

}  // namespace
