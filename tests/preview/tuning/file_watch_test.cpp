// Watching a scene's files: changes in place, editors that rename a new
// file over the old one, files that come and go, and the debounce.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "preview/preview_test_support.h"
#include "tools/preview/tuning/file_watch.h"
#include "tools/preview/tuning/scene_files.h"

namespace preview_test {
namespace {

using namespace std::chrono_literals;
using preview::FileWatch;
using ::testing::ElementsAre;

// Sets the file's modification time, so that a test can make two versions
// of a file that size and time cannot tell apart.
void SetModified(const std::string& path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class FileWatchTest : public ::testing::Test {
 protected:
  FileWatchTest() : watch_(100ms) { watch_.pollInterval = 0ms; }
  // Polls at t ms after the start.
  bool PollAt(int ms) { return watch_.Poll(start_ + std::chrono::milliseconds(ms)); }

  ScratchFolder scratch_;
  FileWatch watch_;
  FileWatch::Clock::time_point start_ = FileWatch::Clock::now();
};

TEST_F(FileWatchTest, AChangeIsReportedOnceItHasSettled) {
  const std::string scene = scratch_.File("a.scene"), image = scratch_.File("hill.png");
  WriteText(scene, "screen 320 240\n");
  WriteText(image, "png");
  watch_.Watch({scene, image});
  EXPECT_FALSE(PollAt(0));
  WriteText(image, "png, longer");
  EXPECT_FALSE(PollAt(10));   // seen, not settled
  WriteText(image, "png, longer still");
  EXPECT_FALSE(PollAt(60));   // a second write starts the wait again
  EXPECT_FALSE(PollAt(150));
  EXPECT_TRUE(PollAt(170));
  EXPECT_THAT(watch_.Changed(), ElementsAre(image));
  EXPECT_FALSE(PollAt(400));  // once only
}

TEST_F(FileWatchTest, ARenameOverTheFileIsAChangeEvenWithTheSameSizeAndTime) {
  const std::string scene = scratch_.File("a.scene"), fresh = scratch_.File(".a.scene.swp");
  WriteText(scene, "screen 320 240\n");
  SetModified(scene, 1'000'000);
  watch_.Watch({scene});
  WriteText(fresh, "screen 320 241\n");
  SetModified(fresh, 1'000'000);
  ASSERT_EQ(std::rename(fresh.c_str(), scene.c_str()), 0);
  EXPECT_FALSE(PollAt(0));
  EXPECT_TRUE(PollAt(200));
  EXPECT_THAT(watch_.Changed(), ElementsAre(scene));
}

TEST_F(FileWatchTest, FilesThatAppearOrVanishCountAndARebaseForgetsChanges) {
  const std::string scene = scratch_.File("a.scene"), alpha = scratch_.File("flake.alpha");
  WriteText(scene, "x");
  watch_.Watch({scene, alpha});
  WriteText(alpha, "record");
  EXPECT_FALSE(PollAt(0));
  EXPECT_TRUE(PollAt(200));
  EXPECT_THAT(watch_.Changed(), ElementsAre(alpha));
  std::remove(scene.c_str());
  EXPECT_FALSE(PollAt(300));
  EXPECT_TRUE(PollAt(500));
  EXPECT_THAT(watch_.Changed(), ElementsAre(scene));
  // Our own save: taken as seen, not reported.
  WriteText(scene, "saved by us");
  watch_.Rebase();
  EXPECT_FALSE(PollAt(600));
  EXPECT_FALSE(PollAt(900));
}

TEST(SceneWatchedFiles, TheSceneItsDrawnPicturesAndBothFormsOfEachNamedImage) {
  preview::ParseOutcome parsed = preview::ParseScene(
      "screen 320 240\nset @mask = \"hill\"\nbackground \"sky.png\"\nLoadFlakeImage \"flake8\" 0\n"
      "LoadFlakeImage \"flake8\" 1\nSetLayerRegion 3 @mask 0 60\nLoadFlakeImage \"../up\" 2\n",
      "s.scene");
  ASSERT_TRUE(parsed.scene.has_value());
  // A name the engine refuses never becomes a path.
  EXPECT_THAT(preview::SceneWatchedFiles(*parsed.scene, "/s/s.scene", "/art"),
              ElementsAre("/s/s.scene", "/art/sky.png", "/art/flake8.alpha", "/art/flake8.png", "/art/hill.alpha",
                          "/art/hill.png"));
}

// A command number may come from a variable: the image it loads is watched
// as the player loads it.
TEST(SceneWatchedFiles, FollowACommandNumberGivenByAVariable) {
  preview::ParseOutcome parsed = preview::ParseScene(
      "set $load = " + std::to_string(CommandLoadFlakeImage) + "\nset &region = " + std::to_string(CommandSetLayerRegion) +
          "\n$load \"flake8\" 0\n&region 1 \"hill\"\n",
      "s.scene");
  ASSERT_TRUE(parsed.scene.has_value()) << preview::FormatSceneError(*parsed.error);
  EXPECT_THAT(preview::SceneWatchedFiles(*parsed.scene, "/s/s.scene", "/art"),
              ElementsAre("/s/s.scene", "/art/flake8.alpha", "/art/flake8.png", "/art/hill.alpha", "/art/hill.png"));
}

}  // namespace
}  // namespace preview_test
