/*
 * Compares the JSON text built by JsonString, JsonObject and JsonArray with exact expected
 * strings, so spacing, member order and number format are all fixed here.
 */
#include "cli/json_text.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonText, StringsAreEscapedAndAlwaysValidUtf8) {
    // The bell literal is split before "del" because a hex escape takes every hex digit that
    // follows, and "de" would join it. The text with a zero byte is given its length, or it would
    // end at "nul".
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"quote \" and back\\slash", "\"quote \\\" and back\\\\slash\""},
        {"tab\tline\nbell\x07" "del\x7f", "\"tab\\u0009line\\u000abell\\u0007del\\u007f\""},
        {"\xe6\x95\xb0 and \xf0\x9f\x98\x80", "\"\xe6\x95\xb0 and \xf0\x9f\x98\x80\""},
        {"latin-1 \xe9t\xe9", "\"latin-1 \\ufffdt\\ufffd\""},  // not UTF-8
        {"cut \xe6\x95", "\"cut \\ufffd\\ufffd\""},            // a sequence cut short
        {"overlong \xc0\xaf", "\"overlong \\ufffd\\ufffd\""},  // "/" in two bytes
        {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
        {std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.text), c.json) << c.text;
    }
}

TEST(JsonText, ObjectsAndArraysKeepTheirOrder) {
    JsonObject inner;
    // The largest 64-bit value: a detour through double would round it and change the printed
    // digits.
    inner.Add("n", uint64_t{18446744073709551615u});
    JsonArray list;
    list.Add("a");
    list.Add(inner);
    JsonObject object;
    object.Add("text", "x");
    object.Add("flag", false);
    object.Add("seconds", 1.5);
    object.Add("list", list);
    object.Add("empty", JsonArray());
    EXPECT_EQ(
        object.Text(),
        "{\"text\":\"x\",\"flag\":false,\"seconds\":1.500,\"list\":[\"a\",{\"n\":18446744073709551615}],"
        "\"empty\":[]}");
}

}  // namespace
