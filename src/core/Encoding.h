// Text encodings at the edges of the system. Inside, text is UTF-8
// (std::string) everywhere except in the JSON model, which holds UTF-16.
// Windows-1252 is the installations' ANSI code page: script and configuration
// files without a byte-order mark, the database connection and the log file.
// Thread safety: all functions are safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace dar {

// Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
// Utf16ToUtf8 of a text no longer needed (left empty): the memory of a text
// of megabytes goes back to the system piece by piece as it is converted, so
// the text and its conversion are never both held whole.
std::string Utf16ToUtf8Releasing(std::u16string&& s);

// Characters outside Windows-1252 become "?".
std::string Utf8ToCp1252(std::string_view s);
// Every byte maps to a character (the five unassigned bytes to U+0081 etc.).
std::string Cp1252ToUtf8(std::string_view bytes);

// The first `characters` characters of a UTF-8 text (all of it when it is
// shorter): the text is cut only where a character begins.
std::string_view Utf8Prefix(std::string_view s, size_t characters);

// Decodes the bytes of a text file: a byte-order mark selects UTF-8, UTF-16 LE
// or UTF-16 BE (the mark is dropped); without one the bytes are Windows-1252.
std::string DecodeTextBytes(std::string_view bytes);

// DecodeTextBytes for a file read piece by piece, into UTF-16: the pieces
// together decode as DecodeTextBytes followed by Utf8ToUtf16 decodes the
// whole file. The first bytes select the encoding; a character cut between
// two pieces is decoded with the piece that completes it.
// Thread safety: one decoder per file, used by one thread at a time.
class TextDecoder {
 public:
  // Decodes the next piece of the file, appending to out.
  void Decode(std::string_view bytes, std::u16string& out) { Feed(bytes, false, out); }
  // The file has ended: decodes the bytes still waiting, appending to out.
  void Finish(std::u16string& out) { Feed({}, true, out); }

 private:
  enum class Kind { Undecided, Cp1252, Utf8, Utf16Le, Utf16Be };
  void Feed(std::string_view bytes, bool last, std::u16string& out);

  Kind kind_ = Kind::Undecided;
  std::string waiting_;  // bytes of a cut character, or the first bytes until the mark is known
};

// Reads a whole file as bytes. Raises EFOpenError with the system's reason
// when the file cannot be opened or read.
std::string ReadFileBytes(const std::string& path);

// ReadFileBytes followed by DecodeTextBytes.
std::string ReadTextFile(const std::string& path);

}  // namespace dar
