// The transfer's read loops, result codes, handle lifetimes and progress reports, over a scripted
// client that records every call made on it.
#include "net/http_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "net/status_sink.h"
#include "platform/http_client.h"
#include "platform/stdio_file.h"
#include "support/temp_dir.h"

namespace {

// Both markers are negative so they cannot clash with a byte count. Read must test for them before
// it converts the step to size_t, where -1 would become a huge count and fill the whole buffer.
constexpr long kFail = -1;   // the read reports failure
constexpr long kThrow = -2;  // the read throws

// The answers are looked up when a call is made, not when the client is built, so a test can
// change the script between two transfers. Left at its defaults, both openings succeed, no length
// is known and the first read ends the body.
struct Script {
    bool root_fails = false;
    bool url_fails = false;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // besides the Content-Length
    bool has_length = false;
    // Kept as text so that signs, stray words, and numbers too large for an int reach the
    // transfer's own parsing.
    std::string length;  // the Content-Length text
    // Each read delivers the next `n` bytes of `body` (or of a filler pattern past its end).
    std::vector<long> reads;
    std::string body;
};

// The root and the request it hands out keep a reference to this client and write to its log even
// from their destructors, so the client must outlive both.
class ScriptedClient : public HttpClient {
  public:
    Script script;
    // One list for client, root and request, so a test can check the order of calls across all
    // three.
    std::vector<std::string> calls;
    // Opening a new request does not rewind this or the offset. A test that replays its script on
    // the same client must set both to zero, or the next transfer finds the body already used up.
    size_t next_read = 0;
    size_t offset = 0;

    std::unique_ptr<HttpRoot> OpenRoot(const std::string& agent) override;
};

// The names end in a space because the callers append the milliseconds directly. kWhole leaves the
// switch for the final return, so there is a result on every path.
std::string TimeoutName(HttpTimeout which) {
    switch (which) {
        case HttpTimeout::kConnect:
            return "connect ";
        case HttpTimeout::kDataReceive:
            return "receive ";
        case HttpTimeout::kWhole:
            break;
    }
    return "whole ";
}

class ScriptedRequest : public HttpRequest {
  public:
    explicit ScriptedRequest(ScriptedClient& client) : m_client(client) {}
    // A handle is closed by destroying its object, so this entry shows when the transfer let go of
    // the request.
    ~ScriptedRequest() override { m_client.calls.push_back("close request"); }

    // True with a count of zero means the end of the body, and false means failure. The count is
    // cleared first, so it is also zero when the read fails or throws.
    bool Read(char* buffer, size_t size, size_t& count) override {
        m_client.calls.push_back("read " + std::to_string(size));
        count = 0;
        // A finished script reads as an orderly end of the body. A transfer that runs to the end
        // therefore logs one read more than the script has steps.
        if (m_client.next_read >= m_client.script.reads.size()) {
            return true;
        }
        // The step is used up before its kind is known, so a read after a scripted failure or
        // exception goes on to the next step.
        long step = m_client.script.reads[m_client.next_read++];
        if (step == kThrow) {
            throw std::runtime_error("scripted");
        }
        if (step == kFail) {
            return false;
        }
        // A step larger than the buffer is cut to fit and the rest of the step is dropped: 20000
        // into a 15360-byte buffer gives 15360, and the next read takes the next step.
        count = std::min(size, static_cast<size_t>(step));
        for (size_t i = 0; i < count; ++i, ++m_client.offset) {
            const std::string& body = m_client.script.body;
            buffer[i] = m_client.offset < body.size() ? body[m_client.offset] : 'a' + m_client.offset % 26;
        }
        return true;
    }

    // The capacity includes the terminator: with 16, a text of 15 characters fits and one of 16 is
    // refused. On refusal the buffer is left untouched.
    bool QueryContentLength(char* text, size_t capacity) override {
        m_client.calls.push_back("query " + std::to_string(capacity));
        const std::string& length = m_client.script.length;
        if (!m_client.script.has_length || length.size() + 1 > capacity) {
            return false;
        }
        std::copy(length.c_str(), length.c_str() + length.size() + 1, text);
        return true;
    }

    int StatusCode() override { return m_client.script.status; }

