#include "util/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(EncodeBase64(bytes), text);
        std::string decoded = "untouched";
        EXPECT_TRUE(DecodeBase64(text, decoded));
        EXPECT_EQ(decoded, bytes);
    }
}

TEST(Base64, DecodingRefusesAnythingButTheOneText) {
    const char* refused[] = {
        "Zg",        // not whole groups
        "Zg=",       // not whole groups
        "Zh==",      // unused bits set: a second text for "f"
        "Zm9=",      // unused bits set
        "Z===",      // too much padding
        "=m9v",      // padding first
        "Zg==Zm9v",  // padding inside
        "Zm9 v",     // white space
        "Zm9v\n",    // line break
        "Zm-_",      // the URL alphabet
        "Zm9v\xc3\xa9",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        std::string decoded = "untouched";
        EXPECT_FALSE(DecodeBase64(text, decoded));
        EXPECT_EQ(decoded, "untouched");
    }
}

}  // namespace
