// What the WinInet client asks of the library for every request, and that its session works
// whatever the system's offline mode says.
#include "platform/win32/wininet_request_options.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "support/wine_host.h"

namespace {

// The name goes into the failure message, where the value alone would say little.
struct Flag {
    const char* name;
    DWORD value;
};

TEST(WinInetRequestOptions, EveryRequestCarriesTheFlagsTheLauncherNeeds) {
    const Flag wanted[] = {
        {"RELOAD (no answer from the local cache)", INTERNET_FLAG_RELOAD},
        {"PRAGMA_NOCACHE (none from a cache on the way)", INTERNET_FLAG_PRAGMA_NOCACHE},
        {"NO_CACHE_WRITE (payloads stay out of the browser cache)", INTERNET_FLAG_NO_CACHE_WRITE},
        {"NO_AUTO_REDIRECT (redirects are followed by the client, bounded)", INTERNET_FLAG_NO_AUTO_REDIRECT},
        {"NO_COOKIES (no cookies kept or sent)", INTERNET_FLAG_NO_COOKIES},
        {"NO_UI (no dialog of the library's)", INTERNET_FLAG_NO_UI},
        {"KEEP_CONNECTION (the connection serves the next request)", INTERNET_FLAG_KEEP_CONNECTION},
    };
    for (const Flag& flag : wanted) {
        // The masked bits are compared with the flag itself rather than with zero, so a value of
        // several bits would count as present only when all of them are set. EXPECT lets the loop
        // go on, and one run names every missing flag.
        EXPECT_EQ(kWinInetRequestFlags & flag.value, flag.value) << flag.name;
    }
    const Flag unwanted[] = {
        {"FROM_CACHE", INTERNET_FLAG_FROM_CACHE},
        {"CACHE_IF_NET_FAIL", INTERNET_FLAG_CACHE_IF_NET_FAIL},
        {"MAKE_PERSISTENT", INTERNET_FLAG_MAKE_PERSISTENT},
        {"RESYNCHRONIZE", INTERNET_FLAG_RESYNCHRONIZE},
        {"IGNORE_CERT_CN_INVALID", INTERNET_FLAG_IGNORE_CERT_CN_INVALID},
        {"IGNORE_CERT_DATE_INVALID", INTERNET_FLAG_IGNORE_CERT_DATE_INVALID},
        {"IGNORE_REDIRECT_TO_HTTPS", INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS},
    };
    for (const Flag& flag : unwanted) {
        // Here one shared bit is enough to fail.
        EXPECT_EQ(kWinInetRequestFlags & flag.value, 0u) << flag.name;
    }
}

struct Closer {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using Session = std::unique_ptr<std::remove_pointer_t<HINTERNET>, Closer>;

TEST(WinInetRequestOptions, TheSessionIsToldToIgnoreTheOfflineMode) {
    Session session(InternetOpenA("myie", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    ASSERT_TRUE(session);
    EXPECT_TRUE(IgnoreOfflineMode(session.get())) << "error " << GetLastError();
}

TEST(WinInetRequestOptions, TheSessionTriesEachAddressOnce) {
    Session session(InternetOpenA("myie", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    ASSERT_TRUE(session);
    ASSERT_TRUE(ConnectOncePerAddress(session.get())) << "error " << GetLastError();
    if (RunningUnderWine()) {
        GTEST_SKIP() << "Wine accepts the option and keeps no count to read back";
    }
    DWORD tries = 0;
    DWORD size = sizeof tries;
    ASSERT_TRUE(InternetQueryOptionA(session.get(), INTERNET_OPTION_CONNECT_RETRIES, &tries, &size))
        << "error " << GetLastError();
    EXPECT_EQ(tries, 1u);
}

}  // namespace