    // Neither this nor StatusCode is logged, so the call lists in the tests say nothing about
    // them. Names must match exactly, the first match wins, and a scripted length takes precedence
    // over a Content-Length among the headers.
    bool QueryHeader(const std::string& name, std::string& value) override {
        if (name == "Content-Length" && m_client.script.has_length) {
            value = m_client.script.length;
            return true;
        }
        for (const auto& header : m_client.script.headers) {
            if (header.first == name) {
                value = header.second;
                return true;
            }
        }
        return false;
    }

    void SetTimeout(HttpTimeout which, uint32_t ms) override {
        m_client.calls.push_back("request " + TimeoutName(which) + std::to_string(ms));
    }

  private:
    ScriptedClient& m_client;
};

class ScriptedRoot : public HttpRoot {
  public:
    explicit ScriptedRoot(ScriptedClient& client) : m_client(client) {}
    ~ScriptedRoot() override { m_client.calls.push_back("close root"); }

    // The call is logged before the scripted failure, so a refused URL still shows up. Extra
    // headers are appended in brackets, so a request that sent any would no longer equal the plain
    // "open" entries expected below.
    std::unique_ptr<HttpRequest> OpenUrl(const std::string& url,
                                         const std::vector<std::string>& headers) override {
        std::string call = "open " + url;
        for (const std::string& header : headers) {
            call += " [" + header + "]";
        }
        m_client.calls.push_back(call);
        if (m_client.script.url_fails) {
            return nullptr;
        }
        return std::make_unique<ScriptedRequest>(m_client);
    }

    void SetTimeout(HttpTimeout which, uint32_t ms) override {
        m_client.calls.push_back("root " + TimeoutName(which) + std::to_string(ms));
    }

  private:
    ScriptedClient& m_client;
};

// Defined down here because ScriptedRoot has to be a complete type before make_unique can build
// one.
std::unique_ptr<HttpRoot> ScriptedClient::OpenRoot(const std::string& agent) {
    calls.push_back("root " + agent);
    if (script.root_fails) {
        return nullptr;
    }
    return std::make_unique<ScriptedRoot>(*this);
}

// Records the reports ("opening 0/1000", then "bytes 333/1000": received of the whole); the bar can be
// absent, or go away after a number of live-window tests.
class RecordingSink : public StatusSink {
  public:
    bool status_live = true;
    int progress_live_for = INT_MAX;  // how many progress live-window tests answer true
    std::vector<std::string> reports;

    bool IsStatusLive() override { return status_live; }
    // The test counts down on every call: starting from 2 it answers true, true, then false from
    // there on. Any additional live test in the transfer would therefore shift the point where
    // reports stop.
    bool IsProgressLive() override { return progress_live_for-- > 0; }
    void ReportFile(const FileReport& report) override { reports.push_back("file " + report.path); }
    void ReportTransfer(const TransferReport& report) override {
        reports.push_back(std::string(report.opening ? "opening " : "bytes ") +
                          std::to_string(report.received) + "/" + std::to_string(report.expected));
    }
};

using Calls = std::vector<std::string>;

class HttpTransferTest : public TempDirTest {
  protected:
    // Must stay declared before the transfer, which is built from it. Members are destroyed in
    // reverse order, so the client is also still there if the transfer closes handles in its
    // destructor.
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    CHttpTransfer transfer{client};
    RecordingSink sink;

