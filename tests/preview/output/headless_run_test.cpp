// Headless runs: the same frames on every run, and the files they write.
#include <gif_lib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "preview/preview_test_support.h"
#include "tools/preview/output/gif_animation.h"
#include "tools/preview/output/headless_run.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;

// Plays the scene file headless into folder; returns the player's report.
std::string PlayHeadless(const std::string& scenePath, const std::string& archive, int64_t frames,
                         const std::string& folder, preview::HeadlessResult* result, bool driveClock = true,
                         int writerThreads = 1) {
  preview::ParseOutcome parsed = preview::LoadSceneFile(scenePath);
  EXPECT_FALSE(parsed.error.has_value()) << (parsed.error ? preview::FormatSceneError(*parsed.error) : "");
  if (!parsed.scene) return "";
  preview::PlaySetup setup;
  setup.modulePath = kModulePath;
  setup.archiveFolder = archive;
  setup.seed = parsed.scene->seed.value_or(1);
  setup.driveClock = driveClock;
  preview::DrawnImages images;
  EXPECT_FALSE(preview::LoadDrawnImages(*parsed.scene, archive, &images).has_value());
  std::ostringstream report;
  preview::ScenePlayer player(std::move(*parsed.scene), std::move(images), setup, report);
  std::string error;
  EXPECT_TRUE(player.Start(&error)) << error;
  EXPECT_EQ(player.ClockDriven(), driveClock);
  preview::HeadlessOptions options;
  options.frames = frames;
  options.outFolder = folder;
  options.writerThreads = writerThreads;
  *result = preview::RunHeadless(player, options, report);
  EXPECT_TRUE(result->ok) << result->error;
  EXPECT_EQ(player.CommandErrors(), 0) << report.str();
  return report.str();
}

TEST(HeadlessRun, DefaultSceneGivesTheSameFramesOnEveryRun) {
  ScratchFolder scratch;
  preview::ParseOutcome parsed = preview::LoadSceneFile(kDefaultScene);
  ASSERT_TRUE(parsed.scene.has_value());
  const int64_t frames = preview::SceneLengthInFrames(*parsed.scene, 42);
  ASSERT_GT(frames, 100);
  preview::HeadlessResult first, second;
  PlayHeadless(kDefaultScene, kImagesFolder, frames, scratch.File("a"), &first);
  PlayHeadless(kDefaultScene, kImagesFolder, frames, scratch.File("b"), &second);
  ASSERT_EQ(first.framesWritten, frames);
  ASSERT_EQ(second.framesWritten, frames);
  EXPECT_EQ(first.filterFrames, second.filterFrames);
  std::set<std::string> distinct;
  for (int64_t i = 0; i < frames; ++i) {
    const std::string name = preview::FrameFileName(i, frames);
    const std::string a = ReadBytes(scratch.File("a/" + name));
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == ReadBytes(scratch.File("b/" + name))) << name << " differs between the runs";
    distinct.insert(a);
  }
  EXPECT_TRUE(ReadBytes(scratch.File("a/run.gif")) == ReadBytes(scratch.File("b/run.gif")));
  // The snow moves: nearly every frame is a picture of its own (only the
  // paused ones repeat).
  EXPECT_GT(distinct.size(), static_cast<size_t>(frames / 2));
}

TEST(HeadlessRun, EachOutputFrameIsOneFilterFrameAndPausedFramesRepeat) {
  ScratchFolder scratch;
  WriteText(scratch.File("p.scene"),
            "background \"landscape.png\"\nLoadFlakeImage \"flake16\" 0\nSetLayerClip 0 0 0 640 480\n"
            "AddFlakeGroup 0 0 100 256\nShowLayers 0 1\nStartSnow\nwait 4 frames\nTogglePause\n"
            "wait 3 frames\nTogglePause\nwait 2 frames\n");
  preview::HeadlessResult result;
  PlayHeadless(scratch.File("p.scene"), kImagesFolder, 9, scratch.File("out"), &result);
  EXPECT_EQ(result.framesWritten, 9);
  EXPECT_EQ(result.filterFrames, 4u + 2u);
  std::vector<std::string> frames;
  for (int i = 0; i < 9; ++i) frames.push_back(ReadBytes(scratch.File("out/" + preview::FrameFileName(i, 9))));
  for (int i = 1; i < 4; ++i) EXPECT_NE(frames[i], frames[i - 1]) << i;
  for (int i = 4; i < 7; ++i) EXPECT_EQ(frames[i], frames[3]) << i;  // paused
  EXPECT_NE(frames[7], frames[6]);
  EXPECT_NE(frames[8], frames[7]);
}

