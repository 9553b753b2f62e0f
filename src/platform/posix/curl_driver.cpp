#include "platform/posix/curl_driver.h"

#include <utility>

namespace {
// The longest the driver sleeps when libcurl has nothing sooner to do; a new order wakes it at once.
constexpr int kPollSliceMs = 1000;
}  // namespace

std::shared_ptr<CurlDriver> CurlDriver::Start(long max_host_connections, EndReport on_end) {
    CURLM* multi = curl_multi_init();
    if (!multi) {
        return nullptr;
    }
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, max_host_connections);
    return std::make_shared<CurlDriver>(multi, on_end);
}

CurlDriver::CurlDriver(CURLM* multi, EndReport on_end) : m_multi(multi), m_onEnd(on_end) {
    m_thread = std::thread([this] { Run(); });
}

CurlDriver::~CurlDriver() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    curl_multi_wakeup(m_multi.get());
    m_thread.join();
}

bool CurlDriver::Add(std::unique_lock<std::mutex>& hold, CURL* easy) {
    bool added = false;
    Place(&hold, Step::kAdd, easy, &added);
    return added;
}

void CurlDriver::Remove(std::unique_lock<std::mutex>& hold, CURL* easy) {
    Place(&hold, Step::kRemove, easy);
}

void CurlDriver::Resume(CURL* easy) {
    Place(nullptr, Step::kResume, easy);
}

void CurlDriver::Place(std::unique_lock<std::mutex>* hold, Step step, CURL* easy, bool* added) {
    const unsigned long serial = ++m_placed;
    m_orders.push_back(Order{step, easy, serial, added});
    // Safe from any thread, and cuts the driver's wait short.
    curl_multi_wakeup(m_multi.get());
    if (hold) {
        m_stepDone.wait(*hold, [&] { return m_done >= serial; });
    }
}

void CurlDriver::Apply(const Order& order) {
    switch (order.step) {
        case Step::kAdd: {
            const bool added = curl_multi_add_handle(m_multi.get(), order.easy) == CURLM_OK;
            std::lock_guard<std::mutex> hold(m_lock);
            *order.added = added;
            break;
        }
        case Step::kRemove:
            // A transfer that did not reach its end goes with its connection (HTTP/1.1) or its
            // stream (HTTP/2): the rest of its body never reaches another request.
            curl_multi_remove_handle(m_multi.get(), order.easy);
            break;
        case Step::kResume:
            // Hands over what it held back, through the callbacks, which take the lock.
            curl_easy_pause(order.easy, CURLPAUSE_CONT);
            break;
    }
}

void CurlDriver::Run() {
    for (;;) {
        std::vector<Order> orders;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_stopping && m_orders.empty()) {
                return;
            }
            orders.swap(m_orders);
        }
        for (const Order& order : orders) {
            Apply(order);
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_done = order.serial;
            }
            m_stepDone.notify_all();
        }
        int running = 0;
        // A failure here leaves every transfer where it is; the requests' own time-outs end their waits.
        curl_multi_perform(m_multi.get(), &running);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE) {
                    m_onEnd(message->easy_handle, message->data.result);
                }
            }
        }
        curl_multi_poll(m_multi.get(), nullptr, 0, kPollSliceMs, nullptr);
    }
}
