// The download's line on a terminal: a bar, the percentage and the progress text, fitted to the
// terminal's width so that the line never wraps (a wrapped line cannot be redrawn in place).
#pragma once

#include <cstdint>
#include <string>

// How many columns a terminal gives the UTF-8 `text`: two for the wide East Asian characters, one for
// every other character (a byte that is not UTF-8 counts as one).
int DisplayColumns(const std::string& text);

// The longest start of `text` that fills at most `columns` columns, cut between characters.
std::string FitToColumns(const std::string& text, int columns);

// "[#####---------------]  25% text" with `position` of `range` filled (an empty bar while the range
// is not known), at most `columns` - 1 columns wide: the last column is left free, since a terminal
// may wrap on reaching it.
std::string ProgressLine(const std::string& text, int32_t position, int32_t range, int columns);
