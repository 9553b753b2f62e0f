// The platform's HTTP client with every time-out held to a short bound, so that a test can show a
// stalled server being given up on without waiting the launcher's real minutes. The transfer sets its
// own download time-outs on the handles; this client caps those too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/http_client.h"

class ShortTimeoutClient : public HttpClient {
  public:
    // Waits are capped; a bound as a whole is left as the run sets it (0 stays no bound).
    static uint32_t Capped(HttpTimeout which, uint32_t ms, uint32_t bound) {
        return which == HttpTimeout::kWhole ? ms : std::min(ms, bound);
    }

    explicit ShortTimeoutClient(uint32_t bound_ms)
        : m_client(CreateHttpClient(HttpClientDefaults{bound_ms, bound_ms})), m_bound(bound_ms) {}

    std::unique_ptr<HttpRoot> OpenRoot(const std::string& agent) override {
        std::unique_ptr<HttpRoot> root = m_client->OpenRoot(agent);
        return root ? std::make_unique<Root>(std::move(root), m_bound) : nullptr;
    }

  private:
    class Request : public HttpRequest {
      public:
        Request(std::unique_ptr<HttpRequest> inner, uint32_t bound)
            : m_inner(std::move(inner)), m_bound(bound) {}
        void SetTimeout(HttpTimeout which, uint32_t ms) override {
            m_inner->SetTimeout(which, Capped(which, ms, m_bound));
        }
        bool Read(char* buffer, size_t size, size_t& count) override {
            return m_inner->Read(buffer, size, count);
        }
        bool QueryContentLength(char* text, size_t capacity) override {
            return m_inner->QueryContentLength(text, capacity);
        }
        int StatusCode() override { return m_inner->StatusCode(); }
        bool QueryHeader(const std::string& name, std::string& value) override {
            return m_inner->QueryHeader(name, value);
        }

      private:
        std::unique_ptr<HttpRequest> m_inner;
        uint32_t m_bound;
    };

    class Root : public HttpRoot {
      public:
        Root(std::unique_ptr<HttpRoot> inner, uint32_t bound) : m_inner(std::move(inner)), m_bound(bound) {}
        void SetTimeout(HttpTimeout which, uint32_t ms) override {
            m_inner->SetTimeout(which, Capped(which, ms, m_bound));
        }
        std::unique_ptr<HttpRequest> OpenUrl(const std::string& url,
                                             const std::vector<std::string>& headers) override {
            std::unique_ptr<HttpRequest> request = m_inner->OpenUrl(url, headers);
            return request ? std::make_unique<Request>(std::move(request), m_bound) : nullptr;
        }

      private:
        std::unique_ptr<HttpRoot> m_inner;
        uint32_t m_bound;
    };

    std::shared_ptr<HttpClient> m_client;
    uint32_t m_bound;
};
