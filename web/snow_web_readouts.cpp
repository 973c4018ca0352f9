// The readouts of the frame on display, for the page's panel.
#include <emscripten/emscripten.h>

#include <string>

#include "snow/filter_timing.h"
#include "web/readouts_json.h"
#include "web/snow_web_parts.h"

namespace {

std::string gReadouts;

}  // namespace

extern "C" {

// The frame on display's readouts as JSON (readouts_json.h); "null"
// before the first frame.
EMSCRIPTEN_KEEPALIVE const char* snow_web_readouts() {
  const preview::ReplayFrame* shown = snow_web::ShownFrame();
  const preview::SceneReplay* replay = snow_web::PlayingReplay();
  gReadouts = shown == nullptr || replay == nullptr
                  ? "null"
                  : snow_web::DescribeReadouts(
                        *shown, preview::SceneLengthInFrames(replay->PlayingScene(), kFrameIntervalMs));
  return gReadouts.c_str();
}

}  // extern "C"
