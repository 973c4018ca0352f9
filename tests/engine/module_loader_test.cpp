// Loading a filter module by path. The failure paths run everywhere; a real
// module is loaded when SNOW_FILTER_MODULE names one (the test command sets
// it to the built revi.vov).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "engine/module_loader.h"
#include "temp_folder.h"

namespace {

using vengine::FilterModule;

TEST(FilterModule, MissingFileFailsWithAReason) {
  FilterModule module;
  std::string error;
  EXPECT_FALSE(module.Load("/no/such/folder/revi.vov", &error));
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(module.Exports().filterFunc, nullptr);
}

TEST(FilterModule, FileThatIsNoModuleFails) {
  TempFolder folder;
  folder.Write("fake.vov", std::vector<uint8_t>(512, 'x'));
  FilterModule module;
  std::string error;
  EXPECT_FALSE(module.Load(folder.File("fake.vov"), &error));
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_FALSE(error.empty());
}

TEST(FilterModule, RealModuleExportsAllFourAndRuns) {
  const char* path = std::getenv("SNOW_FILTER_MODULE");
  if (path == nullptr || *path == '\0') GTEST_SKIP() << "SNOW_FILTER_MODULE is not set";
  FilterModule module;
  std::string error;
  ASSERT_TRUE(module.Load(path, &error)) << error;
  const vengine::FilterExports& exports = module.Exports();
  ASSERT_NE(exports.createFilter, nullptr);
  ASSERT_NE(exports.deleteFilter, nullptr);
  ASSERT_NE(exports.filterFunc, nullptr);
  ASSERT_NE(exports.hookDrawDC, nullptr);

  vengine::Engine engine(64, 48, 1);
  EXPECT_EQ(exports.createFilter(&engine), 0);
  EXPECT_EQ(engine.Log().Count("AllocSurfaceId"), 1u);
  EXPECT_EQ(exports.filterFunc(nullptr), FILTER_ERROR);
  EXPECT_EQ(engine.Call(exports.filterFunc, vengine::ArgList().Str("text")), FILTER_ERROR);
  EXPECT_EQ(engine.Call(exports.filterFunc, vengine::ArgList().Num(10)), FILTER_OK);
  EXPECT_EQ(exports.deleteFilter(), 0);
  EXPECT_EQ(engine.FilterSurfaceIds(), 0u);
  module.Unload();
  EXPECT_FALSE(module.IsLoaded());
}

}  // namespace