    std::string Target() const { return dir.Path("data_tmp.dat"); }
};

TEST_F(HttpTransferTest, DownloadReportsEveryChunk) {
    client->script.has_length = true;
    client->script.length = "1000";
    // Two steps give three reads: the third brings nothing, ends the loop and makes no report.
    client->script.reads = {333, 667};
    client->script.body = std::string(1000, 'x');

    EXPECT_EQ(transfer.DownloadFile("http://h/f.zip", Target(), &sink), 0);

    EXPECT_EQ(sink.reports, (Calls{"opening 0/1000", "bytes 333/1000", "bytes 1000/1000"}));
    EXPECT_EQ(dir.ReadFile("data_tmp.dat"), client->script.body);
    // The opening is bounded as a whole; the download's time-outs go on once the request is open,
    // each wait held to the minimum rate's window. The handles are closed before and after.
    EXPECT_EQ(client->calls, (Calls{
                                 "root myie",
                                 "root whole 120000",
                                 "open http://h/f.zip",
                                 "root connect 200000",
                                 "request connect 200000",
                                 "request receive 30000",
                                 "request whole 0",
                                 "query 16",
                                 "read 15360",
                                 "read 15360",
                                 "read 15360",
                                 "close request",
                                 "close root",
                             }));
}

TEST_F(HttpTransferTest, TotalComesFromTheContentLengthText) {
    struct Case {
        bool present;
        std::string text;
        std::string range;
    };
    // Leading blanks and a plus sign are accepted and text after the digits is ignored. An absent,
    // zero, negative or unreadable length becomes 1. No reads are scripted, so the opening is the
    // only report.
    const Case cases[] = {
        {false, "", "opening 0/1"},
        {true, "0", "opening 0/1"},
        {true, "-20", "opening 0/1"},
        {true, "abc", "opening 0/1"},
        {true, " \t42 bytes", "opening 0/42"},
        {true, "+7", "opening 0/7"},
        {true, "2147483647", "opening 0/2147483647"},
        {true, "99999999999", "opening 0/2147483647"},  // beyond 32 bits: held at the largest value
        {true, "123456789012345", "opening 0/2147483647"},
        {true, "1234567890123456", "opening 0/1"},  // 16 characters do not fit with the terminator
    };
    for (const Case& c : cases) {
        auto scripted = std::make_shared<ScriptedClient>();
        scripted->script.has_length = c.present;
        scripted->script.length = c.text;
        CHttpTransfer own(scripted);
        RecordingSink reports;
        EXPECT_EQ(own.DownloadFile("http://h/x", Target(), &reports), 0);
        // Stops the test here, since the next line would otherwise index an empty vector.
        ASSERT_FALSE(reports.reports.empty());
        EXPECT_EQ(reports.reports[0], c.range) << "Content-Length text '" << c.text << "'";
    }
}

// The front end shows the percentage of these (app/status_texts.h): beyond a hundred here.
TEST_F(HttpTransferTest, WithoutContentLengthTheWholeIsOne) {
    client->script.reads = {15360};

    EXPECT_EQ(transfer.DownloadFile("http://h/x", Target(), &sink), 0);

    EXPECT_EQ(sink.reports, (Calls{"opening 0/1", "bytes 15360/1"}));
}

TEST_F(HttpTransferTest, ManyChunksAddUpToTheBytesReceived) {
    client->script.has_length = true;
    client->script.length = "2000000000";
    // 1400 reads of 15360 bytes make 21504000, and the opening report brings the number of reports
    // to 1401. The body ends far short of the announced length, yet the result is still 0.
    client->script.reads.assign(1400, 15360);
    StdioFile sink_file = OpenStdioFile(Target(), "wb");
    ASSERT_TRUE(sink_file);

    EXPECT_EQ(transfer.DownloadToStream("http://h/x", sink_file.get(), &sink), 0);

    ASSERT_FALSE(sink.reports.empty());
    EXPECT_EQ(sink.reports.size(), 1401u);
    EXPECT_EQ(sink.reports.back(), "bytes 21504000/2000000000");
}

TEST_F(HttpTransferTest, EmptyBody) {
    // Starts filled to show that the old content is dropped even when no byte arrives.
    std::string text = "left over";
    EXPECT_EQ(transfer.FetchText("http://h/m", text), 0);
    EXPECT_EQ(text, "");

    EXPECT_EQ(transfer.DownloadFile("http://h/x", Target(), &sink), 0);
    EXPECT_TRUE(dir.Exists("data_tmp.dat"));
    EXPECT_EQ(dir.ReadFile("data_tmp.dat"), "");
    EXPECT_EQ(sink.reports, (Calls{"opening 0/1"}));
}

TEST_F(HttpTransferTest, FetchTextKeepsEveryByteInTenKilobyteReads) {
    std::string body(12000, 'm');
    // Handling the chunk as a C string would cut the text at index 5. The other zero byte, at
    // 10240, is the very first byte of the second chunk.
    body[5] = '\0';  // a zero byte inside the first chunk
    body[10240] = '\0';
    client->script.body = body;
    client->script.reads = {10240, 1760};
    std::string text;

    EXPECT_EQ(transfer.FetchText("http://h/tv/main.asp", text), 0);

    EXPECT_EQ(text, body);
    // Fetching a text sets only the limit on the whole; the connect and receive time-outs of a
    // download do not appear.
    EXPECT_EQ(client->calls,
              (Calls{"root myie", "root whole 120000", "open http://h/tv/main.asp", "query 16", "read 10240",
                     "read 10240", "read 10240", "close request", "close root"}));
}

// The announced length only sizes the room made up front: the text is what came, whatever it says.
TEST_F(HttpTransferTest, FetchTextTakesWhatComesWhateverLengthIsAnnounced) {
    const std::string body(12000, 't');
    // Too short, exact, far too long, negative and not a number.
    for (const char* length : {"5", "12000", "999999999", "-1", "many"}) {
        SCOPED_TRACE(length);
        client->script.has_length = true;
        client->script.length = length;
        client->script.body = body;
        client->script.reads = {10240, 1760};
        client->next_read = 0;
        client->offset = 0;
        std::string text;

        EXPECT_EQ(transfer.FetchText("http://h/tv/main.asp", text), 0);

        EXPECT_EQ(text, body);
    }
}

TEST_F(HttpTransferTest, StopFlag) {
    client->script.has_length = true;
    client->script.length = "10";
    client->script.reads = {10};

    // Download: opens the URL and sets the time-outs, then neither reads nor reports.
    EXPECT_EQ(transfer.SetStop(1), 0);
    EXPECT_EQ(transfer.DownloadFile("http://h/x", Target(), &sink), 0);
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(dir.ReadFile("data_tmp.dat"), "");
    EXPECT_TRUE(dir.Exists("data_tmp.dat"));
    EXPECT_EQ(client->calls, (Calls{"root myie", "root whole 120000", "open http://h/x",
                                    "root connect 200000", "request connect 200000", "request receive 30000",
                                    "request whole 0", "close request", "close root"}));

    // FetchText clears the flag first and runs normally.
    std::string text;
    // The stopped download used up no scripted step, so all 10 bytes are still there for this
    // fetch.
    EXPECT_EQ(transfer.FetchText("http://h/m", text), 0);
    EXPECT_EQ(text.size(), 10u);
}

// The reports follow what the sink shows at each moment; the transfer goes on whatever it shows, and
// the length is asked only for a bar that is there.
TEST_F(HttpTransferTest, ReportsNeedALiveBar) {
    const struct {
        const char* name;
        bool hasSink;
        bool statusLive;
        // With 2, the first test covers both the length query and the opening report, the second
        // covers "bytes 10/30", and the third answers false. The length is not asked under a test
        // of its own.
        int progressLiveFor;  // how many live-window tests of the bar answer true
        // Signed, as the result of std::count is, so the comparison does not mix signed and
        // unsigned values.
        std::ptrdiff_t lengthQueries;
        Calls reports;
    } cases[] = {
        {"no bar: neither the bar nor the status line hears anything", true, true, 0, 0, {}},
        {"no sink at all", false, true, INT_MAX, 0, {}},
        {"a bar that goes away midway: reports stop", true, true, 2, 1, {"opening 0/30", "bytes 10/30"}},
        {"a bar without status line: the same values, the front end shows what it has",
         true,
         false,
         INT_MAX,
         1,
         {"opening 0/30", "bytes 10/30", "bytes 20/30", "bytes 30/30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scripted = std::make_shared<ScriptedClient>();
        scripted->script.has_length = true;
        scripted->script.length = "30";
        scripted->script.reads = {10, 10, 10};
        scripted->script.body = std::string(30, 'b');
        CHttpTransfer own(scripted);
        RecordingSink reports;
        reports.status_live = c.statusLive;
        reports.progress_live_for = c.progressLiveFor;
        // Without this, the file from the previous case, which has the same content, could satisfy
        // the check below.
        std::filesystem::remove(dir.path() / "data_tmp.dat");

        EXPECT_EQ(own.DownloadFile("http://h/x", Target(), c.hasSink ? &reports : nullptr), 0);

        EXPECT_EQ(reports.reports, c.reports);
        EXPECT_EQ(std::count(scripted->calls.begin(), scripted->calls.end(), "query 16"), c.lengthQueries);
        EXPECT_EQ(dir.ReadFile("data_tmp.dat"), scripted->script.body);
    }
}

// A failed read is not an error to the caller: the result is 0 and the bytes before it are kept.
// The last logged call is a read, not a close, which shows that the handles are still open.
TEST_F(HttpTransferTest, FailedReadKeepsWhatCameAndLeavesHandlesOpen) {
    client->script.body = "abcdef";
    client->script.reads = {3, kFail};
    std::string text;
    EXPECT_EQ(transfer.FetchText("http://h/m", text), 0);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(client->calls.back(), "read 10240");

    client->next_read = 0;
    client->offset = 0;
    EXPECT_EQ(transfer.DownloadFile("http://h/x", Target(), nullptr), 0);
    EXPECT_EQ(dir.ReadFile("data_tmp.dat"), "abc");
    EXPECT_EQ(client->calls.back(), "read 15360");

    // The request goes before the root it came from, so the root is the last entry.
    EXPECT_EQ(transfer.CloseHandles(), 0);
    EXPECT_EQ(client->calls.back(), "close root");
}

// The exception does not reach the caller but becomes a result code, 203 for a text and 201 for a
// download, unlike a read that merely reports failure.
TEST_F(HttpTransferTest, ExceptionInTheReadLoop) {
    client->script.body = "abcdef";
    client->script.reads = {3, kThrow};
    std::string text;
    EXPECT_EQ(transfer.FetchText("http://h/m", text), 203);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(client->calls.back(), "read 10240");  // handles left open

    client->next_read = 0;
    client->offset = 0;
    EXPECT_EQ(transfer.DownloadFile("http://h/x", Target(), nullptr), 201);
    EXPECT_EQ(dir.ReadFile("data_tmp.dat"), "abc");
    EXPECT_EQ(client->calls.back(), "read 15360");
}

// FetchText tells a failed root (201) from a failed URL (202), while DownloadFile returns 201 for
// both. The text is emptied and the target file created before anything is opened, so both happen
// even when the opening fails.
TEST_F(HttpTransferTest, OpeningFailures) {
    std::string text = "old";
    client->script.root_fails = true;
    EXPECT_EQ(transfer.FetchText("http://h/m", text), 201);
    EXPECT_EQ(text, "");
    EXPECT_EQ(transfer.DownloadFile("http://h/x", Target(), &sink), 201);
    EXPECT_TRUE(dir.Exists("data_tmp.dat"));

    client->script.root_fails = false;
    client->script.url_fails = true;
    // Drops the entries of the two failed roots, so the list below covers only the transfers with
    // a failing URL.
    client->calls.clear();
    EXPECT_EQ(transfer.FetchText("http://h/m", text), 202);
    EXPECT_EQ(transfer.DownloadFile("http://h/x", Target(), &sink), 201);
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(dir.ReadFile("data_tmp.dat"), "");
    // The root left open by the 202 is closed when the next transfer starts.
    EXPECT_EQ(client->calls, (Calls{"root myie", "root whole 120000", "open http://h/m", "close root",
                                    "root myie", "root whole 120000", "open http://h/x"}));
}

// The target is opened before the client is asked for anything, so a path that cannot be written
// ends the download without network traffic. The result is 0 here too, and the directory is not
// created.
TEST_F(HttpTransferTest, DownloadIntoMissingDirectoryMakesNoRequest) {
    EXPECT_EQ(transfer.DownloadFile("http://h/x", dir.Path("missing/data_tmp.dat"), &sink), 0);
    EXPECT_TRUE(client->calls.empty());
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_FALSE(dir.Exists("missing"));
}

TEST_F(HttpTransferTest, QueryContentLengthWithoutRequestAndHandlesClosedOnDestruction) {
    EXPECT_EQ(transfer.QueryContentLength(), 0);
    client->script.reads = {kFail};  // leaves both handles open
    {
        // Shares the fixture's client, which outlives this scope and so can still be read after
        // the destructor has run.
        CHttpTransfer own(client);
        std::string text;
        own.FetchText("http://h/m", text);
        // Leaves only what the destructor logs. The fixture's own transfer never opened anything,
        // so it adds no entries.
        client->calls.clear();
    }
    EXPECT_EQ(client->calls, (Calls{"close request", "close root"}));
}

}  // namespace
