/*
 * Encodes RGB pictures into a video file with FFmpeg's libraries. Open sets up the container, the
 * encoder and a temporary file beside them; ConvertVideoFrame turns a picture into the encoder's
 * pixel format, and AddFrame encodes such frames in the order it is called. Complete flushes the
 * encoder and finishes the temporary file, and Place then moves it to its final name; Close does
 * both. What is open lives in one State object, so dropping that object at any point releases the
 * libraries' memory and removes a temporary file not yet placed.
 */
#include "tools/preview/output/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tools/files/hidden_temp_file.h"

namespace preview {

namespace {

constexpr std::array<const char*, 4> kVideoExtensions = {"mp4", "mkv", "mov", "webm"};

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The encoder for the container's codec: libx264 for H.264 and libvpx for
// VP9, which Debian's libavcodec carries, or whatever else it has.
const AVCodec* FindEncoder(AVCodecID codec) {
  const char* preferred = codec == AV_CODEC_ID_H264 ? "libx264" : codec == AV_CODEC_ID_VP9 ? "libvpx-vp9" : nullptr;
  // A libavcodec built without the preferred encoder falls through to its default one for the
  // codec, which TuneEncoder then treats by its own name.
  if (preferred != nullptr)
    if (const AVCodec* found = avcodec_find_encoder_by_name(preferred)) return found;
  return avcodec_find_encoder(codec);
}

// Settings that keep a preview sharp (the snow is fine detail over smooth
// skies) at a size worth sharing, at a speed near the run's own.
void TuneEncoder(AVCodecContext* context) {
  const std::string name = context->codec->name;
  if (name == "libx264") {
    av_opt_set(context->priv_data, "preset", "fast", 0);
    av_opt_set(context->priv_data, "crf", "20", 0);
  } else if (name == "libvpx-vp9") {
    av_opt_set(context->priv_data, "deadline", "realtime", 0);
    av_opt_set(context->priv_data, "cpu-used", "8", 0);
    av_opt_set(context->priv_data, "row-mt", "1", 0);
    av_opt_set(context->priv_data, "crf", "30", 0);
    // libvpx takes crf as a pure quality target when the bit rate is zero; with a rate set, crf
    // would only limit the quality within that rate.
    context->bit_rate = 0;
  } else {
    // Encoders with unknown options get a plain bit rate of 8 bits per pixel each second: 1280 x
    // 720 gives 7,372,800 bits per second. The 64-bit factor comes first so that the product is
    // not worked out in int.
    context->bit_rate = int64_t{8} * context->width * context->height;
  }
}

// Each thread keeps its own conversion context (swscale's contexts are not
// shared between threads), freed when the thread ends.
struct ThreadScaler {
  SwsContext* context = nullptr;
  ~ThreadScaler() { sws_freeContext(context); }
};

}  // namespace

std::string VideoExtensions() {
  std::string names;
  for (const char* extension : kVideoExtensions) names += (names.empty() ? "" : ", ") + std::string(extension);
  return names;
}

bool IsVideoFileName(const std::string& path) {
  // The extension keeps its leading dot and its case, so "run.mp4" matches and "run.MP4" does not.
  const std::string extension = std::filesystem::path(path).extension().string();
  for (const char* name : kVideoExtensions)
    if (extension == std::string(".") + name) return true;
  return false;
}

void VideoFrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }

