// The URLs a site is reached by, checked before they go into a manifest (`build --base-url`) and read
// back from one (`check`). The launcher hands an entry's URL to the system's HTTP client as it is: one
// that client cannot open fails on every run, on every user's machine, and says only "cannot open".
#pragma once

#include <string>

// Why `url` cannot be the address OUT_DIR is served from, or empty. It must be an http or https URL
// with a host, a port (if any) from 1 to 65535, no query or fragment, and a path (if any) that names
// a directory: payload URLs are made by appending "/files/<digest>" to it.
std::string BaseUrlProblem(const std::string& url);

// Why the launcher could never download `url`, or empty: not an http or https URL with a host and a
// port from 1 to 65535, or a path that runs through a web page (".../main.asp/files/...") as if it
// were a directory.
std::string DownloadUrlProblem(const std::string& url);
