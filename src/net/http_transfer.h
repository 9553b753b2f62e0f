// Every HTTP request of the launcher: the manifest as text, and downloads into files with progress
// reports. One object per update run, used by the worker thread only, one call after another.
// The transfer logic lives here; the HTTP client underneath is the platform's (platform/http_client.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class StatusSink;
class HttpClient;
class HttpRoot;
class HttpRequest;

class CHttpTransfer {
  public:
    CHttpTransfer();  // over the platform's HTTP client
    explicit CHttpTransfer(std::shared_ptr<HttpClient> client);
    virtual ~CHttpTransfer();

    CHttpTransfer(const CHttpTransfer&) = delete;
    CHttpTransfer& operator=(const CHttpTransfer&) = delete;

    // 0 body read (or a read failed midway); 201 client cannot start; 202 URL cannot be opened;
    // 203 exception in the read loop. `out` holds every byte received.
    int FetchText(const std::string& url, std::string& out);
    // 0 downloaded, or the local file cannot be created (then no request is made); 201 failure.
    // Reports go to `sink`, which may be null.
    int DownloadFile(const std::string& url, const std::string& path, StatusSink* sink);
    int DownloadToStream(const std::string& url, std::FILE* file, StatusSink* sink);
    int32_t QueryContentLength();
    int CloseHandles();
    int SetStop(int32_t value);

  private:
    int OpenRequest(const std::string& url);
    void ReportStart(StatusSink* sink, int32_t total);
    void ReportChunk(StatusSink* sink, int32_t received, int32_t total);

    std::shared_ptr<HttpClient> m_client;
    // The request is declared after its root so that it is destroyed first.
    std::unique_ptr<HttpRoot> m_hRoot;
    std::unique_ptr<HttpRequest> m_hRequest;
    int32_t m_nStop = 0;
};
