// Which redirects the HTTP clients follow, one rule for both back ends (they follow redirects
// themselves: the libraries' own following is unbounded in some versions and takes other schemes).
#pragma once

#include <string>

// Whether `url` is an absolute http or https URL (the scheme in any letter case).
bool IsHttpOrHttpsUrl(const std::string& url);

// Whether a response to `from` may send the client on to `to` (absolute, as resolved): to http or
// https only, and never from https down to http, which would hand a request meant for a verified
// server to anyone on the way. An http URL to begin with (a maker's choice) stays allowed.
bool MayFollowRedirect(const std::string& from, const std::string& to);
