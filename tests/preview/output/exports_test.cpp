// Exports as an author makes them: --gif FILE, --video FILE.gif, and
// --export-scale / --export-fps on the GIF and the video, decoded back to
// their frame counts, sizes, delays and pictures; and a range of frames
// exported as the window will export its loop range.
#include <gif_lib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "preview/output/played_gif.h"
#include "preview/preview_test_support.h"
#include "tools/preview/output/export_settings.h"
#include "tools/preview/output/frame_writer.h"
#include "tools/preview/output/headless_run.h"
#include "tools/preview/output/picture_scaling.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;

// How long the animation lasts, in 1/100 s.
int TotalDelay(const PlayedGif& played) {
  int total = 0;
  for (const StoredGifFrame& frame : played.stored) total += frame.delay;
  return total;
}

// The mean difference per channel of two pictures of one size.
double MeanDifference(const vengine::RgbImage& a, const vengine::RgbImage& b) {
  EXPECT_EQ(a.rgb.size(), b.rgb.size());
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return sum / static_cast<double>(a.rgb.size());
}

struct VideoTiming {
  int width = 0;
  int height = 0;
  std::vector<int64_t> framesMs;  // each packet's time, in order
};

// The size of a video and the time of each of its frames.
VideoTiming ReadVideoTiming(const std::string& path) {
  VideoTiming timing;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "FFmpeg cannot open " << path;
    return timing;
  }
  EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  EXPECT_GE(stream, 0);
  timing.width = format->streams[stream]->codecpar->width;
  timing.height = format->streams[stream]->codecpar->height;
  const AVRational base = format->streams[stream]->time_base;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream)
      timing.framesMs.push_back(av_rescale_q(packet->pts, base, AVRational{1, 1000}));
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  std::sort(timing.framesMs.begin(), timing.framesMs.end());
  return timing;
}

// Snow of three sizes over a landscape, 320 x 240, 30 frames.
const char kSnowScene[] =
    "screen 320 240\nseed 3\nbackground \"landscape.png\"\nLoadFlakeImage \"flake8\" 0\n"
    "LoadFlakeImage \"crystal16\" 1\nSetLayerClip 0 0 0 320 240\nAddFlakeGroup 0 0 60 200\n"
    "SetLayerClip 1 0 0 320 240\nAddFlakeGroup 1 1 15 256\nShowLayers 0 1 1 1\nStartSnow\nwait 30 frames\n";

std::string WriteSnowScene(const ScratchFolder& scratch) {
  const std::string scene = scratch.File("t.scene");
  WriteText(scene, "archive \"" + kImagesFolder + "\"\n" + kSnowScene);
  return scene;
}

TEST(ExportRate, KeepsEveryKthFrameAtTheNearestRate) {
  struct Case {
    int asked, step;
    const char* rate;
  };
  // 23.8, 11.9, 7.94, 5.95, 4.76, ... a second; between two, the nearer.
  const Case cases[] = {{24, 1, "23.8"}, {18, 1, "23.8"}, {17, 2, "11.9"}, {12, 2, "11.9"}, {10, 2, "11.9"},
                        {9, 3, "7.94"},  {8, 3, "7.94"},  {6, 4, "5.95"},  {5, 5, "4.76"},  {1, 24, "0.992"}};
  for (const Case& c : cases) {
    EXPECT_EQ(preview::FrameStepForRate(c.asked), c.step) << c.asked;
    EXPECT_EQ(preview::ExportRateText(c.step), c.rate) << c.asked;
  }
  EXPECT_EQ(preview::ExportedFrames(30, 2), 15);
  EXPECT_EQ(preview::ExportedFrames(30, 4), 8);  // frames 1, 5, ..., 29
}

// A GIF's delays add up to real time, to the nearest 1/100 s at every frame.
TEST(ExportRate, GifDelaysKeepToRealTime) {
  for (int interval : {42, 84, 126, 1008}) {
    int64_t shown = 0;
    for (int64_t frame = 0; frame < 500; ++frame) {
      shown += preview::RealTimeGifDelay(frame, interval);
      EXPECT_NEAR(shown * 10, (frame + 1) * interval, 5) << interval << " ms, frame " << frame;
    }
  }
}