TEST(HeadlessRun, StopsAtTheFrameCountAndSaysWhere) {
  ScratchFolder scratch;
  WriteText(scratch.File("s.scene"), "wait 5 frames\nwait 5 frames\n");
  preview::HeadlessResult result;
  const std::string report = PlayHeadless(scratch.File("s.scene"), kImagesFolder, 3, scratch.File("o"), &result);
  EXPECT_EQ(result.framesWritten, 3);
  EXPECT_THAT(report, HasSubstr("stopped after 3 frames, before line 2"));
  EXPECT_FALSE(std::filesystem::exists(scratch.File("o/" + preview::FrameFileName(3, 3))));
}

// The previewer drives the filter's clock in headless runs; the frames are
// the ones a run paced to real time gives, with pauses, wind and a resume
// that redraws. (The screen is small so that frames stay cheap enough for
// the real-time run to be exact under the sanitizers too.)
TEST(HeadlessRun, DrivenClockGivesTheFramesOfARealTimeRun) {
  ScratchFolder scratch;
  WriteText(scratch.File("p.scene"),
            "screen 160 120\nfill 0 0 160 120 20 30 60\nLoadFlakeImage \"flake8\" 0\nSetLayerClip 0 0 0 160 120\n"
            "AddFlakeGroup 0 0 40 256\nShowLayers 0 1\nStartSnow\nwait 6 frames\nSetWind 9 4\nwait 4 frames\n"
            "TogglePause\nwait 3 frames\nTogglePause 1\nwait 5 frames\n");
  constexpr int64_t kFrames = 18;
  preview::HeadlessResult driven;
  PlayHeadless(scratch.File("p.scene"), kImagesFolder, kFrames, scratch.File("driven"), &driven, true);
  const auto samePictures = [&](const std::string& folder) {
    for (int64_t i = 0; i < kFrames; ++i) {
      const std::string name = preview::FrameFileName(i, kFrames);
      if (ReadRgb(scratch.File("driven/" + name)).rgb != ReadRgb(scratch.File(folder + "/" + name)).rgb) return false;
    }
    return true;
  };
  // A real-time run is only the reference while the machine keeps its
  // 42 ms frames; on a loaded machine a late frame makes the filter redraw
  // where it would have run a frame, so up to six real-time runs (under a
  // second each) are tried and one must match. A fault of the driven clock
  // fails every one of them.
  bool matched = false;
  for (int attempt = 0; attempt < 6 && !matched; ++attempt) {
    const std::string folder = "paced" + std::to_string(attempt);
    preview::HeadlessResult paced;
    PlayHeadless(scratch.File("p.scene"), kImagesFolder, kFrames, scratch.File(folder), &paced, false);
    matched = paced.filterFrames == driven.filterFrames && samePictures(folder);
  }
  EXPECT_TRUE(matched) << "no real-time run gave the driven run's frames";
}

// Frames are encoded on several threads; the files are the ones a single
// thread writes (giflib's quantiser must not run twice at once).
TEST(HeadlessRun, WriterThreadsWriteTheSameFiles) {
  ScratchFolder scratch;
  preview::HeadlessResult one, four;
  PlayHeadless(kDefaultScene, kImagesFolder, 40, scratch.File("one"), &one, true, 1);
  PlayHeadless(kDefaultScene, kImagesFolder, 40, scratch.File("four"), &four, true, 4);
  EXPECT_TRUE(ReadBytes(scratch.File("one/run.gif")) == ReadBytes(scratch.File("four/run.gif")));
  for (int64_t i = 0; i < 40; i += 13) {
    const std::string name = preview::FrameFileName(i, 40);
    EXPECT_TRUE(ReadBytes(scratch.File("one/" + name)) == ReadBytes(scratch.File("four/" + name))) << name;
  }
}

