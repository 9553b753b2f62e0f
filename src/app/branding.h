// What a maker brands at build time (cmake/branding.cmake, docs/publishing.md): the application's
// name, the path of the manifest request and the catalogue of the launcher's texts (app/texts.h).
// All UTF-8; line breaks are CR LF.
//
// The values live in branding.cpp alone, compiled against the build's generated headers, so that a
// test build with other branding or texts compiles that one file again and links it in front of the
// core.
#pragma once

#include <cstddef>

struct Branding {
    const char* appName;
    const char* updatePath;  // path and query of the manifest request, from its "/"
};

const Branding& BuildBranding();

// Every text of the build in every language it carries (cmake/texts.cmake).
struct TextCatalogue {
    const char* const* languages;  // the languages' tags, such as "zh-CN"
    size_t languageCount;
    const char* const* texts;  // a row of kTextKeyCount texts per language, in the languages' order
    size_t fallback;           // the language shown when the user's is not in the catalogue
    bool byUser;               // LORVANE_LANGUAGE=auto: the user's interface language, when present
};

const TextCatalogue& BuildTexts();
