/*
 * Builds JSON text directly, with no tree in between: each Add turns its value into JSON and hands
 * it to AddRaw, which appends it to one growing string. The separators are placed there, and
 * Text() adds the outer brackets. Names and string values pass through JsonString, which uses the
 * UTF-8 check to decide between copying and replacing bytes.
 */
#include "cli/json_text.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when it is not a valid, shortest-form one.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    // Leads 0x80 to 0xc1 and those above 0xf4 can start no valid sequence, hence the gaps.
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xc2 && lead <= 0xdf ? 2
                    : lead >= 0xe0 && lead <= 0xef ? 3
                    : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                   : 0;
    // Keeps the reads below inside the text when a sequence is cut off at its end.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            return 0;
        }
    }
    unsigned char second = length > 1 ? byte(at + 1) : 0;
    // The second byte settles what the lead cannot: e0 80 80 would be an overlong U+0000, ed a0 80
    // the surrogate U+D800, f4 90 80 80 the value U+110000.
    bool overlong = (lead == 0xe0 && second < 0xa0) || (lead == 0xf0 && second < 0x90);
    bool surrogate = lead == 0xed && second >= 0xa0;
    bool beyond = lead == 0xf4 && second >= 0x90;
    return overlong || surrogate || beyond ? 0 : length;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            // Only one byte is skipped, so a valid character after a broken sequence survives: e2
            // 82 41 gives two replacements and then A.
            json += "\\ufffd";
            ++at;
        } else if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
            ++at;
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
            ++at;
        } else {
            json.append(text, at, length);
            at += length;
        }
    }
    return json + "\"";
}

void JsonObject::AddRaw(const std::string& name, const std::string& json) {
    if (!m_members.empty()) {
        m_members += ",";
    }
    m_members += JsonString(name) + ":" + json;
}

void JsonObject::Add(const std::string& name, const std::string& value) {
    AddRaw(name, JsonString(value));
}
// Needed for literals: without this overload a char pointer would convert to bool rather than
// std::string, and be written as true.
void JsonObject::Add(const std::string& name, const char* value) {
    AddRaw(name, JsonString(value));
}
void JsonObject::Add(const std::string& name, bool value) {
    AddRaw(name, value ? "true" : "false");
}
void JsonObject::Add(const std::string& name, uint64_t value) {
    AddRaw(name, std::to_string(value));
}
void JsonObject::Add(const std::string& name, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    AddRaw(name, text);
}
// The value is copied as text, so members added to it later do not show up here.
void JsonObject::Add(const std::string& name, const JsonObject& value) {
    AddRaw(name, value.Text());
}
void JsonObject::Add(const std::string& name, const JsonArray& value) {
    AddRaw(name, value.Text());
}

void JsonArray::AddRaw(const std::string& json) {
    if (!m_items.empty()) {
        m_items += ",";
    }
    m_items += json;
}
void JsonArray::Add(const std::string& value) {
    AddRaw(JsonString(value));
}
void JsonArray::Add(const JsonObject& value) {
    AddRaw(value.Text());
}
