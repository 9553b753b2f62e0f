// Menu texts are written the Windows way, "&" before the mnemonic letter and "&&" for an ampersand;
// GTK marks the mnemonic with "_" instead.
#pragma once

#include <string>

// The GTK mnemonic label for a Windows menu text: "&x" becomes "_x", "&&" becomes "&", and a "_" of
// the text is doubled so that GTK shows it as typed.
std::string MnemonicMenuLabel(const std::string& text);
