// The platform's HTTP client with the time-outs of some requests held to a short bound, so that a test
// can show a stalled server being given up on without waiting the launcher's real minutes. Only the
// requests whose URL contains `shortened` get the bound; every other request keeps the launcher's own
// time-outs, so that a busy machine cannot make a merely slow answer to them look stalled. The
// transfer sets its own download time-outs on the handles; the bound caps those too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/http_client.h"

class ShortTimeoutClient : public HttpClient {
  public:
    // Waits are capped; a bound as a whole is left as the run sets it (0 stays no bound).
    static uint32_t Capped(HttpTimeout which, uint32_t ms, uint32_t bound) {
        return which == HttpTimeout::kWhole ? ms : std::min(ms, bound);
    }

    ShortTimeoutClient(uint32_t bound_ms, std::string shortened)
        : m_client(CreateHttpClient()), m_bound(bound_ms), m_shortened(std::move(shortened)) {}

    std::unique_ptr<HttpRoot> OpenRoot(const std::string& agent) override {
        std::unique_ptr<HttpRoot> root = m_client->OpenRoot(agent);
        return root ? std::make_unique<Root>(std::move(root), m_bound, m_shortened) : nullptr;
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

    // The root's time-outs govern the opening of its requests: a shortened request is opened under
    // the bound, any other under the time-outs the transfer last asked for.
    class Root : public HttpRoot {
      public:
        Root(std::unique_ptr<HttpRoot> inner, uint32_t bound, const std::string& shortened)
            : m_inner(std::move(inner)), m_bound(bound), m_shortened(shortened) {}
        void SetTimeout(HttpTimeout which, uint32_t ms) override {
            if (which == HttpTimeout::kWhole) {
                m_inner->SetTimeout(which, ms);
                return;
            }
            (which == HttpTimeout::kConnect ? m_asked.connect_timeout_ms : m_asked.receive_timeout_ms) = ms;
        }
        std::unique_ptr<HttpRequest> OpenUrl(const std::string& url,
                                             const std::vector<std::string>& headers) override {
            const bool shortened = url.find(m_shortened) != std::string::npos;
            const uint32_t cap = shortened ? m_bound : UINT32_MAX;
            m_inner->SetTimeout(HttpTimeout::kConnect, std::min(m_asked.connect_timeout_ms, cap));
            m_inner->SetTimeout(HttpTimeout::kDataReceive, std::min(m_asked.receive_timeout_ms, cap));
            std::unique_ptr<HttpRequest> request = m_inner->OpenUrl(url, headers);
            if (!request || !shortened) {
                return request;
            }
            return std::make_unique<Request>(std::move(request), m_bound);
        }

      private:
        std::unique_ptr<HttpRoot> m_inner;
        uint32_t m_bound;
        std::string m_shortened;
        HttpClientDefaults m_asked;  // the launcher's defaults until the transfer asks for others
    };

    std::shared_ptr<HttpClient> m_client;
    uint32_t m_bound;
    std::string m_shortened;
};
