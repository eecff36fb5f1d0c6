// TIniFile: a read-only view of an INI configuration file ("caminho.ini" and
// the other configuration files of the system).
//
// Rules: the bytes are decoded as text files are (a byte-order mark selects
// UTF-8 or UTF-16, without one the bytes are Windows-1252); lines end with
// CR LF, LF or CR and are trimmed; empty lines and lines beginning with ";"
// are ignored; "[name]" opens a section; any other line with "=" is key =
// value, both trimmed; lines without "=" and lines before the first section
// are ignored. Section and key names match without regard to letter case;
// when a key repeats within a section the first one counts. A missing or
// unreadable file reads as an empty file.
//
// Thread safety: a loaded file is immutable; concurrent reads are safe.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dar {

class TIniFile {
 public:
  // Reads and parses `fileName` now; the file is not kept open.
  explicit TIniFile(const std::string& fileName);
  // Parses text already decoded (UTF-8).
  static TIniFile FromText(const std::string& text);

  const std::string& FileName() const { return fileName_; }

  // The value of `key` in `section`, or `defaultValue` when absent.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue = "") const;
  // The value as a decimal integer; `defaultValue` when absent or not a number.
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // Section names in file order, and the keys of one section in file order.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };

  TIniFile() = default;
  void Parse(const std::string& text);
  const Section* FindSection(const std::string& name) const;
  const std::string* FindValue(const std::string& section, const std::string& key) const;

  std::string fileName_;
  std::vector<Section> sections_;
};

}  // namespace dar
