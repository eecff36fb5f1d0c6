// Reading a secret typed by an operator: one line of standard input, not
// echoed when standard input is a terminal.
//
// Thread safety: one caller at a time (it changes the terminal's settings).
#pragma once

#include <optional>
#include <string>

namespace dar {

// One line of standard input without its line end ("\n" or "\r\n"). When
// standard input is a terminal, `prompt` is written to standard error first
// and the typed characters are not echoed. Nothing when standard input ends
// before any character.
std::optional<std::string> LeLinhaSecreta(const std::string& prompt);

}  // namespace dar