TEST(Exports, AScaledGifAtTwelveFramesASecondHoldsEveryOtherFrameAveragedDown) {
  ScratchFolder scratch;
  const std::string scene = WriteSnowScene(scratch);
  const std::string gif = scratch.File("shared/snow.gif");
  std::filesystem::create_directory(scratch.File("shared"));
  const ProgramRun run = RunProgram(Quote(scene) + " --out " + Quote(scratch.File("out")) + " --gif " + Quote(gif) +
                                        " --export-scale 0.5 --export-fps 12",
                                    scratch);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("30 frames (30 of the filter) in " + scratch.File("out") + " and " + gif +
                                    " (15 frames of 160 x 120, every 2nd frame: 11.9 a second)"));
  const PlayedGif played = PlayGif(gif);
  EXPECT_EQ(played.width, 160);
  EXPECT_EQ(played.height, 120);
  ASSERT_EQ(played.frames.size(), 15u);
  // 84 ms a frame: 8 and 9 hundredths, 1.26 s in all.
  for (const StoredGifFrame& frame : played.stored) EXPECT_TRUE(frame.delay == 8 || frame.delay == 9) << frame.delay;
  EXPECT_EQ(TotalDelay(played), 126);
  // Frame j is frame 2j + 1 of the run, the record's PNG averaged down;
  // the snow moves, so the frame after it is further off.
  const preview::PictureScaler half(320, 240, 160, 120);
  auto scaledPng = [&](int64_t index) {
    return half.Scale(ReadRgb(scratch.File("out/" + preview::FrameFileName(index, 30))));
  };
  for (size_t j = 0; j < played.frames.size(); ++j) {
    const double own = MeanDifference(played.frames[j], scaledPng(2 * int64_t(j)));
    EXPECT_LT(own, 2.5) << "frame " << j;
    if (j + 1 < played.frames.size()) {
      EXPECT_LT(own, MeanDifference(played.frames[j], scaledPng(2 * int64_t(j) + 3))) << "frame " << j;
    }
  }
  // The record stays whole: every frame, at the screen's size.
  EXPECT_EQ(PlayGif(scratch.File("out/run.gif")).frames.size(), 30u);
  EXPECT_EQ(ReadRgb(scratch.File("out/frame-0030.png")).width, 320);
}

TEST(Exports, AVideoNamedGifIsTheGifAndAScaledVideoKeepsItsTimestamps) {
  ScratchFolder scratch;
  const std::string scene = WriteSnowScene(scratch);
  ProgramRun run = RunProgram(Quote(scene) + " --video " + Quote(scratch.File("v.gif")), scratch);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const PlayedGif played = PlayGif(scratch.File("v.gif"));
  EXPECT_EQ(played.frames.size(), 30u);
  EXPECT_EQ(played.width, 320);
  // Every frame of 42 ms: 4 and 5 hundredths, 1.26 s in all.
  EXPECT_EQ(TotalDelay(played), 126);

  // One third of 320 x 240 is 106.7 x 80: a video's sides are made even.
  run = RunProgram(Quote(scene) + " --video " + Quote(scratch.File("v.mp4")) + " --export-scale 0.333 --export-fps 8",
                   scratch);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("(10 frames of 106 x 80, every 3rd frame: 7.94 a second)"));
  const VideoTiming timing = ReadVideoTiming(scratch.File("v.mp4"));
  EXPECT_EQ(timing.width, 106);
  EXPECT_EQ(timing.height, 80);
  ASSERT_EQ(timing.framesMs.size(), 10u);
  for (size_t k = 0; k < timing.framesMs.size(); ++k)
    EXPECT_EQ(timing.framesMs[k] - timing.framesMs[0], int64_t(k) * 126) << "frame " << k;
}

