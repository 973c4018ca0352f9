// --video: the run as a video, decoded back through FFmpeg's libraries to
// the run's frame count and size and a picture close to its PNG frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "preview/preview_test_support.h"
#include "tools/preview/output/frame_writer.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;

// What DecodeVideo read back: FFmpeg's short name for the codec, the size the opened decoder
// reports, and the pictures in the order the decoder hands them out.
struct DecodedVideo {
  std::string codec;
  int width = 0;
  int height = 0;
  std::vector<vengine::RgbImage> frames;
};

// Every frame of the file, as RGB.
DecodedVideo DecodeVideo(const std::string& path) {
  DecodedVideo video;
  AVFormatContext* format = nullptr;
  // Given a null context, avformat_open_input allocates one, and frees it itself on failure, so
  // this early return has nothing to release.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "FFmpeg cannot open " << path;
    return video;
  }
  EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  EXPECT_GE(stream, 0);
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
  EXPECT_GE(avcodec_open2(codec, decoder, nullptr), 0);
  video.codec = avcodec_get_name(codec->codec_id);
  video.width = codec->width;
  video.height = codec->height;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* toRgb = nullptr;
  // Takes every picture the decoder has ready. One packet may yield none or several, so this loops
  // until the decoder asks for more input or reports its end, and is called after each packet and
  // once more after the flush.
  auto receive = [&] {
    while (avcodec_receive_frame(codec, frame) == 0) {
      // The cached context is reused while size and pixel format stay the same, so one free at the
      // end is enough. Source and destination sizes are equal: only the pixel format is converted,
      // nothing is scaled.
      toRgb = sws_getCachedContext(toRgb, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr,
                                   nullptr);
      vengine::RgbImage rgb{frame->width, frame->height,
                            std::vector<uint8_t>(static_cast<size_t>(frame->width) * frame->height * 3)};
      uint8_t* planes[1] = {rgb.rgb.data()};
      // Rows are packed without padding, as RgbImage holds them: a 320-pixel row takes 960 bytes.
      const int strides[1] = {frame->width * 3};
      sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
      video.frames.push_back(std::move(rgb));
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) receive();
    // Each successful av_read_frame hands over a reference, so packets of other streams must be
    // released here too.
    av_packet_unref(packet);
  }
  // The null packet tells the decoder that the input has ended. It may still hold back pictures
  // for reordering, and without this flush the last frames could be missing from the count.
  avcodec_send_packet(codec, nullptr);
  receive();
  sws_freeContext(toRgb);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return video;
}

// Peak signal to noise ratio in dB over all channels.
double Psnr(const vengine::RgbImage& a, const vengine::RgbImage& b) {
  // Pictures of different byte counts score 0, which fails the callers' thresholds, and an empty
  // one never reaches the division below.
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 0;
  double squared = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const double d = double(a.rgb[i]) - double(b.rgb[i]);
    squared += d * d;
  }
  const double mean = squared / static_cast<double>(a.rgb.size());
  // Identical pictures would divide by zero, so they get a finite 99. For scale: if every channel
  // is off by 8, the mean is 64 and the result about 30.1 dB, just above the limit of 30 used
  // below.
  return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Returns the program's exit code and replaces output with its stdout and stderr together. The log
