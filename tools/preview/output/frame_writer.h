// Writing a headless run's frames: PNG files, the frames of run.gif and of
// a video, encoded on worker threads so that writing does not hold up the
// run.
//
// Each frame is handed over whole (its pixels are copied out of the
// engine first). The workers write the PNG files in any order and reduce
// each GIF frame to its palette (chosen in frame order, the rest in any);
// a GIF frame stores what changed since the
// frame before, so it is compressed once that frame's colours are known,
// and the GIF frames are appended in frame order. Only a bounded number of
// frames waits at a time. Video frames are converted to the encoder's
// format on the workers and handed to the encoder in frame order.
#ifndef SNOW_PREVIEW_OUTPUT_FRAME_WRITER_H
#define SNOW_PREVIEW_OUTPUT_FRAME_WRITER_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/surface_drawing.h"
#include "snow/filter_timing.h"
#include "tools/preview/output/gif_animation.h"
#include "tools/preview/output/picture_scaling.h"
#include "tools/preview/output/video_encoder.h"

namespace preview {

struct FrameWriterSetup {
  std::string folder;
  bool writePngFrames = true;
  bool writeGif = true;
  std::string gifPath;    // empty: run.gif in folder
  std::string videoPath;  // empty: no video
  // The size of the pictures handed in, and the size they are written at:
  // smaller pictures are made by area averaging (picture_scaling.h) on the
  // workers; 0 keeps width and height.
  int width = 0;
  int height = 0;
  int scaledWidth = 0;
  int scaledHeight = 0;
  int64_t frameCount = 1;    // sets how wide the frame numbers are
  int gifDelayCentiseconds = 4;
  // Instead of gifDelayCentiseconds each, each GIF frame shows until the
  // time its next frame is due at frameIntervalMs, to the nearest 1/100 s
  // (RealTimeGifDelay), so that the animation keeps to real time.
  bool gifDelaysInRealTime = false;
  int frameIntervalMs = kFrameIntervalMs;  // of the video, and of real-time GIF delays
  int threads = 1;
  // The frames stay under their hidden temporary names until Finish, which
  // renames them into place with run.gif and the video: a run that
  // replaces an earlier one (--overwrite) leaves the earlier frames whole
  // until it is complete. Otherwise each frame is renamed into place as
  // soon as it is whole, and a stopped run keeps the frames it wrote.
  bool holdFramesUntilFinish = false;
};

// The PNG frames that a writer has put under their final names.
struct FramesOnDisk {
  int64_t count = 0;
  // Every frame from the first up to count is there (workers may finish
  // out of order, and a failed frame leaves a gap).
  bool fromTheFirst = true;
};

class FrameWriter {
 public:
  FrameWriter() = default;
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Opens the GIF (under a temporary name) and starts the workers.
  bool Open(const FrameWriterSetup& setup, std::string* error);
  // Queues frame index (0-based, in order); waits while the queue is full.
  // False once any write has failed (the first failure goes to error).
  bool Add(int64_t index, vengine::RgbImage picture, std::string* error);
  // Waits for every queued frame, completes run.gif and the video, and only
  // then renames them (and any frames held back) into place.
  bool Finish(std::string* error);
  // Finish in two steps, so that a run with two writers renames their
  // files only once all are whole: Complete waits for the frames and
  // completes the GIF and the video under their temporary names, Place
  // renames them and the frames held back into place. Each abandons the
  // writer when it fails.
  bool Complete(std::string* error);
  bool Place(std::string* error);
  // Stops the workers and leaves no partial GIF, video or frame, nor any
  // frame held back; the frames already in place stay.
  void Abandon();
  FramesOnDisk PngFramesOnDisk() const;

 private:
  struct Job {
    int64_t index = 0;
    vengine::RgbImage picture;
  };
  void Work();
  bool WriteGifFrame(int64_t index, const vengine::RgbImage& picture, std::string* error);
  bool WriteVideoFrame(int64_t index, const vengine::RgbImage& picture, std::string* error);
  bool WritePngFrame(int64_t index, const vengine::RgbImage& picture, std::string* error);
  bool PlaceHeldFrames(std::string* error);
  void DropHeldFrames();
  void Fail(const std::string& error);
  void StopWorkers();

  FrameWriterSetup setup_;
  std::unique_ptr<PictureScaler> scaler_;  // null: pictures written as given
  GifAnimation gif_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  size_t busy_ = 0;
  bool closing_ = false;
  std::string failure_;
  // Each frame's palette, until the frame after it has taken it (null after
  // a frame that failed).
  std::map<int64_t, std::shared_ptr<const GifPalette>> gifPalettes_;
  std::condition_variable gifPaletteAdded_;
  // Each frame's colours, until the frame after it has been compared with
  // it (null for a frame that failed).
  std::map<int64_t, std::shared_ptr<const QuantisedGifFrame>> gifQuantised_;
  std::condition_variable gifQuantisedAdded_;
  // GIF frames encoded out of order, until their turn comes.
  std::map<int64_t, EncodedGifFrame> gifWaiting_;
  int64_t gifNext_ = 0;
  std::mutex gifMutex_;
  VideoEncoder video_;
  // Video frames converted out of order, until their turn comes.
  std::map<int64_t, VideoFrame> videoWaiting_;
  int64_t videoNext_ = 0;
  std::mutex videoMutex_;
  // Frames written and held back (holdFramesUntilFinish), by index: their
  // temporary names; and the frames under their final names.
  std::map<int64_t, std::string> heldFrames_;
  int64_t framesPlaced_ = 0;
  int64_t framesPlacedEnd_ = 0;  // one past the highest index placed
  mutable std::mutex framesMutex_;
};

// "frame-0001.png" for index 0 of a run of up to 9999 frames; the number
// has as many digits as the run's frame count, and at least four, so that
// the names sort in frame order.
std::string FrameFileName(int64_t index, int64_t frameCount);

// How many threads encode frames: a few, leaving the processors to others.
int FrameWriterThreads();

}  // namespace preview

#endif
