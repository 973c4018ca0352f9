// The previewer's folders use one another in one direction only: every
// `#include` of a file under tools/preview/ is checked against the table of
// what its folder may use, so a header included the wrong way fails here
// before it grows into a cycle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace preview_test {
namespace {

namespace fs = std::filesystem;

// What each folder of tools/preview/ uses directly; what those use, it may
// use too. "program" is the top folder (main and the options); "files" is
// tools/files, "engine" the emulated engine, "snow" the filter's published
// headers in include/snow, "toolkit" SDL, OpenGL and Dear ImGui, "flakes"
// tools/flakes, the usual flakes and their files' bytes (snow_flake_maker).
const std::map<std::string, std::set<std::string>>& DirectUses() {
  static const std::map<std::string, std::set<std::string>> uses = {
      {"scene", {"snow", "files"}},
      {"check", {"scene", "engine"}},
      {"play", {"scene", "check", "engine", "files"}},
      {"gif", {"engine"}},
      {"output", {"play", "gif", "files"}},
      {"tuning", {"scene", "files", "engine", "flakes"}},
      {"studio", {"tuning", "play", "output"}},
      {"window", {"studio", "toolkit"}},
      {"program", {"scene", "check", "play", "output", "tuning", "studio", "window"}},
  };
  return uses;
}

std::set<std::string> AllowedFor(const std::string& room) {
  std::set<std::string> allowed{room};
  std::vector<std::string> open{room};
  while (!open.empty()) {
    const std::string next = open.back();
    open.pop_back();
    const auto found = DirectUses().find(next);
    if (found == DirectUses().end()) continue;
    for (const std::string& used : found->second)
      if (allowed.insert(used).second) open.push_back(used);
  }
  return allowed;
}

// The room of an included path, or empty for a system or library header
// outside the project's folders and the window's toolkit.
std::string RoomOfInclude(const std::string& path, bool angled) {
  if (angled) {
    for (const char* toolkit : {"SDL", "imgui", "backends/imgui", "GL/", "GLES"})
      if (path.rfind(toolkit, 0) == 0) return "toolkit";
    return "";
  }
  static const std::string kPreview = "tools/preview/";
  if (path.rfind(kPreview, 0) == 0) {
    const std::string rest = path.substr(kPreview.size());
    const size_t slash = rest.find('/');
    return slash == std::string::npos ? "program" : rest.substr(0, slash);
  }
  if (path.rfind("tools/files/", 0) == 0) return "files";
  if (path.rfind("tools/flakes/", 0) == 0) return "flakes";
  if (path.rfind("tools/packer/", 0) == 0) return "packer";
  if (path.rfind("engine/", 0) == 0) return "engine";
  if (path.rfind("snow/", 0) == 0) return "snow";
  for (const char* filter : {"plugin/", "layers/", "anim/", "render/", "platform/"})
    if (path.rfind(filter, 0) == 0) return "filter";
  return "";
}

struct Include {
  std::string file;  // relative to tools/preview/
  int line = 0;
  std::string path;
  bool angled = false;  // #include <...>
};

// The includes that break the table: from a folder to one it may not use,
// to a folder the table does not know, or into the filter's own sources.
std::vector<std::string> WrongWayIncludes(const std::vector<Include>& includes) {
  std::vector<std::string> wrong;
  for (const Include& include : includes) {
    const size_t slash = include.file.find('/');
    const std::string room = slash == std::string::npos ? "program" : include.file.substr(0, slash);
    const std::string target = RoomOfInclude(include.path, include.angled);
    if (target.empty()) continue;
    const bool known = DirectUses().count(room) != 0;
    // The filter's own sources and the window's toolkit are never used
    // through another folder: the studio below the window stays free of it.
    const bool directOnly = target == "filter" || target == "toolkit";
    const bool allowed = directOnly ? known && DirectUses().at(room).count(target) != 0
                                    : known && AllowedFor(room).count(target) != 0;
    if (!allowed)
      wrong.push_back(include.file + ":" + std::to_string(include.line) + " (" + room + ") includes " +
                      include.path);
  }
  return wrong;
}

std::vector<Include> IncludesUnder(const fs::path& folder) {
  std::vector<Include> includes;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      static const std::string kInclude = "#include ";
      if (text.rfind(kInclude, 0) != 0 || text.size() <= kInclude.size()) continue;
      const bool angled = text[kInclude.size()] == '<';
      const size_t end = text.find(angled ? '>' : '"', kInclude.size() + 1);
      if (end == std::string::npos) continue;
      includes.push_back({fs::relative(entry.path(), folder).generic_string(), line,
                          text.substr(kInclude.size() + 1, end - kInclude.size() - 1), angled});
    }
  }
  return includes;
}

