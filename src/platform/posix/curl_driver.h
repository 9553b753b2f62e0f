// One libcurl multi handle for the requests of several threads, run by a thread of its own, so that
// their transfers share one connection cache: over HTTP/2 they are streams on one connection, over
// HTTP/1.1 they use up to `max_host_connections` connections per host.
//
// libcurl allows one thread at a time on a multi handle and its easy handles. Only the driver's
// thread calls them once a handle is added: the requests' threads queue what they need (add, remove,
// resume) and wait, under Lock(), for the state the callbacks leave; each callback wakes its own
// request. The callbacks run on the driver's thread and take Lock() themselves; the driver never
// holds it while it calls libcurl.
#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CurlDriver {
  public:
    // Called for every transfer that ended, on the driver's thread, with Lock() held.
    using EndReport = void (*)(CURL* easy, CURLcode result);

    // Null when libcurl cannot make the multi handle.
    static std::shared_ptr<CurlDriver> Start(long max_host_connections, EndReport on_end);
    CurlDriver(CURLM* multi, EndReport on_end);
    ~CurlDriver();  // every easy handle has been removed by then: each request holds the driver
    CurlDriver(const CurlDriver&) = delete;
    CurlDriver& operator=(const CurlDriver&) = delete;

    std::mutex& Lock() { return m_lock; }

    // Each called with Lock() held. Add and Remove return once the driver has done it (`hold` is
    // released meanwhile); after Remove, the caller may clean the easy handle up.
    bool Add(std::unique_lock<std::mutex>& hold, CURL* easy);
    void Remove(std::unique_lock<std::mutex>& hold, CURL* easy);
    void Resume(CURL* easy);

  private:
    enum class Step { kAdd, kRemove, kResume };
    struct Order {
        Step step;
        CURL* easy;
        unsigned long serial;
        bool* added;  // where an add leaves its result: on the stack of the thread waiting for it
    };

    void Run();
    void Apply(const Order& order);
    // Queues an order and, for add and remove, waits until the driver has carried it out.
    void Place(std::unique_lock<std::mutex>* hold, Step step, CURL* easy, bool* added = nullptr);

    struct MultiDeleter {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    std::unique_ptr<CURLM, MultiDeleter> m_multi;
    std::mutex m_lock;
    std::condition_variable m_stepDone;  // an add or a remove carried out
    std::vector<Order> m_orders;
    unsigned long m_placed = 0;
    unsigned long m_done = 0;  // orders are carried out in the order placed: all up to this one are done
    bool m_stopping = false;
    EndReport m_onEnd;
    std::thread m_thread;  // started last, joined first
};
