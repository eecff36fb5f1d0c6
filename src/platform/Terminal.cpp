/*
 * Reads one line of standard input byte by byte; on a terminal it prints the prompt to standard
 * error and turns echo off while reading, restoring the saved settings afterwards.
 */
#include "platform/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace dar {
namespace {

// Turns the terminal's echo off for its lifetime.
class SemEco {
 public:
  SemEco() {
    if (::tcgetattr(STDIN_FILENO, &original_) != 0) return;
    termios semEco = original_;
    semEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards input typed before echo went off; ativo_ records success so the
    // destructor restores only settings it changed.
    ativo_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &semEco) == 0;
  }
  ~SemEco() {
    if (ativo_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &original_);
  }
  SemEco(const SemEco&) = delete;
  SemEco& operator=(const SemEco&) = delete;

 private:
  termios original_{};
  bool ativo_ = false;
};

std::optional<std::string> LeLinha() {
  std::string linha;
  bool fimDeLinha = false;
  char c = 0;
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') {
      fimDeLinha = true;
      break;
    }
    linha += c;
  }
  // End of input before any byte gives nullopt; an empty line that ended with \n gives an empty
  // string.
  if (linha.empty() && !fimDeLinha) return std::nullopt;
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  return linha;
}

}  // namespace

std::optional<std::string> LeLinhaSecreta(const std::string& prompt) {
  if (!::isatty(STDIN_FILENO)) return LeLinha();
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  std::optional<std::string> linha;
  {
    SemEco semEco;
    linha = LeLinha();
  }
  std::fputs("\n", stderr);  // the Enter typed was not echoed
  return linha;
}

}  // namespace dar
