// A video of a headless run through FFmpeg's libraries: H.264 (libx264)
// in .mp4, .mkv or .mov, VP9 (libvpx) in .webm, the format told by the
// file's extension.
//
// Turning a frame's RGB into the encoder's picture format is the part that
// needs no order, so it runs on any thread (ConvertVideoFrame); the
// encoder then takes the pictures in frame order (VideoEncoder::AddFrame)
// and spreads its own work over the threads it is given. Like run.gif, the
// file is written under a hidden temporary name beside the target and
// renamed into place by Close, so a failed or stopped run leaves no
// partial video.
#ifndef SNOW_PREVIEW_OUTPUT_VIDEO_ENCODER_H
#define SNOW_PREVIEW_OUTPUT_VIDEO_ENCODER_H

#include <memory>
#include <string>

#include "engine/surface_drawing.h"

struct AVFrame;

namespace preview {

// "mp4, mkv, mov, webm": the extensions a video may have, for messages.
std::string VideoExtensions();
// Whether path ends in one of them.
bool IsVideoFileName(const std::string& path);

// The size and pixel format of the encoder's pictures.
struct VideoPictureFormat {
  int width = 0;
  int height = 0;
  int pixelFormat = -1;  // an AVPixelFormat
};

// One picture in the encoder's format; owns its AVFrame.
struct VideoFrameDeleter {
  void operator()(AVFrame* frame) const;
};
using VideoFrame = std::unique_ptr<AVFrame, VideoFrameDeleter>;

// The RGB frame in the encoder's format; null with the reason on failure.
VideoFrame ConvertVideoFrame(const vengine::RgbImage& picture, const VideoPictureFormat& format, std::string* error);

class VideoEncoder {
 public:
  VideoEncoder();
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // frameIntervalMs: how long each frame shows; threads: for the encoder.
  bool Open(const std::string& path, int width, int height, int frameIntervalMs, int threads, std::string* error);
  const VideoPictureFormat& PictureFormat() const { return format_; }
  // "libx264", "libvpx-vp9", ...
  std::string CodecName() const;
  // The frames in order, each shown for the interval given to Open.
  bool AddFrame(VideoFrame frame, std::string* error);
  // Drains the encoder, finishes the file and renames it into place.
  bool Close(std::string* error);
  // Close in two steps, as GifAnimation's: Complete finishes the file under
  // its temporary name, Place renames it into place.
  bool Complete(std::string* error);
  bool Place(std::string* error);
  // Drops the unfinished file; the path given to Open is left as it was.
  void Abandon();

 private:
  struct State;
  bool Drain(bool flushing, std::string* error);
  std::unique_ptr<State> state_;
  VideoPictureFormat format_;
};

}  // namespace preview

#endif
