// A whole snow scene driven through the filter's four exports and the
// emulated engine, from loading images to deleting the filter.
//
// The same scene runs three ways: in snow_tests with the filter linked
// statically and the clock faked, and on the built revi.vov loaded by file
// name (dlopen natively, LoadLibraryA under wine) with the real clock. At
// every stage it checks the pixels of the engine's screen surface and of the
// overlay and the calls the filter made; every time the whole overlay is
// presented it adds one hash line, so the runs can be compared frame for
// frame.
#ifndef SNOW_TESTS_SCENE_SCENE_DRIVER_H
#define SNOW_TESTS_SCENE_SCENE_DRIVER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/module_loader.h"

namespace scene {

// The engine the scene needs: this screen size and this seed.
constexpr int32_t kScreenWidth = 160;
constexpr int32_t kScreenHeight = 120;
constexpr uint32_t kSeed = 20231;

// Time as the filter sees it. With the real clock, Pass sleeps.
class SceneClock {
 public:
  virtual ~SceneClock() = default;
  virtual void Pass(uint32_t ms) = 0;
};

struct SceneOutcome {
  bool passed = true;
  std::vector<std::string> failures;
  // One line per presentation of the whole overlay, in order:
  // "present N STAGE overlay=CRC screen=CRC" (CRC-32 of the visible pixels).
  std::vector<std::string> frameHashes;
  int checks = 0;
};

// Runs the scene on an engine made as Engine(kScreenWidth, kScreenHeight,
// kSeed) in which no filter is live. The scene creates the filter with
// exports.createFilter, sets the engine's drawing hook to exports.hookDrawDC
// and ends with exports.deleteFilter. Every check and every hash line is also
// written to progress unless it is null.
SceneOutcome RunScene(vengine::Engine& engine, const vengine::FilterExports& exports, SceneClock& clock,
                      std::FILE* progress);

}  // namespace scene

#endif
