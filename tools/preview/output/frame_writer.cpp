#include "tools/preview/output/frame_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tools/files/hidden_temp_file.h"
#include "tools/preview/output/frame_image.h"

namespace preview {

namespace fs = std::filesystem;

std::string FrameFileName(int64_t index, int64_t frameCount) {
  int digits = 4;
  for (int64_t limit = 10'000; frameCount >= limit && digits < 19; limit *= 10) ++digits;
  char name[48];
  std::snprintf(name, sizeof name, "frame-%0*lld.png", digits, static_cast<long long>(index + 1));
  return name;
}

int FrameWriterThreads() {
  const unsigned processors = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(processors / 2, 1u, 4u));
}

FrameWriter::~FrameWriter() { Abandon(); }

bool FrameWriter::Open(const FrameWriterSetup& setup, std::string* error) {
  setup_ = setup;
  if (setup_.scaledWidth == 0) setup_.scaledWidth = setup_.width;
  if (setup_.scaledHeight == 0) setup_.scaledHeight = setup_.height;
  scaler_.reset();
  if (setup_.scaledWidth != setup_.width || setup_.scaledHeight != setup_.height)
    scaler_ = std::make_unique<PictureScaler>(setup_.width, setup_.height, setup_.scaledWidth, setup_.scaledHeight);
  const std::string gifPath =
      setup_.gifPath.empty() ? (fs::path(setup_.folder) / "run.gif").string() : setup_.gifPath;
  if (setup_.writeGif &&
      !gif_.Open(gifPath, setup_.scaledWidth, setup_.scaledHeight, setup_.gifDelayCentiseconds, error))
    return false;
  if (!setup_.videoPath.empty() &&
      !video_.Open(setup_.videoPath, setup_.scaledWidth, setup_.scaledHeight, setup_.frameIntervalMs,
                   std::max(1, setup_.threads), error)) {
    gif_.Abandon();
    return false;
  }
  for (int i = 0; i < std::max(1, setup_.threads); ++i) workers_.emplace_back([this] { Work(); });
  return true;
}

bool FrameWriter::Add(int64_t index, vengine::RgbImage picture, std::string* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Two frames a worker keep every worker busy without piling up pictures.
  const size_t limit = 2 * workers_.size();
  changed_.wait(lock, [&] { return queue_.size() < limit || !failure_.empty(); });
  if (!failure_.empty()) {
    *error = failure_;
    return false;
  }
  queue_.push_back(Job{index, std::move(picture)});
  changed_.notify_all();
  return true;
}

bool FrameWriter::Finish(std::string* error) { return Complete(error) && Place(error); }

bool FrameWriter::Complete(std::string* error) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return (queue_.empty() && busy_ == 0) || !failure_.empty(); });
  }
  StopWorkers();
  if (!failure_.empty()) {
    *error = failure_;
    Abandon();
    return false;
  }
  // Every output whole under its temporary name before any is renamed, so
  // that a failure here leaves the earlier files as they were.
  if ((setup_.writeGif && !gif_.Complete(error)) || (!setup_.videoPath.empty() && !video_.Complete(error))) {
    Abandon();
    return false;
  }
  return true;
}

bool FrameWriter::Place(std::string* error) {
  if (setup_.writeGif && !gif_.Place(error)) {
    Abandon();
    return false;
  }
  if (!PlaceHeldFrames(error)) {
    Abandon();
    return false;
  }
  if (!setup_.videoPath.empty() && !video_.Place(error)) {
    Abandon();
    return false;
  }
  return true;
}

void FrameWriter::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
  }
  StopWorkers();
  gif_.Abandon();
  video_.Abandon();
  DropHeldFrames();
}

FramesOnDisk FrameWriter::PngFramesOnDisk() const {
  std::lock_guard<std::mutex> lock(framesMutex_);
  return FramesOnDisk{framesPlaced_, framesPlaced_ == framesPlacedEnd_};
}

bool FrameWriter::WritePngFrame(int64_t index, const vengine::RgbImage& picture, std::string* error) {
  const std::string path = (fs::path(setup_.folder) / FrameFileName(index, setup_.frameCount)).string();
  std::string tempPath, why;
  if (!WriteRgbPngBeside(path, picture, &tempPath, error)) return false;
  std::lock_guard<std::mutex> lock(framesMutex_);
  if (setup_.holdFramesUntilFinish) {
    heldFrames_.emplace(index, tempPath);
    return true;
  }
  if (!tool_files::PlaceTempFile(tempPath, path, &why)) {
    *error = "cannot write " + path + ": " + why;
    return false;
  }
  ++framesPlaced_;
  framesPlacedEnd_ = std::max(framesPlacedEnd_, index + 1);
  return true;
}

bool FrameWriter::PlaceHeldFrames(std::string* error) {
  std::lock_guard<std::mutex> lock(framesMutex_);
  while (!heldFrames_.empty()) {
    const auto first = heldFrames_.begin();
    const std::string path = (fs::path(setup_.folder) / FrameFileName(first->first, setup_.frameCount)).string();
    std::string why;
    const bool placed = tool_files::PlaceTempFile(first->second, path, &why);
    const int64_t index = first->first;
    heldFrames_.erase(first);
    if (!placed) {
      *error = "cannot write " + path + ": " + why;
      return false;
    }
    ++framesPlaced_;
    framesPlacedEnd_ = std::max(framesPlacedEnd_, index + 1);
  }
  return true;
}

