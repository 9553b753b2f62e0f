/*
 * Settles on one catalogue language for the whole process and serves the texts from it.
 * MatchLanguage compares normalised tags, RunLanguage keeps the resulting index, and Text uses
 * that index as the row of a flat table. FillText is independent of the catalogue and works on
 * whatever template it is given.
 */
#include "app/texts.h"

#include <cctype>

#include "platform/user_language.h"

namespace {

// "en_US.UTF-8@euro" and "EN-us" alike become "en-us": the language and region, lower case.
std::string NormalTag(const std::string& name) {
    std::string tag;
    for (char c : name) {
        if (c == '.' || c == '@') {
            break;
        }
        // The cast to unsigned char matters: tolower is undefined for a negative char other than
        // EOF.
        tag += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return tag;
}

std::string PrimaryLanguage(const std::string& tag) {
    return tag.substr(0, tag.find('-'));
}

}  // namespace

size_t MatchLanguage(const TextCatalogue& catalogue, const std::string& userLanguage) {
    const std::string wanted = NormalTag(userLanguage);
    // Exact tags get a full pass first, so "zh_TW" is not taken by a "zh-CN" listed before
    // "zh-TW".
    for (size_t i = 0; i < catalogue.languageCount; ++i) {
        if (NormalTag(catalogue.languages[i]) == wanted) {
            return i;
        }
    }
    // "C" and "POSIX" name no language; a one-letter primary tag is no language either.
    const std::string primary = PrimaryLanguage(wanted);
    if (primary.size() >= 2 && primary != "posix") {
        for (size_t i = 0; i < catalogue.languageCount; ++i) {
            if (PrimaryLanguage(NormalTag(catalogue.languages[i])) == primary) {
                return i;
            }
        }
    }
    return catalogue.fallback;
}

size_t RunLanguage() {
    // A static local is initialised once even when threads race here, so a later change of the
    // user's language has no effect on this run.
    static const size_t language =
        BuildTexts().byUser ? MatchLanguage(BuildTexts(), UserInterfaceLanguage()) : BuildTexts().fallback;
    return language;
}

const char* Text(TextKey key) {
    // One row of kTextKeyCount texts per language: language 1, key 2 is at kTextKeyCount + 2.
    return BuildTexts().texts[RunLanguage() * kTextKeyCount + static_cast<size_t>(key)];
}

std::string FillText(const std::string& text,
                     std::initializer_list<std::pair<const char*, std::string>> values) {
    std::string filled;
    filled.reserve(text.size() + 32);
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        if (text[at] == '{') {
            for (const auto& value : values) {
                const std::string placeholder = std::string("{") + value.first + "}";
                if (text.compare(at, placeholder.size(), placeholder) == 0) {
                    filled += value.second;
                    at += placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            // A brace that starts no known placeholder is copied as it stands, so "{other}" stays
            // visible in the result.
            filled += text[at++];
        }
    }
    return filled;
}
