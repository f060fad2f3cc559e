// The core's folders are layers: a production file includes headers of its
// own layer and of the layers below it only. The order is the one of
// corehub/CMakeLists.txt.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Layers() {
  std::string cmake = ReadFile(fs::path(ZV_COREHUB_DIR) / "CMakeLists.txt");
  std::vector<std::string> layers;
  const std::string key = "\nset(corehub_layers ";
  size_t at = cmake.find(key);
  if (at == std::string::npos) return layers;
  at += key.size();
  std::istringstream words(cmake.substr(at, cmake.find(')', at) - at));
  for (std::string w; words >> w;) layers.push_back(w);
  return layers;
}

// Tests, fixtures, benchmarks and fuzz drivers build their cases from any
// layer.
bool TestSide(const std::string& name) {
  for (const char* end : {"_test.cpp", "_bench.cpp", "_fuzz.cpp", "_fixture.h"})
    if (name.size() > std::strlen(end) && name.ends_with(end)) return true;
  return name == "testrecords.h";
}

// The layer and header of each corehub include of a file's text.
std::vector<std::pair<std::string, std::string>> CoreIncludes(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string key = "#include \"corehub/";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    at += key.size();
    size_t slash = text.find('/', at), quote = text.find('"', at);
    if (slash == std::string::npos || quote == std::string::npos || slash > quote) continue;
    out.emplace_back(text.substr(at, slash - at), text.substr(slash + 1, quote - slash - 1));
  }
  return out;
}

// Every include of a higher layer, as "file -> header".
std::vector<std::string> UpwardIncludes(const fs::path& root, const std::vector<std::string>& layers) {
  std::vector<std::string> found;
  for (size_t rank = 0; rank < layers.size(); ++rank) {
    fs::path dir = root / layers[rank];
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (!e.is_regular_file() || TestSide(name)) continue;
      std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      for (const auto& [layer, header] : CoreIncludes(ReadFile(e.path()))) {
        size_t at = 0;
        while (at < layers.size() && layers[at] != layer) ++at;
        if (at > rank) found.push_back(layers[rank] + "/" + name + " -> " + layer + "/" + header);
      }
    }
  }
  return found;
}

TEST(CoreLayers, NoFileIncludesAHigherLayer) {
  std::vector<std::string> layers = Layers();
  ASSERT_FALSE(layers.empty()) << "no corehub_layers in corehub/CMakeLists.txt";
  std::vector<std::string> found = UpwardIncludes(ZV_COREHUB_DIR, layers);
  EXPECT_TRUE(found.empty()) << [&] {
    std::string all;
    for (const std::string& f : found) all += f + "\n";
    return all;
  }();
}

TEST(CoreLayers, EveryFolderIsALayer) {
  std::vector<std::string> layers = Layers();
  for (const fs::directory_entry& e : fs::directory_iterator(ZV_COREHUB_DIR)) {
    if (!e.is_directory()) continue;
    std::string name = e.path().filename().string();
    EXPECT_NE(std::find(layers.begin(), layers.end(), name), layers.end()) << name;
  }
}

// The checker itself: an upward include in a scratch tree is found, one of
// a test file is not.
TEST(CoreLayers, TheCheckFindsAnUpwardInclude) {
  fs::path root = fs::temp_directory_path() / ("zvlayers_" + std::to_string(::getpid()));
  fs::create_directories(root / "low");
  fs::create_directories(root / "high");
  std::ofstream(root / "low" / "a.cpp") << "#include \"corehub/high/b.h\"\n#include \"corehub/low/a.h\"\n";
  std::ofstream(root / "low" / "a_test.cpp") << "#include \"corehub/high/b.h\"\n";
  std::ofstream(root / "high" / "b.h") << "#include \"corehub/low/a.h\"\n";
  std::vector<std::string> found = UpwardIncludes(root, {"low", "high"});
  fs::remove_all(root);
  EXPECT_EQ(found, std::vector<std::string>{"low/a.cpp -> high/b.h"});
}

}  // namespace
