// Runs the end-to-end scene on a built revi.vov, loaded by file name as the
// engine loads it (dlopen natively, LoadLibraryA on Windows, so under wine),
// with the real millisecond clock. Writes one hash line per presentation of
// the whole overlay to HASHES, so that the lists of two builds can be
// compared.
//
//   scene_host PATH/revi.vov HASHES
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "engine/module_loader.h"
#include "scene/scene_driver.h"

namespace {

// The filter reads the system clock itself; the scene can only wait.
class RealClock final : public scene::SceneClock {
 public:
  void Pass(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  // Binary mode: the same bytes on both targets.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = true;
  for (const std::string& line : lines)
    if (std::fprintf(file, "%s\n", line.c_str()) < 0) ok = false;
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PATH/revi.vov HASHES\n", argv[0]);
    return 2;
  }
  vengine::FilterModule module;
  std::string error;
  if (!module.Load(argv[1], &error)) {
    std::printf("  FAIL  loading %s: %s\nscene: FAILED\n", argv[1], error.c_str());
    return 1;
  }
  std::printf("loaded %s\n", argv[1]);
  bool passed = false;
  {
    vengine::Engine engine(scene::kScreenWidth, scene::kScreenHeight, scene::kSeed);
    RealClock clock;
    const scene::SceneOutcome outcome = scene::RunScene(engine, module.Exports(), clock, stdout);
    passed = outcome.passed;
    for (const std::string& failure : outcome.failures) std::printf("FAILED %s\n", failure.c_str());
    if (!WriteLines(argv[2], outcome.frameHashes)) {
      std::printf("  FAIL  cannot write %s\n", argv[2]);
      passed = false;
    }
    std::printf("scene: %d checks, %zu whole-overlay presents\n", outcome.checks, outcome.frameHashes.size());
  }
  module.Unload();
  std::printf("scene: %s\n", passed ? "passed" : "FAILED");
  std::fflush(stdout);
  return passed ? 0 : 1;
}
