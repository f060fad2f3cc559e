// The per-user registry in place of the system's: keys with named string
// and number values, kept in one text file in the form of an exported
// registry (GBK, like the system's other texts). Key paths are joined by
// '\' and, like value names, compared without regard to ASCII case.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace iegrabber {

struct RegValue {
  bool isNumber = false;
  std::string text;
  uint32_t number = 0;
  static RegValue Text(std::string t) { return {false, std::move(t), 0}; }
  static RegValue Number(uint32_t n) { return {true, {}, n}; }
  bool operator==(const RegValue&) const = default;
};

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class Registry {
 public:
  // "" names a key's default value.
  using Values = std::map<std::string, RegValue, NoCaseLess>;

  // A missing file is an empty registry; false for one that cannot be read
  // or has a line of no known form.
  bool Load(const std::string& file);
  // Written whole beside the file, then put in its place.
  bool Save(const std::string& file) const;

  void CreateKey(const std::string& key);  // and its parents
  void SetValue(const std::string& key, const std::string& name, const RegValue& value);
  void DeleteTree(const std::string& key);

  bool HasKey(const std::string& key) const { return m_keys.count(key) != 0; }
  const Values* ValuesOf(const std::string& key) const;
  std::vector<std::string> Keys() const;

 private:
  std::map<std::string, Values, NoCaseLess> m_keys;
};

}  // namespace iegrabber