TEST(FrameFileName, PadsToTheRunsFrameCountSoNamesSortInOrder) {
  EXPECT_EQ(preview::FrameFileName(0, 1), "frame-0001.png");
  EXPECT_EQ(preview::FrameFileName(9998, 9999), "frame-9999.png");
  EXPECT_EQ(preview::FrameFileName(0, 10000), "frame-00001.png");
  EXPECT_EQ(preview::FrameFileName(99999, 100000), "frame-100000.png");
  EXPECT_EQ(preview::FrameFileName(41, 1000000), "frame-0000042.png");
}

TEST(GifAnimation, WritesALoopingAnimationThatGiflibReadsBack) {
  ScratchFolder scratch;
  const std::string path = scratch.File("a.gif");
  preview::GifAnimation gif;
  std::string error;
  ASSERT_TRUE(gif.Open(path, 4, 2, 4, &error)) << error;
  vengine::RgbImage frame = vengine::SolidImage(4, 2, vengine::Rgb{250, 10, 10});
  ASSERT_TRUE(gif.AddFrame(frame, &error)) << error;
  frame = vengine::SolidImage(4, 2, vengine::Rgb{10, 10, 250});
  ASSERT_TRUE(gif.AddFrame(frame, &error)) << error;
  EXPECT_FALSE(gif.AddFrame(vengine::SolidImage(3, 2, vengine::Rgb{}), &error));
  EXPECT_THAT(error, HasSubstr("4 x 2"));
  ASSERT_TRUE(gif.Close(&error)) << error;

  int code = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &code);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(DGifSlurp(file), GIF_OK);
  EXPECT_EQ(file->SWidth, 4);
  EXPECT_EQ(file->SHeight, 2);
  ASSERT_EQ(file->ImageCount, 2);
  for (int i = 0; i < 2; ++i) {
    const SavedImage& image = file->SavedImages[i];
    ASSERT_NE(image.ImageDesc.ColorMap, nullptr);
    const GifColorType colour = image.ImageDesc.ColorMap->Colors[image.RasterBits[0]];
    EXPECT_NEAR(colour.Red, i == 0 ? 250 : 10, 8);
    EXPECT_NEAR(colour.Blue, i == 0 ? 10 : 250, 8);
    GraphicsControlBlock control;
    ASSERT_EQ(DGifSavedExtensionToGCB(file, i, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 4);
  }
  bool loops = false;
  for (int i = 0; i < file->SavedImages[0].ExtensionBlockCount; ++i) {
    const ExtensionBlock& block = file->SavedImages[0].ExtensionBlocks[i];
    if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
        std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0")
      loops = true;
  }
  EXPECT_TRUE(loops);
  DGifCloseFile(file, &code);
}

TEST(GifAnimation, RefusesAFolderItCannotWriteInto) {
  preview::GifAnimation gif;
  std::string error;
  EXPECT_FALSE(gif.Open("/nonexistent-folder/a.gif", 4, 4, 4, &error));
  EXPECT_THAT(error, HasSubstr("cannot create"));
}

// Until Close, the animation is a hidden temporary file; an abandoned one
// leaves the earlier GIF as it was and nothing else.
TEST(GifAnimation, AnAbandonedAnimationLeavesTheEarlierFileAlone) {
  ScratchFolder scratch;
  const std::string path = scratch.File("run.gif");
  WriteText(path, "earlier");
  {
    preview::GifAnimation gif;
    std::string error;
    ASSERT_TRUE(gif.Open(path, 4, 2, 4, &error)) << error;
    ASSERT_TRUE(gif.AddFrame(vengine::SolidImage(4, 2, vengine::Rgb{1, 2, 3}), &error)) << error;
    EXPECT_EQ(ReadBytes(path), "earlier");
  }
  EXPECT_EQ(ReadBytes(path), "earlier");
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace preview_test
