// snow-pack in the page: the packer's own program (tools/packer) run on the
// module's file system, so that the records and PNG files the page makes,
// and every report, warning and refusal, are snow-pack's for the same
// words. The pack worker (web/page/pack_worker.js) writes the author's PNG
// files into an empty folder, runs the words there and takes back the
// files the run wrote; the page then writes them into the scene folder or
// downloads them (web/page/pack.js).
#include <emscripten/emscripten.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/png_images.h"
#include "tools/files/out_of_memory.h"
#include "tools/flakes/flake_shapes.h"
#include "tools/packer/pack_options.h"
#include "tools/packer/pack_run.h"

namespace {

std::string gPrinted[2];       // what the last run wrote on out and on err
std::string gAnswer;           // the last list or text handed to the page
std::vector<uint8_t> gEncoded;  // the last snow_web_encode_png

const char* Answer(std::string text) {
  gAnswer = std::move(text);
  return gAnswer.c_str();
}

}  // namespace

extern "C" {

// snow-pack's argv[1..] (argc words) run in folder, as the folder the
// author runs it in; its exit code (packer::ExitCode), what it printed in
// snow_web_pack_printed. Running out of memory ends the run as it ends
// snow-pack, its message on the module's stderr (the worker's printErr).
EMSCRIPTEN_KEEPALIVE int snow_web_pack_run(const char* folder, int argc, const char* const* argv) {
  std::ostringstream out, err;
  int exitCode = packer::kExitOutputError;
  if (::chdir(folder) != 0) {
    err << packer::kProgram << folder << ": the page's working folder is missing\n";
  } else {
    const std::vector<std::string> args(argv, argv + argc);
    exitCode = tool_files::RunOrReportOutOfMemory("snow-pack", packer::kExitInputError,
                                                  [&] { return packer::RunPacker(args, out, err); });
    (void)::chdir("/");
  }
  gPrinted[0] = out.str();
  gPrinted[1] = err.str();
  return exitCode;
}

// 0: what the last run printed on stdout; 1: on stderr.
EMSCRIPTEN_KEEPALIVE const char* snow_web_pack_printed(int stream) { return gPrinted[stream == 0 ? 0 : 1].c_str(); }

// What the page's controls offer, as snow-pack takes it: the shapes of
// --make and the channels of --alpha-from ("a, b, c"), the sizes of --size
// (0: the smallest, 1: the largest), and --help's text.
EMSCRIPTEN_KEEPALIVE const char* snow_web_pack_shapes() { return Answer(packer::FlakeShapeNames()); }
EMSCRIPTEN_KEEPALIVE const char* snow_web_pack_alpha_sources() { return Answer(packer::AlphaSourceNames()); }
EMSCRIPTEN_KEEPALIVE int snow_web_pack_size_limit(int which) {
  return which == 0 ? packer::kMinFlakeSize : packer::kMaxFlakeSize;
}
EMSCRIPTEN_KEEPALIVE const char* snow_web_pack_usage() { return Answer(packer::PackUsage()); }

// The PNG file that the native tools write of these 8-bit pixels (rows
// from the top, channels 1 to 4), small or fast (vengine::PngCompression),
// for the page's own checks against them; null with the reason in
// snow_web_pack_printed(1). snow_web_encoded_size gives its length.
EMSCRIPTEN_KEEPALIVE const uint8_t* snow_web_encode_png(const uint8_t* pixels, int width, int height, int channels,
                                                        int fast) {
  vengine::PngImage image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  if (width > 0 && height > 0 && channels > 0)
    image.pixels.assign(pixels, pixels + size_t(width) * size_t(height) * size_t(channels));
  std::string error;
  std::optional<std::vector<uint8_t>> png = vengine::EncodePng(
      image, &error, fast != 0 ? vengine::PngCompression::Fast : vengine::PngCompression::Small);
  gEncoded = png ? std::move(*png) : std::vector<uint8_t>();
  gPrinted[1] = error;
  return png ? gEncoded.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int snow_web_encoded_size() { return static_cast<int>(gEncoded.size()); }

}  // extern "C"