// Uses no encoder state, so several threads may convert pictures at once while the frames are
// still added in order. The size check comes first because sws_scale reads the picture by the
// given sizes and would run past a shorter buffer. On failure the result is null and error says
// why.
VideoFrame ConvertVideoFrame(const vengine::RgbImage& picture, const VideoPictureFormat& format, std::string* error) {
  if (picture.width != format.width || picture.height != format.height ||
      picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
    *error = "a video frame must be " + std::to_string(format.width) + " x " + std::to_string(format.height);
    return nullptr;
  }
  VideoFrame frame(av_frame_alloc());
  if (frame == nullptr) {
    *error = "out of memory for a video frame";
    return nullptr;
  }
  frame->format = format.pixelFormat;
  frame->width = format.width;
  frame->height = format.height;
  int code = av_frame_get_buffer(frame.get(), 0);
  if (code < 0) {
    *error = "out of memory for a video frame: " + AvError(code);
    return nullptr;
  }
  thread_local ThreadScaler scaler;
  // Returns the thread's context again while the sizes and formats stay the same, and otherwise
  // frees it and makes a new one; the result must therefore replace the old pointer.
  scaler.context = sws_getCachedContext(scaler.context, format.width, format.height, AV_PIX_FMT_RGB24, format.width,
                                        format.height, static_cast<AVPixelFormat>(format.pixelFormat),
                                        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                        nullptr);
  if (scaler.context == nullptr) {
    *error = "swscale cannot convert RGB frames for the video";
    return nullptr;
  }
  const uint8_t* source[1] = {picture.rgb.data()};
  const int sourceStride[1] = {picture.width * 3};
  // The rows of the frame may be padded for alignment, so its own linesize is used rather than a
  // stride worked out from the width.
  sws_scale(scaler.context, source, sourceStride, 0, picture.height, frame->data, frame->linesize);
  return frame;
}

struct VideoEncoder::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVPacket* packet = nullptr;
  std::string path;
  std::string tempPath;
  int64_t nextPts = 0;
  bool headerWritten = false;

  ~State() {
    // avformat_free_context does not close the output, so it has to be closed while format still
    // points to it. The temporary file is removed last, after nothing holds it open.
    if (format != nullptr && format->pb != nullptr) avio_closep(&format->pb);
    avformat_free_context(format);
    avcodec_free_context(&codec);
    av_packet_free(&packet);
    if (!tempPath.empty()) std::remove(tempPath.c_str());
  }
};

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() { Abandon(); }

void VideoEncoder::Abandon() { state_.reset(); }

std::string VideoEncoder::CodecName() const {
  return state_ != nullptr && state_->codec != nullptr ? state_->codec->codec->name : "";
}

bool VideoEncoder::Open(const std::string& path, int width, int height, int frameIntervalMs, int threads,
                        std::string* error) {
  Abandon();
  // The libraries' own notes (the encoder's version, its settings) would
  // mix with the run's report; their errors come back as codes.
  av_log_set_level(AV_LOG_QUIET);
  // Dropping the state undoes whatever Open had set up by then, including the temporary file, so a
  // failed Open leaves the encoder closed.
  auto fail = [&](const std::string& why) {
    *error = "cannot write the video " + path + ": " + why;
    state_.reset();
    return false;
  };
  // 4:2:0 pictures halve the colour planes, which need whole pixels.
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0)
    return fail("the screen is " + std::to_string(width) + " x " + std::to_string(height) +
                "; a video needs an even width and height");
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  int code = avformat_alloc_output_context2(&s.format, nullptr, nullptr, path.c_str());
  if (code < 0 || s.format == nullptr) return fail("no video format for its extension (" + VideoExtensions() + ")");
  const AVCodecID codecId = av_guess_codec(s.format->oformat, nullptr, path.c_str(), nullptr, AVMEDIA_TYPE_VIDEO);
  const AVCodec* encoder = FindEncoder(codecId);
  if (encoder == nullptr) return fail(std::string("libavcodec has no encoder for ") + avcodec_get_name(codecId));
  s.codec = avcodec_alloc_context3(encoder);
  s.packet = av_packet_alloc();
  s.stream = avformat_new_stream(s.format, nullptr);
  if (s.codec == nullptr || s.packet == nullptr || s.stream == nullptr) return fail("out of memory");
  s.codec->width = width;
  s.codec->height = height;
  // One tick is one frame interval, so a frame's timestamp is simply its number: at 40 ms the rate
  // is 25 frames a second, and frame 25 stands at one second.
  s.codec->time_base = AVRational{frameIntervalMs, 1000};
  s.codec->framerate = AVRational{1000, frameIntervalMs};
  s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  s.codec->thread_count = threads;
  // Containers with this flag keep the codec's setup data in their own header instead of in the
  // stream. The encoder must know before it is opened, as that is when it produces the data.
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  TuneEncoder(s.codec);
  if ((code = avcodec_open2(s.codec, encoder, nullptr)) < 0) return fail(std::string(encoder->name) + ": " + AvError(code));
  // Must follow avcodec_open2, so that the setup data the encoder has produced is copied to the
  // stream before the header is written.
  if ((code = avcodec_parameters_from_context(s.stream->codecpar, s.codec)) < 0) return fail(AvError(code));
  s.stream->time_base = s.codec->time_base;
  s.stream->avg_frame_rate = s.codec->framerate;

  std::string why;
  const int fd = tool_files::CreateHiddenTempFile(path, &s.tempPath, &why);
  if (fd < 0) return fail(why);
  ::close(fd);  // libavformat opens it again by name
  if ((code = avio_open(&s.format->pb, s.tempPath.c_str(), AVIO_FLAG_WRITE)) < 0) return fail(AvError(code));
  // The muxer is told the container by the final name, not the temporary one.
  if ((code = avformat_write_header(s.format, nullptr)) < 0) return fail(AvError(code));
  s.headerWritten = true;
  format_ = VideoPictureFormat{width, height, s.codec->pix_fmt};
  return true;
}

