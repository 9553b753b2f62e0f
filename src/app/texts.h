// The launcher's texts as the front ends show them: the build's catalogue (app/branding.h) in the
// language of this run, which is the build's own or, in a build with LORVANE_LANGUAGE=auto, the
// user's interface language when the catalogue has it. Any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "app/branding.h"
#include "lorvane_text_keys.h"

// The catalogue's language for `userLanguage`, a POSIX locale name ("en_US.UTF-8") or a language tag
// ("zh-CN"): the same language and region, else the same language, else the catalogue's fallback.
size_t MatchLanguage(const TextCatalogue& catalogue, const std::string& userLanguage);

// The language this run shows, chosen on first use.
size_t RunLanguage();

// The text of `key` in the run's language.
const char* Text(TextKey key);

// `text` with each "{name}" of `values` replaced by its value, in one pass: a value is never read
// for placeholders of its own.
std::string FillText(const std::string& text,
                     std::initializer_list<std::pair<const char*, std::string>> values);
