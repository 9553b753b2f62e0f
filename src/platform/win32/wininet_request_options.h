// What the WinInet client asks of the library for every request and for its session. Kept apart so
// that a test can hold them against what the launcher needs without a server.
#pragma once

#include <windows.h>
// after windows.h, which it builds on
#include <wininet.h>

// Flags of every request (HttpOpenRequestA):
// - RELOAD, PRAGMA_NOCACHE: never an answer from the local cache or from a cache on the way;
// - NO_CACHE_WRITE: payloads do not go into the user's browser cache either;
// - NO_AUTO_REDIRECT: redirects are followed by the client itself, bounded and http(s) only;
// - NO_COOKIES: the update host's cookies are neither kept nor sent;
// - NO_UI: no dialog of the library's (a certificate question, say) ever stops the update;
// - KEEP_CONNECTION: the connection serves the next request to the same server.
constexpr DWORD kWinInetRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE |
                                       INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                                       INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI |
                                       INTERNET_FLAG_KEEP_CONNECTION;

// Makes the session work whatever the system's offline mode says: a system left offline would
// otherwise fail every request, or answer it from the cache, without a word.
inline bool IgnoreOfflineMode(HINTERNET session) {
    return InternetSetOptionA(session, INTERNET_OPTION_IGNORE_OFFLINE, nullptr, 0) != FALSE;
}

// One connect attempt per address of the server: the connect time-out then bounds each address once,
// where the library's default tries each one again several times, each try with the full time-out.
inline bool ConnectOncePerAddress(HINTERNET session) {
    DWORD tries = 1;
    return InternetSetOptionA(session, INTERNET_OPTION_CONNECT_RETRIES, &tries, sizeof tries) != FALSE;
}
