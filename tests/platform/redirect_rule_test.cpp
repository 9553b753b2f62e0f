/*
 * Checks two yes-or-no rules on URL text: whether a redirect may lead from one URL to another, and
 * whether a URL is an absolute http or https one.
 */
#include "platform/redirect_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both clients follow redirects through this rule; http_client_test shows it on the client itself.
TEST(RedirectRule, NeverFromHttpsDownToHttpAndOnlyToHttpOrHttps) {
    // Only the step from https to http is refused between the two schemes; host and port play no
    // part, and letter case does not matter. "httpx" shows that the scheme must match whole, not
    // just by its first letters.
    const struct {
        std::string from;
        std::string to;
        bool followed;
    } cases[] = {
        {"http://h/a", "http://h/b", true},
        {"http://h/a", "https://h/b", true},
        {"https://h/a", "https://other/b", true},
        {"HTTPS://h/a", "Https://h/b", true},
        {"https://h/a", "http://h/b", false},
        {"HTTPS://h/a", "HTTP://h/b", false},
        {"https://h:443/a", "http://h:443/a", false},
        {"http://h/a", "ftp://h/b", false},
        {"http://h/a", "file:///etc/passwd", false},
        {"https://h/a", "file:///etc/passwd", false},
        {"http://h/a", "", false},
        {"http://h/a", "//h/b", false},  // the clients resolve a location before asking
        {"http://h/a", "httpx://h/b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MayFollowRedirect(c.from, c.to), c.followed) << c.from << " -> " << c.to;
    }
}

TEST(RedirectRule, OnlyAbsoluteHttpAndHttpsUrlsAreOpened) {
    EXPECT_TRUE(IsHttpOrHttpsUrl("http://127.0.0.1/x"));
    EXPECT_TRUE(IsHttpOrHttpsUrl("HTTPS://h"));
    // One slash after the colon is not enough.
    EXPECT_FALSE(IsHttpOrHttpsUrl("http:/h/x"));
    EXPECT_FALSE(IsHttpOrHttpsUrl("ftp://h/x"));
    EXPECT_FALSE(IsHttpOrHttpsUrl(""));
}

}  // namespace
