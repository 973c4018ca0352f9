// Every recipe of scenes/recipes/ plays headless as a script author would
// run it: strict, without an error or a warning, and with snow that moves.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "preview/preview_test_support.h"
#include "tools/preview/output/frame_writer.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> Recipes() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(SNOW_PREVIEW_RECIPES))
    if (entry.path().extension() == ".scene") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Recipe : public ::testing::TestWithParam<std::string> {};

TEST_P(Recipe, PlaysHeadlessWithoutErrorOrWarningAndTheSnowMoves) {
  ScratchFolder scratch;
  const std::string scene = std::string(SNOW_PREVIEW_RECIPES) + "/" + GetParam() + ".scene";
  const std::string out = scratch.File("out");
  const std::string log = scratch.File("log");
  const std::string command = "'" + kPreviewProgram + "' --strict '" + scene + "' --archive '" + kImagesFolder +
                              "' --out '" + out + "' >'" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = ReadBytes(log);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_THAT(output, Not(HasSubstr("warning")));
  EXPECT_THAT(output, Not(HasSubstr("error")));
  preview::ParseOutcome parsed = preview::LoadSceneFile(scene);
  ASSERT_TRUE(parsed.scene.has_value());
  const int64_t frames = preview::SceneLengthInFrames(*parsed.scene, 42);
  ASSERT_GT(frames, 20);
  EXPECT_THAT(output, HasSubstr(std::to_string(frames) + " frames"));
  const auto frameAt = [&](int64_t i) { return ReadRgb(out + "/" + preview::FrameFileName(i, frames)).rgb; };
  EXPECT_NE(frameAt(frames - 2), frameAt(frames - 1)) << "the snow does not move at the end";
  EXPECT_TRUE(std::filesystem::exists(out + "/run.gif"));
}

INSTANTIATE_TEST_SUITE_P(Scenes, Recipe, ::testing::ValuesIn(Recipes()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace preview_test
