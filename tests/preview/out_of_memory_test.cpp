// The tools under an address-space limit, as a user sets one (ulimit -v in
// the shell that runs them): a scene whose memory fits plays to its end,
// and one that does not ends with a message and exit 1, never an abort.
//
// Not under AddressSanitizer: its shadow memory needs terabytes of address
// space, so no program of that build starts under such a limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/preview_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

namespace preview_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string SceneOfGroups(int groups, int flakesEach) {
  std::string text = "screen 640 480\narchive \"" + kImagesFolder + "\"\nLoadFlakeImage \"flake8\" 0\n" +
                     "SetLayerClip 0 0 0 640 480\n";
  for (int g = 0; g < groups; ++g) text += "AddFlakeGroup 0 0 " + std::to_string(flakesEach) + " 200\n";
  return text + "ShowLayers 0 1\nStartSnow\nwait 2 frames\n";
}

// A grey PNG of side x side black pixels: a small file that the packer
// decodes whole (side * side bytes and more).
void WriteBlackPng(const std::string& path, int side) {
  vengine::PngImage png;
  png.width = side;
  png.height = side;
  png.channels = 1;
  png.pixels.assign(static_cast<size_t>(side) * side, 0);
  std::string error;
  ASSERT_TRUE(vengine::WritePngFile(path, png, &error)) << error;
}

const char* const kFifteenSurfaces =
    "screen 640 480\n"
    "surface s1 4096 1000\nsurface s2 4096 1000\nsurface s3 4096 1000\nsurface s4 4096 1000\n"
    "surface s5 4096 1000\nsurface s6 4096 1000\nsurface s7 4096 1000\nsurface s8 4096 1000\n"
    "surface s9 4096 1000\nsurface s10 4096 1000\nsurface s11 4096 1000\nsurface s12 4096 1000\n"
    "surface s13 4096 1000\nsurface s14 4096 1000\nsurface s15 4096 1000\nwait 1 frames\n";

struct LimitCase {
  const char* label;
  int limitKb;        // ulimit -v
  int groups;         // of 1,048,576 flakes; 0: the scene below
  const char* scene;  // when groups is 0; null: the packer on a large PNG
  int exitCode;
  const char* output;
};

// The program and its libraries take about 200 MB of address space before
// the scene: the limits leave room for that, and for 1.5 times the flakes.
const LimitCase kLimitCases[] = {
    // 128 MiB of flakes: the run's memory must follow them, not the 10
    // million Random calls that spawning them makes.
    {"four_full_groups_fit", 700000, 4, nullptr, 0, "every command succeeds"},
    // 15 surfaces of 12 MiB each: 180 MiB, where the limit leaves about 60.
    {"surfaces_do_not_fit", 260000, 0, kFifteenSurfaces, 1, "snow-preview: out of memory: "},
    // 64 million pixels decoded: 61 MiB for the grey, more for the record.
    {"packer_large_image_does_not_fit", 100000, 0, nullptr, 1, "snow-pack: out of memory: "},
};

class ToolsUnderAMemoryLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ToolsUnderAMemoryLimit, FitOrSaySoAndExitOne) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "an AddressSanitizer build cannot start under ulimit -v";
  const LimitCase& c = GetParam();
  ScratchFolder scratch;
  const std::string limit = "ulimit -v " + std::to_string(c.limitKb) + " && ";
  ProgramRun run;
  if (c.groups > 0 || c.scene != nullptr) {
    const std::string scenePath = scratch.File("t.scene");
    WriteText(scenePath, c.groups > 0 ? SceneOfGroups(c.groups, 1048576) : std::string(c.scene));
    run = RunProgram("--check " + Quote(scenePath), scratch, limit);
  } else {
    const std::string png = scratch.File("large.png");
    WriteBlackPng(png, 8000);
    // RunProgram runs the previewer; the packer is run from a shell the
    // same way.
    const std::string log = scratch.File("pack.log");
    const std::string command = "(" + limit + Quote(SNOW_PACK_PROGRAM) + " " + Quote(png) + " -o " +
                                Quote(scratch.File("large.alpha")) + ") >" + Quote(log) + " 2>&1";
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadBytes(log);
  }
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  EXPECT_THAT(run.output, HasSubstr(c.output));
  EXPECT_THAT(run.output, Not(HasSubstr("bad_alloc")));
}

INSTANTIATE_TEST_SUITE_P(Limits, ToolsUnderAMemoryLimit, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace preview_test
