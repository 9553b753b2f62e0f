/*
 * Table-driven check that Windows-style menu labels come out in GTK's mnemonic form.
 */
#include "app/gtk/menu_label.h"

#include <gtest/gtest.h>

// Pairs are taken from the left: in "&&&x" the first two ampersands give a literal one, the third
// marks x.
TEST(MnemonicMenuLabel, TurnsWindowsMarkersIntoGtkOnes) {
    const struct {
        const char* windows;
        const char* gtk;
    } cases[] = {
        {"关于 Zelt(&A)...", "关于 Zelt(_A)..."},
        {"&File", "_File"},
        {"Save && Quit", "Save & Quit"},
        {"snake_case", "snake__case"},  // shown as typed, not a mnemonic
        {"&&&x", "&_x"},
        {"trailing &", "trailing &"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MnemonicMenuLabel(c.windows), c.gtk) << c.windows;
    }
}
