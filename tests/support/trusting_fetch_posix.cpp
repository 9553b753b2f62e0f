/*
 * Performs one blocking GET through a libcurl easy handle, which the unique_ptr cleans up on every
 * return path.
 */
#include "support/trusting_fetch.h"

#include <curl/curl.h>

#include <memory>

bool FetchTrustingCertificate(const std::string& url, const std::string& certificateFile, std::string& body) {
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) {
        return false;
    }
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO, certificateFile.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    // The unary plus turns the lambda into the plain function pointer that a variadic call needs.
    // Returning fewer bytes than were handed over would make libcurl abort the transfer.
    curl_easy_setopt(
        easy.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t items, void* out) {
            static_cast<std::string*>(out)->append(data, size * items);
            return size * items;
        });
    return curl_easy_perform(easy.get()) == CURLE_OK;
}
