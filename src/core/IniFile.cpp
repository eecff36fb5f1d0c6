/*
 * Parses an INI text into an ordered list of sections, each an ordered list of key-value pairs,
 * and answers every lookup by a linear search that ignores letter case. The constructor and
 * FromText both feed Parse, and all readers go through FindSection and FindValue, so the first
 * match in those searches decides which name or key counts.
 */
#include "core/IniFile.h"

#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/StrUtils.h"

namespace dar {

TIniFile::TIniFile(const std::string& fileName) : fileName_(fileName) {
  std::string text;
  try {
    text = ReadTextFile(fileName);
  } catch (const Exception&) {
    // A missing or unreadable file reads as an empty one.
  }
  Parse(text);
}

TIniFile TIniFile::FromText(const std::string& text) {
  TIniFile ini;
  ini.Parse(text);
  return ini;
}

void TIniFile::Parse(const std::string& text) {
  Section* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    // CR and LF each end a line, so CR LF leaves an empty line between them, which the empty-line
    // check then skips.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string name = Trim(std::string_view(line).substr(1, line.size() - 2));
      current = nullptr;
      // A header repeating an earlier name, in any letter case, continues that section: its keys
      // join the first one's, and the first spelling of the name is kept.
      for (Section& s : sections_)
        if (SameText(s.name, name)) current = &s;
      if (current == nullptr) current = &sections_.emplace_back(Section{name, {}});
      continue;
    }
    const size_t equals = line.find('=');
    // Key lines before any header are dropped; only the first "=" splits, so a value may itself
    // contain "=".
    if (current == nullptr || equals == std::string::npos) continue;
    std::string key = Trim(std::string_view(line).substr(0, equals));
    // FindValue searches by current->name, which finds this same section, so an earlier key of the
    // same name wins.
    if (FindValue(current->name, key) != nullptr) continue;
    current->values.emplace_back(std::move(key), Trim(std::string_view(line).substr(equals + 1)));
  }
}

const TIniFile::Section* TIniFile::FindSection(const std::string& name) const {
  for (const Section& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

const std::string* TIniFile::FindValue(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return nullptr;
  for (const auto& [k, v] : s->values)
    if (SameText(k, key)) return &v;
  return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const std::string* value = FindValue(section, key);
  return value != nullptr ? *value : defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
  const std::string* value = FindValue(section, key);
  if (value == nullptr) return defaultValue;
  try {
    size_t used = 0;
    // stoi throws on no digits or on overflow, both caught below; "12a" leaves used at 2 of 3, so
    // the default is returned.
    const int n = std::stoi(*value, &used, 10);
    return used == value->size() ? n : defaultValue;
  } catch (const std::exception&) {
    return defaultValue;
  }
}

bool TIniFile::SectionExists(const std::string& section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindValue(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section))
    for (const auto& kv : s->values) keys.push_back(kv.first);
  return keys;
}

}  // namespace dar