// stays in the scratch folder as program.log, so tests that list or count the folder's entries
// must include it.
int RunPreview(const std::string& arguments, const ScratchFolder& scratch, std::string* output) {
  const std::string log = scratch.File("program.log");
  const int status = std::system((Quote(kPreviewProgram) + " " + arguments + " >" + Quote(log) + " 2>&1").c_str());
  *output = ReadBytes(log);
  // A shell that did not exit normally gives -1, which matches none of the codes the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Snow over a landscape, with flakes of three sizes: fine detail over
// smooth skies, what a shared preview has to keep.
const char kSnowScene[] =
    "screen 320 240\nseed 3\nbackground \"landscape.png\"\nLoadFlakeImage \"flake8\" 0\n"
    "LoadFlakeImage \"crystal16\" 1\nSetLayerClip 0 0 0 320 240\nAddFlakeGroup 0 0 60 200\n"
    "SetLayerClip 1 0 0 320 240\nAddFlakeGroup 1 1 15 256\nShowLayers 0 1 1 1\nStartSnow\nwait 30 frames\n";

struct VideoCase {
  const char* file;
  const char* codec;
};

class VideoOutput : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoOutput, DecodesToEveryFrameOfTheRunCloseToItsPngFrame) {
  const VideoCase& c = GetParam();
  ScratchFolder scratch;
  WriteText(scratch.File("t.scene"), "archive \"" + kImagesFolder + "\"\n" + kSnowScene);
  const std::string video = scratch.File(c.file);
  std::string output;
  ASSERT_EQ(RunPreview(Quote(scratch.File("t.scene")) + " --out " + Quote(scratch.File("out")) + " --video " +
                           Quote(video),
                       scratch, &output),
            0)
      << output;
  EXPECT_THAT(output, HasSubstr("30 frames (30 of the filter) in " + scratch.File("out") + " and " + video));
  const DecodedVideo decoded = DecodeVideo(video);
  EXPECT_EQ(decoded.codec, c.codec);
  EXPECT_EQ(decoded.width, 320);
  EXPECT_EQ(decoded.height, 240);
  // Fatal on a mismatch, because frames 10 and 20 are indexed directly further down.
  ASSERT_EQ(decoded.frames.size(), 30u);
  for (size_t i = 0; i < decoded.frames.size(); ++i) {
    const vengine::RgbImage png = ReadRgb(scratch.File("out/" + preview::FrameFileName(int64_t(i), 30)));
    EXPECT_GT(Psnr(decoded.frames[i], png), 30) << "frame " << i;
  }
  // Frames in their order: each is closer to its own PNG than to one a
  // few frames away (the snow moves).
  const vengine::RgbImage png20 = ReadRgb(scratch.File("out/" + preview::FrameFileName(20, 30)));
  // 3 dB is about a factor of two in mean squared error, so frame 10 must differ from this PNG at
  // least about twice as much as frame 20 does.
  EXPECT_GT(Psnr(decoded.frames[20], png20), Psnr(decoded.frames[10], png20) + 3);
  // Only the video is left beside the frames: no temporary file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
    names.push_back(entry.path().filename());
  std::vector<std::string> expected = {c.file, "out", "program.log", "t.scene"};
  // Directory iteration has no fixed order, so both lists are sorted before they are compared.
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoOutput,
                         ::testing::Values(VideoCase{"run.mp4", "h264"}, VideoCase{"run.webm", "vp9"},
                                           VideoCase{"run.mkv", "h264"}),
                         [](const ::testing::TestParamInfo<VideoCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the dot is dropped: run.webm gives webm.
                           return std::filesystem::path(info.param.file).extension().string().substr(1);
                         });

// Three attempts on the same path: a plain run is refused, a writer abandoned after one frame
// leaves the old bytes, and a run with --overwrite replaces them.
TEST(VideoOutputFile, AnEarlierVideoIsReplacedOnlyWithOverwriteAndAnAbandonedOneLeavesIt) {
  ScratchFolder scratch;
  WriteText(scratch.File("t.scene"), "archive \"" + kImagesFolder + "\"\n" + kSnowScene);
  const std::string video = scratch.File("run.mp4");
  WriteText(video, "earlier");
  const std::string run = Quote(scratch.File("t.scene")) + " --frames 4 --video " + Quote(video);
  std::string output;
  EXPECT_EQ(RunPreview(run, scratch, &output), 1);
  EXPECT_THAT(output, HasSubstr("--video " + video + " exists; add --overwrite to replace it"));
  EXPECT_EQ(ReadBytes(video), "earlier");

  {
    preview::FrameWriterSetup setup;
    setup.writePngFrames = false;
    setup.writeGif = false;
    setup.videoPath = video;
    setup.width = 64;
    setup.height = 48;
    preview::FrameWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(setup, &error)) << error;
    ASSERT_TRUE(writer.Add(0, vengine::SolidImage(64, 48, vengine::Rgb{9, 9, 9}), &error)) << error;
    // A frame has already been accepted here, so the check that follows shows that adding frames
    // does not touch the file under its final name.
    writer.Abandon();
  }
  EXPECT_EQ(ReadBytes(video), "earlier");

  ASSERT_EQ(RunPreview(run + " --overwrite", scratch, &output), 0) << output;
  EXPECT_EQ(DecodeVideo(video).frames.size(), 4u);
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 3u);  // the scene, the log and the video
}

}  // namespace
}  // namespace preview_test
