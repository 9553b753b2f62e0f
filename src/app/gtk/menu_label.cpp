/*
 * Rewrites a menu text in one left-to-right pass, so an underscore it puts out is never doubled by
 * mistake.
 */
#include "app/gtk/menu_label.h"

std::string MnemonicMenuLabel(const std::string& text) {
    std::string label;
    label.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        bool ampersandBeforeAnother = text[i] == '&' && i + 1 < text.size();
        if (text[i] == '_') {
            label += "__";
        } else if (ampersandBeforeAnother && text[i + 1] == '&') {
            label += '&';
            ++i;
        } else if (ampersandBeforeAnother) {
            label += '_';
        } else {
            // An ampersand at the very end marks nothing and is copied: "Save&" stays "Save&".
            label += text[i];
        }
    }
    return label;
}