TEST(PreviewRooms, EveryIncludeFollowsTheTable) {
  const std::vector<Include> includes = IncludesUnder(fs::path(SNOW_SOURCE_DIR) / "tools" / "preview");
  ASSERT_GT(includes.size(), 50u) << "the previewer's sources were not found";
  // The window's own toolkit includes are read too.
  EXPECT_TRUE(std::any_of(includes.begin(), includes.end(),
                          [](const Include& include) { return include.angled && include.path == "SDL.h"; }));
  EXPECT_THAT(WrongWayIncludes(includes), ::testing::IsEmpty());
}

TEST(PreviewRooms, WrongWayIncludesAreNamed) {
  const std::vector<Include> includes = {
      {"scene/scene_parser.cpp", 3, "tools/preview/scene/scene_tokens.h"},   // its own folder
      {"output/gif_animation.cpp", 4, "tools/preview/scene/scene.h"},        // through play
      {"play/scene_player.cpp", 5, "tools/preview/output/frame_writer.h"},   // the wrong way
      {"scene/scene.cpp", 6, "tools/preview/tuning/scene_tuning.h"},         // the wrong way
      {"output/frame_writer.cpp", 7, "render/draw_flake.h"},                // the filter's own
      {"tuning/scene_save.cpp", 8, "tools/preview/preview_options.h"},      // the program's
      {"extra/new_file.cpp", 9, "tools/preview/scene/scene.h"},             // an unknown folder
      {"main.cpp", 10, "tools/preview/window/live_window.h"},              // the program uses all
      {"play/scene_player.cpp", 11, "gtest/gtest.h"},                       // not the project's
      {"check/wind_check.cpp", 12, "snow/wind_steps.h"},                    // published, through scene
      {"check/filter_account.cpp", 13, "anim/flake_motion.h"},              // the filter's own
      {"tuning/scene_tuning.cpp", 14, "plugin/filter_state.h"},             // the filter's own
      {"window/live_window.cpp", 15, "SDL.h", true},                       // the window's toolkit
      {"window/live_window.cpp", 16, "backends/imgui_impl_sdl.h", true},
      {"studio/studio.cpp", 17, "SDL.h", true},                            // the studio has none
      {"studio/studio.h", 18, "imgui.h", true},
      {"tuning/scene_save.cpp", 19, "GL/gl.h", true},
      {"main.cpp", 20, "SDL.h", true},                                      // not even the program
      {"studio/studio.cpp", 21, "filesystem", true},                        // the standard library
      {"window/live_window.cpp", 22, "tools/preview/preview_options.h"},    // the program's
  };
  EXPECT_THAT(WrongWayIncludes(includes),
              ::testing::ElementsAre("play/scene_player.cpp:5 (play) includes tools/preview/output/frame_writer.h",
                                     "scene/scene.cpp:6 (scene) includes tools/preview/tuning/scene_tuning.h",
                                     "output/frame_writer.cpp:7 (output) includes render/draw_flake.h",
                                     "tuning/scene_save.cpp:8 (tuning) includes tools/preview/preview_options.h",
                                     "extra/new_file.cpp:9 (extra) includes tools/preview/scene/scene.h",
                                     "check/filter_account.cpp:13 (check) includes anim/flake_motion.h",
                                     "tuning/scene_tuning.cpp:14 (tuning) includes plugin/filter_state.h",
                                     "studio/studio.cpp:17 (studio) includes SDL.h",
                                     "studio/studio.h:18 (studio) includes imgui.h",
                                     "tuning/scene_save.cpp:19 (tuning) includes GL/gl.h",
                                     "main.cpp:20 (program) includes SDL.h",
                                     "window/live_window.cpp:22 (window) includes tools/preview/preview_options.h"));
}

}  // namespace
}  // namespace preview_test
