// A filter created on a benchmark host, with the pictures that the scenes
// are built from. Scenes are set up through the script commands, so that
// the state being timed is the one a script would leave.
#ifndef SNOW_BENCH_SNOW_SCENE_H
#define SNOW_BENCH_SNOW_SCENE_H

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "bench/scene_pictures.h"

namespace snowbench {

struct RegionSpec {
  int32_t layer;
  int32_t x, y, width, height;
  std::vector<uint8_t> mask;
};

// Creates the filter on construction and deletes it on destruction; one
// scene at a time, as the filter is one per process.
class Scene {
 public:
  Scene(int32_t width, int32_t height, uint32_t seed = 0x2545F491u);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  BenchHost& Host() { return host_; }

  // Runs a command; a result other than FILTER_OK is remembered in Error().
  void Command(const std::vector<Arg>& args);
  // Empty while every command so far succeeded.
  const std::string& Error() const { return error_; }

  // LoadFlakeImage of a SoftFlake of the size into the slot.
  void LoadSoftFlake(int32_t slot, int32_t size);
  // SetLayerRegion with the mask at its place (regionOpacity 256), then
  // SetLayerClip of the layer to the whole screen.
  void SetRegion(const RegionSpec& region);
  // SetLayerClip of the layer to the whole screen.
  void ClipToScreen(int32_t layer);
  // AddFlakeGroups on layers 0 to layers - 1, one group per image slot
  // 0..kFlakeSizeCount-1 on each, opacity 256, starting on screen; the
  // flakes are shared out as evenly as the groups allow.
  void AddFlakes(int32_t total, int32_t layers);
  // ShowLayers for layers 0 to count - 1.
  void ShowFirstLayers(int32_t count);
  // StartSnow.
  void Start();

 private:
  BenchHost host_;
  std::string error_;
  int32_t width_;
  int32_t height_;
};

}  // namespace snowbench

#endif