void FrameWriter::DropHeldFrames() {
  std::lock_guard<std::mutex> lock(framesMutex_);
  for (const auto& held : heldFrames_) std::remove(held.second.c_str());
  heldFrames_.clear();
}

void FrameWriter::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void FrameWriter::Fail(const std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_.empty()) failure_ = error;
  changed_.notify_all();
}

bool FrameWriter::WriteGifFrame(int64_t index, const vengine::RgbImage& picture, std::string* error) {
  // The palette goes in frame order: this frame keeps the one before's
  // while it fits. Seeing whether it fits is quick, so the frames after
  // wait only briefly for it; the dithering then runs on every worker.
  std::shared_ptr<const GifPalette> palette;
  {
    std::unique_lock<std::mutex> lock(gifMutex_);
    if (index > 0) {
      gifPaletteAdded_.wait(lock, [&] { return gifPalettes_.count(index - 1) != 0; });
      palette = gifPalettes_[index - 1];
      gifPalettes_.erase(index - 1);
    }
  }
  const bool failedBefore = index > 0 && palette == nullptr;
  if (!failedBefore) palette = GifPalette::KeepOrChoose(picture, std::move(palette));
  {
    std::lock_guard<std::mutex> lock(gifMutex_);
    gifPalettes_.emplace(index, failedBefore ? nullptr : palette);
    gifPaletteAdded_.notify_all();
  }
  auto quantised = std::make_shared<QuantisedGifFrame>();
  const bool reduced = !failedBefore && QuantiseGifFrame(picture, *palette, quantised.get(), error);
  std::shared_ptr<const QuantisedGifFrame> previous;
  {
    std::unique_lock<std::mutex> lock(gifMutex_);
    gifQuantised_.emplace(index, reduced ? quantised : nullptr);
    gifQuantisedAdded_.notify_all();
    if (!reduced) return false;
    // Frames are taken from the queue in order, so the worker that has the
    // frame before is already at it and never waits for this one.
    if (index > 0) {
      gifQuantisedAdded_.wait(lock, [&] { return gifQuantised_.count(index - 1) != 0; });
      previous = gifQuantised_[index - 1];
      gifQuantised_.erase(index - 1);
      if (previous == nullptr) return false;  // that frame's failure is the run's
    }
  }
  EncodedGifFrame frame;
  const int delay = setup_.gifDelaysInRealTime ? RealTimeGifDelay(index, setup_.frameIntervalMs)
                                               : setup_.gifDelayCentiseconds;
  if (!EncodeGifFrame(*quantised, previous.get(), delay, &frame, error)) return false;
  // Whoever holds the next frame in order appends it, and any that were
  // waiting for it.
  std::lock_guard<std::mutex> lock(gifMutex_);
  gifWaiting_.emplace(index, std::move(frame));
  for (auto next = gifWaiting_.find(gifNext_); next != gifWaiting_.end(); next = gifWaiting_.find(gifNext_)) {
    const bool added = gif_.AddFrame(next->second, error);
    gifWaiting_.erase(next);
    ++gifNext_;
    if (!added) return false;
  }
  return true;
}

bool FrameWriter::WriteVideoFrame(int64_t index, const vengine::RgbImage& picture, std::string* error) {
  VideoFrame frame = ConvertVideoFrame(picture, video_.PictureFormat(), error);
  if (frame == nullptr) return false;
  // As with the GIF: whoever holds the next frame in order hands it to the
  // encoder, and any that were waiting for it.
  std::lock_guard<std::mutex> lock(videoMutex_);
  videoWaiting_.emplace(index, std::move(frame));
  for (auto next = videoWaiting_.find(videoNext_); next != videoWaiting_.end(); next = videoWaiting_.find(videoNext_)) {
    const bool added = video_.AddFrame(std::move(next->second), error);
    videoWaiting_.erase(next);
    ++videoNext_;
    if (!added) return false;
  }
  return true;
}

void FrameWriter::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
      if (queue_.empty() || !failure_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      changed_.notify_all();
    }
    if (scaler_ != nullptr) job.picture = scaler_->Scale(job.picture);
    std::string error;
    // The GIF step comes first, whatever happens after it: the frame after
    // this one waits for this one's colours, so every frame taken must
    // reach it.
    bool ok = !setup_.writeGif || WriteGifFrame(job.index, job.picture, &error);
    if (ok && setup_.writePngFrames) ok = WritePngFrame(job.index, job.picture, &error);
    if (ok && !setup_.videoPath.empty()) ok = WriteVideoFrame(job.index, job.picture, &error);
    if (!ok) Fail(error);
    std::lock_guard<std::mutex> lock(mutex_);
    --busy_;
    changed_.notify_all();
  }
}

}  // namespace preview
