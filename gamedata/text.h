#pragma once
// Small text operations of the game data: trimming as the tables are read (every Unicode
// white space, so full-width blanks around a Chinese cell go too), replacing and splitting.
#include <string>
#include <string_view>
#include <vector>

namespace gamedata {

// Without leading and trailing white space (ASCII and the Unicode spaces in UTF-8).
std::string_view Trim(std::string_view text);
// Every occurrence of `from` (not empty) replaced by `to`, left to right.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
// The parts between the separators, empty ones included ("a--b" at '-' gives a, "", b).
std::vector<std::string_view> Split(std::string_view text, char separator);

}  // namespace gamedata
