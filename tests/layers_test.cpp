// The tree's folders are layers: a production file includes headers of its
// own layer and of the layers below it only. The layers are the zv_layers
// list of the root CMakeLists.txt.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

// Folder of each layer -> the folders it may include, its own among them.
using Layers = std::map<std::string, std::set<std::string>>;

// Reads the quoted entries "a b: c d" of set(zv_layers ...) and closes the
// "right below" relation over the layers further down.
Layers ParseLayers(const std::string& cmake) {
  Layers below;
  const std::string key = "\nset(zv_layers";
  size_t at = cmake.find(key);
  if (at == std::string::npos) return below;
  size_t end = cmake.find(')', at);
  for (at = cmake.find('"', at); at < end; at = cmake.find('"', at)) {
    size_t close = cmake.find('"', at + 1);
    std::string entry = cmake.substr(at + 1, close - at - 1);
    at = close + 1;
    size_t colon = entry.find(':');
    std::istringstream folders(entry.substr(0, colon)), lower(entry.substr(colon + 1));
    std::vector<std::string> group;
    for (std::string f; folders >> f;) group.push_back(f);
    std::set<std::string> allowed(group.begin(), group.end());
    for (std::string l; lower >> l;) {
      allowed.insert(l);
      if (below.count(l)) allowed.insert(below[l].begin(), below[l].end());
    }
    for (const std::string& f : group) below[f] = allowed;
  }
  return below;
}

// The layer a path of the tree belongs to: the longest folder that holds it.
std::string LayerOf(const Layers& layers, const std::string& path) {
  std::string best;
  for (const auto& [folder, _] : layers)
    if (folder.size() > best.size() && path.starts_with(folder + "/")) best = folder;
  return best;
}

// Tests, fixtures, benchmarks, fuzz drivers and test data build their cases
// from any layer.
bool TestSide(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  for (const char* end : {"_test.cpp", "_bench.cpp", "_fuzz.cpp"})
    if (name.ends_with(end)) return true;
  for (const char* part : {"fixture", "testing", "testrecords"})
    if (name.find(part) != std::string::npos) return true;
  return path.find("/testdata/") != std::string::npos;
}

// Every include that leaves its file's layer for one it may not use, and
// every code file outside the layers, as "file -> header".
std::vector<std::string> Offences(const fs::path& root, const Layers& layers) {
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().filename().string();
    if (it->is_directory() && (name.starts_with(".") || name == "build")) {
      it.disable_recursion_pending();
      continue;
    }
    std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c" && ext != ".hpp"))
      continue;
    std::string path = fs::relative(it->path(), root).generic_string();
    std::string layer = LayerOf(layers, path);
    if (layer.empty()) {
      found.push_back(path + " -> (in no layer)");
      continue;
    }
    if (TestSide(path)) continue;
    const std::set<std::string>& allowed = layers.at(layer);
    std::string text = ReadFile(it->path());
    const std::string key = "#include \"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      at += key.size();
      std::string header = text.substr(at, text.find('"', at) - at);
      std::string to = LayerOf(layers, header);
      if (!to.empty() && !allowed.count(to)) found.push_back(path + " -> " + header);
    }
  }
  return found;
}

std::string Lines(const std::vector<std::string>& v) {
  std::string all;
  for (const std::string& s : v) all += s + "\n";
  return all;
}

// ZV_TREE_ROOT checks another checkout (a scratch copy) instead of this one.
fs::path TreeRoot() {
  const char* other = std::getenv("ZV_TREE_ROOT");
  return other && *other ? fs::path(other) : fs::path(ZV_SOURCE_ROOT);
}

TEST(TreeLayers, NoFileIncludesAHigherLayer) {
  Layers layers = ParseLayers(ReadFile(TreeRoot() / "CMakeLists.txt"));
  ASSERT_FALSE(layers.empty()) << "no zv_layers in the root CMakeLists.txt";
  std::vector<std::string> found = Offences(TreeRoot(), layers);
  EXPECT_TRUE(found.empty()) << Lines(found);
}

TEST(TreeLayers, TheOrderIsClosedAndHoldsTheKnownFolders) {
  Layers layers = ParseLayers(ReadFile(TreeRoot() / "CMakeLists.txt"));
  for (const char* low : {"platform", "common", "agents", "corehub/runtime"})
    EXPECT_TRUE(layers["corehub/wiring"].count(low)) << low;
  EXPECT_TRUE(layers["host"].count("corehub/wiring"));
  EXPECT_FALSE(layers["platform/paint"].count("corehub/runtime"));
  EXPECT_TRUE(layers["platform/paint"].count("platform/gui"));
  EXPECT_FALSE(layers["companions"].count("platform/paint"));
  EXPECT_FALSE(layers["companions"].count("corehub/wiring"));
  EXPECT_TRUE(layers["companions"].count("agents"));
  EXPECT_FALSE(layers["platform"].count("common"));
  EXPECT_EQ(LayerOf(layers, "platform/paint/surface.h"), "platform/paint");
  EXPECT_EQ(LayerOf(layers, "platform/kernel/mutex.h"), "platform");
}

// The checker on a small tree: a reach up, a reach sideways into a layer
// not below, a file outside the layers; a test file and a reach down pass.
TEST(TreeLayers, TheCheckFindsWhatReachesUp) {
  fs::path root = fs::temp_directory_path() / ("zvlayers_" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* d : {"low", "mid/inner", "side", "stray", "build"}) fs::create_directories(root / d);
  std::ofstream(root / "CMakeLists.txt") << "x\nset(zv_layers\n  \"low:\"\n  \"mid: low\"\n  \"side: low\"\n"
                                            "  \"mid/inner: mid\"\n)\n";
  std::ofstream(root / "low" / "a.cpp") << "#include \"mid/b.h\"\n#include \"low/a.h\"\n";
  std::ofstream(root / "low" / "a_test.cpp") << "#include \"mid/b.h\"\n";
  std::ofstream(root / "mid" / "b.h") << "#include \"low/a.h\"\n#include \"side/c.h\"\n#include <vector>\n";
  std::ofstream(root / "mid" / "inner" / "d.cpp") << "#include \"low/a.h\"\n#include \"mid/b.h\"\n";
  std::ofstream(root / "side" / "c.h") << "#include \"mid/inner/d.h\"\n";
  std::ofstream(root / "stray" / "e.cpp") << "\n";
  std::ofstream(root / "build" / "f.cpp") << "#include \"mid/b.h\"\n";
  Layers layers = ParseLayers(ReadFile(root / "CMakeLists.txt"));
  std::vector<std::string> found = Offences(root, layers);
  fs::remove_all(root);
  std::set<std::string> got(found.begin(), found.end());
  EXPECT_EQ(got, (std::set<std::string>{"low/a.cpp -> mid/b.h", "mid/b.h -> side/c.h",
                                        "side/c.h -> mid/inner/d.h", "stray/e.cpp -> (in no layer)"}));
}

}  // namespace