TEST(Exports, AnEarlierGifIsReplacedOnlyWithOverwrite) {
  ScratchFolder scratch;
  const std::string scene = WriteSnowScene(scratch);
  const std::string gif = scratch.File("snow.gif");
  WriteText(gif, "earlier");
  const std::string arguments = Quote(scene) + " --frames 4 --gif " + Quote(gif);
  ProgramRun run = RunProgram(arguments, scratch);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.output, HasSubstr("--gif " + gif + " exists; add --overwrite to replace it"));
  EXPECT_EQ(ReadBytes(gif), "earlier");
  run = RunProgram(arguments + " --overwrite --export-scale 0.5", scratch);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(PlayGif(gif).frames.size(), 4u);
  // Nothing else is left beside it: no temporary file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"program.log", "snow.gif", "t.scene"}));

  // The record's own run.gif is not an export's to take.
  run = RunProgram(Quote(scene) + " --frames 2 --out " + Quote(scratch.File("out")) + " --no-gif --gif " +
                       Quote(scratch.File("out/run.gif")),
                   scratch);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.output, HasSubstr("is the run.gif of the --out folder; choose another name"));
}

struct UsageCase {
  const char* arguments;
  const char* message;
};

TEST(Exports, BadValuesAreUsageErrors) {
  const UsageCase cases[] = {
      {"--gif a.gif --export-scale 2", "--export-scale: expected a fraction from 0.01 to 1, such as 0.5 (exports are "
                                      "made smaller, never larger), found '2'"},
      {"--gif a.gif --export-scale 0", "found '0'"},
      {"--gif a.gif --export-scale 1/2", "found '1/2'"},
      {"--gif a.gif --export-fps 25", "--export-fps: expected a whole number of frames a second from 1 to 24 (the "
                                     "filter runs about 23.8), found '25'"},
      {"--gif a.gif --export-fps 12.5", "found '12.5'"},
      {"--gif a.gif --export-fps 0", "found '0'"},
      {"--out o --export-fps 12", "--export-fps is about the files of --gif and --video, and neither is given"},
      {"--export-scale 0.5", "--export-scale is about the files of --gif and --video, and neither is given"},
      {"--gif a.png", "--gif: expected a file name ending in .gif, found 'a.png'"},
      {"--gif a.gif --video b.gif", "a GIF is named twice (--gif, or a --video ending in .gif); give one"},
      {"--gif a.gif --scale 2", "--scale is for the live window"},
  };
  ScratchFolder scratch;
  for (const UsageCase& c : cases) {
    const ProgramRun run = RunProgram(c.arguments, scratch);
    EXPECT_EQ(run.exitCode, 2) << c.arguments << "\n" << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.message)) << c.arguments;
    EXPECT_THAT(run.output, HasSubstr("(see snow-preview --help)")) << c.arguments;
  }
  EXPECT_FALSE(std::filesystem::exists("a.gif"));
}

// Frames 11 to 20 of a scene exported on their own are those frames of a
// whole run: what the window's loop range will export.
TEST(Exports, ARangeOfFramesIsThoseFramesOfTheRun) {
  ScratchFolder scratch;
  auto whole = StartPlayer(kSnowScene);
  ASSERT_NE(whole, nullptr);
  preview::HeadlessOptions options;
  options.frames = 30;
  options.outFolder = scratch.File("out");
  options.writeGif = false;
  ASSERT_TRUE(preview::RunHeadless(*whole->player, options, whole->report).ok) << whole->report.str();
  whole.reset();  // one filter in the process at a time

  auto part = StartPlayer(kSnowScene);
  ASSERT_NE(part, nullptr);
  preview::ExportSettings exports;
  exports.gifPath = scratch.File("range.gif");
  const preview::HeadlessResult result = preview::ExportFrameRange(*part->player, 10, 10, exports, false, part->report);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.framesExported, 10);
  const PlayedGif played = PlayGif(exports.gifPath);
  ASSERT_EQ(played.frames.size(), 10u);
  for (size_t j = 0; j < played.frames.size(); ++j) {
    const double own = MeanDifference(played.frames[j], ReadRgb(scratch.File("out/" + preview::FrameFileName(10 + j, 30))));
    EXPECT_LT(own, 2.5) << "frame " << j;
    EXPECT_LT(own, MeanDifference(played.frames[j], ReadRgb(scratch.File("out/" + preview::FrameFileName(j, 30)))));
  }
}

}  // namespace
}  // namespace preview_test
