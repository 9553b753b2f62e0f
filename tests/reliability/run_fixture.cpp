/*
 * Runs the update inside the test process against a loopback server and measures what it leaves on
 * disk. A test puts routes on the server, builds manifest lines that carry the server's URLs, then
 * starts a run, which returns once the update call does. Server, launcher directory, window and
 * settings belong to the fixture, so successive runs in one test share them. Separately, a
 * directory can be captured as a map of digests, or watched by a sampling thread for its peak
 * size.
 */
#include "run_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "short_timeout_client.h"

namespace fs = std::filesystem;

std::map<std::string, std::string> TreeOf(const std::string& top) {
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::end(it);
         it.increment(error)) {
        // Spelled as found: fs::relative would resolve a link in the path and name its target.
        const std::string relative = it->path().lexically_relative(top).string();
        // Only regular files are read: a FIFO would hold the reader, a device feed it for ever.
        std::error_code unreadable;
        // The link's own status is taken, not its target's; otherwise the link branch below could
        // not be reached.
        const fs::file_status status = it->symlink_status(unreadable);
        if (fs::is_symlink(status)) {
            tree[relative] = "link to " + fs::read_symlink(it->path(), unreadable).string();
        } else if (fs::is_directory(status)) {
            tree[relative] = "dir";
        } else if (fs::is_regular_file(status)) {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            tree[relative] = Md5Text(bytes.str());
        } else {
            tree[relative] = "special";
        }
    }
    return tree;
}

LargestDiskUse::LargestDiskUse(std::string top) : m_top(std::move(top)) {
    // Sampled before the thread starts, so the starting contents count however late the thread is
    // scheduled.
    Sample();
    m_thread = std::thread([this] {
        while (!m_stop) {
            Sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

LargestDiskUse::~LargestDiskUse() {
    Stop();
}

std::uint64_t LargestDiskUse::Stop() {
    // After an explicit Stop the thread is no longer joinable, so the destructor's call just
    // returns.
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
        // Taken after the join, so two samples never overlap and the compare and store in Sample
        // need no lock.
        Sample();
    }
    return m_largest;
}

// Files come and go while the run works: one that vanishes between listing and measuring counts 0.
void LargestDiskUse::Sample() {
    std::uint64_t total = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(m_top, error); !error && it != fs::end(it);
         it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const auto size = fs::file_size(it->path(), sizeError);
            total += sizeError ? 0 : size;
        }
    }
    // Totals are compared per pass: 300 bytes, then 500, then 200 leave 500.
    if (total > m_largest) {
        m_largest = total;
    }
}

RunFixture::RunFixture() : settings(QuickRunSettings()) {}

void RunFixture::UseShortTimeoutsFor(const std::string& shortened, uint32_t bound_ms) {
    // Replaces the whole client, so a second call drops the earlier `shortened` and bound.
    settings.client = std::make_shared<ShortTimeoutClient>(bound_ms, shortened);
}

std::string RunFixture::Serve(const std::string& path, const std::string& body) {
    return Serve(path, LoopbackServer::Route::Body(body));
}

std::string RunFixture::Serve(const std::string& path, const LoopbackServer::Route& route) {
    server.SetRoute(path, route);
    return server.Url(path);
}

std::string RunFixture::EntryFor(const std::string& content, const std::string& relative,
                                 const std::string& path) const {
    return Md5Text(content) + " " + relative + " " + server.Url(path);
}

void RunFixture::RunWith(const std::string& manifest) {
    RunWith(LoopbackServer::Route::Body(manifest));
}

void RunFixture::RunWith(const LoopbackServer::Route& manifest) {
    server.SetRoute("/tv/main.asp", manifest);
    RunServed();
}

void RunFixture::RunServed() {
    RunUpdateIn(launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), window, settings);
}

int RunFixture::Requested(const std::string& path) const {
    int count = 0;
    for (const auto& request : server.Requests()) {
        // Adds one per match, retries included.
        count += request.path == path;
    }
    return count;
}
