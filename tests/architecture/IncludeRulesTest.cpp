// The layering of src/: every folder includes only folders at or below its level, no two folders
// include each other, a tool folder includes another only where listed, and no header includes
// itself in a cycle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom up.
const std::map<std::string, int> kLevels = {
    {"base", 0},   {"ipl", 1},     {"widgets", 1}, {"view", 2},      {"imageio", 3},
    {"engine", 4}, {"colour", 5},  {"filters", 5}, {"paint", 5},     {"warp", 5},
    {"selection", 5}, {"app", 6},
};
constexpr int kToolLevel = 5;

// Where a tool still calls another tool's engine directly rather than through the engine: the
// brush modes of Draw and Retouch run the Adjust and Shift engines and the smudge warp, and the
// mover's commands run the grey and colour-twist engines and the shape stroke. No other pair.
const std::set<std::pair<std::string, std::string>> kToolToTool = {
    {"paint/Retouch.cpp", "colour/Adjust.h"},
    {"paint/Retouch.cpp", "colour/Bitshift.h"},
    {"paint/Retouch.cpp", "warp/Warp.h"},
    {"paint/Draw.h", "colour/Adjust.h"},
    {"paint/Draw.h", "colour/Bitshift.h"},
    {"selection/MoverPanel.cpp", "colour/Colortwister.h"},
    {"selection/MoverPanel.cpp", "colour/Grayscaleform1.h"},
    {"selection/MoverTools.cpp", "paint/PaintTools.h"},
    {"selection/Imagemover.cpp", "colour/Bitshift.h"},
};

// Every project include of every source file under src/, as paths relative to src/.
std::map<std::string, std::vector<std::string>> ProjectIncludes() {
  const fs::path root = KORVANE_SOURCE_DIR "/src";
  const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  std::map<std::string, std::vector<std::string>> graph;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string name = fs::relative(entry.path(), root).generic_string();
    std::ifstream in(entry.path());
    std::vector<std::string>& edges = graph[name];
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, include) && fs::exists(root / m[1].str()))
        edges.push_back(m[1].str());
    }
  }
  return graph;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find('/')); }

TEST(IncludeRules, NoFolderIncludesAFolderAboveIt) {
  const auto graph = ProjectIncludes();
  ASSERT_FALSE(graph.empty());
  for (const auto& [file, includes] : graph) {
    const std::string folder = FolderOf(file);
    ASSERT_TRUE(kLevels.contains(folder)) << file << ": a folder without a level";
    const int level = kLevels.at(folder);
    for (const std::string& header : includes) {
      const std::string target = FolderOf(header);
      EXPECT_LE(kLevels.at(target), level) << file << " includes " << header;
      if (level == kToolLevel && target != folder && kLevels.at(target) == kToolLevel) {
        EXPECT_TRUE(kToolToTool.contains({file, header})) << file << " includes " << header;
      }
    }
  }
}

TEST(IncludeRules, NoTwoFoldersIncludeEachOther) {
  std::set<std::pair<std::string, std::string>> folders;
  for (const auto& [file, includes] : ProjectIncludes())
    for (const std::string& header : includes)
      if (FolderOf(file) != FolderOf(header)) folders.insert({FolderOf(file), FolderOf(header)});
  for (const auto& [from, to] : folders)
    EXPECT_FALSE(folders.contains({to, from})) << from << " and " << to << " include each other";
}

TEST(IncludeRules, NoIncludeCycles) {
  const auto graph = ProjectIncludes();
  enum class Mark { Unseen, Open, Done };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& file) {
    marks[file] = Mark::Open;
    path.push_back(file);
    const auto it = graph.find(file);
    if (it != graph.end())
      for (const std::string& next : it->second) {
        if (marks[next] == Mark::Open) {
          std::string cycle;
          for (auto p = std::find(path.begin(), path.end(), next); p != path.end(); ++p)
            cycle += *p + " -> ";
          ADD_FAILURE() << "include cycle: " << cycle << next;
        } else if (marks[next] == Mark::Unseen) {
          visit(next);
        }
      }
    path.pop_back();
    marks[file] = Mark::Done;
  };
  for (const auto& [file, includes] : graph)
    if (marks[file] == Mark::Unseen) visit(file);
}

}  // namespace
