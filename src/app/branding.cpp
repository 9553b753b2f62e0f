/*
 * Gathers the build's generated name, path and text tables into two constants and hands out
 * references that stay valid for the whole run.
 */
#include "app/branding.h"

#include "lorvane_branding.h"
#include "lorvane_text_keys.h"
#include "lorvane_texts.inc"

namespace {

constexpr Branding kBranding = {
    LORVANE_APP_NAME,
    LORVANE_UPDATE_PATH,
};

constexpr size_t kLanguageCount = sizeof kLanguageTags / sizeof kLanguageTags[0];
// Texts are stored flat: 3 languages of 40 keys need exactly 120 entries.
static_assert(sizeof kTexts / sizeof kTexts[0] == kLanguageCount * kTextKeyCount,
              "every language carries a text for every key");

constexpr TextCatalogue kCatalogue = {kLanguageTags, kLanguageCount, kTexts, kFallbackLanguage,
                                      kLanguageByUser};

}  // namespace

const Branding& BuildBranding() {
    return kBranding;
}

const TextCatalogue& BuildTexts() {
    return kCatalogue;
}
