#include "bench/snow_scene.h"

#include "plugin/exports.h"

namespace snowbench {

Scene::Scene(int32_t width, int32_t height, uint32_t seed)
    : host_(width, height, seed), width_(width), height_(height) {
  CreateFilter(&host_);
}

Scene::~Scene() { DeleteFilter(); }

void Scene::Command(const std::vector<Arg>& args) {
  const int32_t result = host_.Call(args);
  if (result == FILTER_OK || !error_.empty()) return;
  error_ = "command";
  for (const Arg& arg : args) error_ += " " + (arg.isText ? arg.text : std::to_string(arg.number));
  error_ += " failed";
}

void Scene::LoadSoftFlake(int32_t slot, int32_t size) {
  const std::string name = "flake" + std::to_string(size);
  host_.AddImage(name, SoftFlake(size), size, size);
  Command({0, name.c_str(), slot});
}

void Scene::SetRegion(const RegionSpec& region) {
  const std::string name = "region" + std::to_string(region.layer);
  host_.AddImage(name, region.mask, region.width, region.height);
  Command({1, region.layer, name.c_str(), region.x, region.y});
  ClipToScreen(region.layer);
}

void Scene::ClipToScreen(int32_t layer) { Command({4, layer, 0, 0, width_, height_}); }

void Scene::AddFlakes(int32_t total, int32_t layers) {
  const int32_t groups = layers * kFlakeSizeCount;
  for (int32_t k = 0; k < groups; ++k) {
    const int32_t count = total / groups + (k < total % groups ? 1 : 0);
    if (count > 0) Command({2, k / kFlakeSizeCount, k % kFlakeSizeCount, count, 256});
  }
}

void Scene::ShowFirstLayers(int32_t count) {
  std::vector<Arg> args = {3};
  for (int32_t k = 0; k < count; ++k) {
    args.emplace_back(k);
    args.emplace_back(1);
  }
  Command(args);
}

void Scene::Start() { Command({6}); }

}  // namespace snowbench