// Writes out the packets the encoder has ready. EAGAIN means it wants another frame before it can
// give more, which is the normal end after AddFrame; when flushing, the normal end is EOF, once
// the frames it held back have come out.
bool VideoEncoder::Drain(bool flushing, std::string* error) {
  State& s = *state_;
  for (;;) {
    int code = avcodec_receive_packet(s.codec, s.packet);
    if (code == AVERROR(EAGAIN) || (flushing && code == AVERROR_EOF)) return true;
    if (code < 0) {
      *error = "cannot encode the video " + s.path + ": " + AvError(code);
      return false;
    }
    // avformat_write_header may replace the stream's time base with one that suits the container.
    // If it chose 1/12800, frame 3 at 40 ms would go from 3 to 1536.
    av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
    s.packet->stream_index = s.stream->index;
    // The muxer takes over the packet's data and leaves the packet blank, so the same one can be
    // used in the next round.
    code = av_interleaved_write_frame(s.format, s.packet);
    if (code < 0) {
      *error = "cannot write the video " + s.path + ": " + AvError(code);
      return false;
    }
  }
}

bool VideoEncoder::AddFrame(VideoFrame frame, std::string* error) {
  if (state_ == nullptr) {
    *error = "the video is not open";
    return false;
  }
  // Timestamps come from the order of the calls, so frames converted on several threads must be
  // put back in order before they are added.
  frame->pts = state_->nextPts++;
  const int code = avcodec_send_frame(state_->codec, frame.get());
  if (code < 0) {
    *error = "cannot encode the video " + state_->path + ": " + AvError(code);
    return false;
  }
  return Drain(false, error);
}

bool VideoEncoder::Complete(std::string* error) {
  if (state_ == nullptr) return false;
  State& s = *state_;
  // A null frame tells the encoder that no more will come; after this it accepts no further
  // frames.
  int code = avcodec_send_frame(s.codec, nullptr);
  bool ok = code >= 0 && Drain(true, error);
  if (code < 0) *error = "cannot finish the video " + s.path + ": " + AvError(code);
  if (ok && (code = av_write_trailer(s.format)) < 0) {
    *error = "cannot finish the video " + s.path + ": " + AvError(code);
    ok = false;
  }
  // Closing flushes what is still buffered, so a full disk may show up only here. It also sets pb
  // to null, which Place takes as the sign that the file is complete.
  if (ok && (code = avio_closep(&s.format->pb)) < 0) {
    *error = "cannot finish the video " + s.path + ": " + AvError(code);
    ok = false;
  }
  if (!ok) state_.reset();
  return ok;
}

bool VideoEncoder::Place(std::string* error) {
  if (state_ == nullptr || state_->format->pb != nullptr) {
    *error = "the video is not complete";
    return false;
  }
  State& s = *state_;
  std::string reason;
  const bool placed = tool_files::PlaceTempFile(s.tempPath, s.path, &reason);
  if (!placed) *error = "cannot write the video " + s.path + ": " + reason;
  // Cleared before the state goes, as its destructor would otherwise try to remove a file by that
  // name.
  s.tempPath.clear();
  state_.reset();
  return placed;
}

bool VideoEncoder::Close(std::string* error) {
  if (state_ == nullptr) return true;
  // Place runs only if Complete succeeded; after a failure the state is already gone, and the
  // error from Complete is the one kept.
  return Complete(error) && Place(error);
}

}  // namespace preview
