// A FIFO where a tool looks for a file it reads is refused at once, by
// name, instead of holding the tool in open() until something writes to
// it. Each run has a time limit, so that a regression fails instead of
// hanging the test run.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "preview/preview_test_support.h"

namespace preview_test {
namespace {

using ::testing::HasSubstr;

struct FifoCase {
  const char* label;
  const char* fifo;     // made in the scratch folder
  const char* command;  // run in the scratch folder
  int exitCode;
  const char* output;   // {dir}: the scratch folder
};

class FifoReads : public ::testing::TestWithParam<FifoCase> {};

TEST_P(FifoReads, AreRefusedByNameWithoutWaiting) {
  const FifoCase& c = GetParam();
  ScratchFolder scratch;
  ASSERT_EQ(::mkfifo(scratch.File(c.fifo).c_str(), 0644), 0);
  WriteText(scratch.File("t.scene"), "archive \"" + scratch.Path().string() + "\"\nLoadFlakeImage \"ff\" 0\n");
  const std::string command = c.command;
  const std::string log = scratch.File("run.log");
  const int status = std::system(("cd " + Quote(scratch.Path().string()) + " && timeout 20 " + command + " >" + Quote(log) +
                                  " 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << ReadBytes(log);
  std::string output = c.output;
  for (size_t at; (at = output.find("{dir}")) != std::string::npos;) output.replace(at, 5, scratch.Path().string());
  EXPECT_THAT(ReadBytes(log), HasSubstr(output));
}

const FifoCase kFifoCases[] = {
    {"flake_png", "ff.png", "'" SNOW_PREVIEW_TEST_PROGRAM "' --check t.scene", 3,
     "t.scene:2: error: cannot load image file {dir}/ff.png: not a regular file"},
    {"flake_record", "ff.alpha", "'" SNOW_PREVIEW_TEST_PROGRAM "' --check t.scene", 3,
     "t.scene:2: error: cannot load image file {dir}/ff.alpha: not a regular file"},
    {"scene", "s.scene", "'" SNOW_PREVIEW_TEST_PROGRAM "' --check s.scene", 3, "s.scene: error: not a regular file"},
    {"packer_input", "ff.png", "'" SNOW_PACK_PROGRAM "' ff.png -o ff.alpha", 1,
     "snow-pack: ff.png: not a regular file"},
};

INSTANTIATE_TEST_SUITE_P(Table, FifoReads, ::testing::ValuesIn(kFifoCases),
                         [](const ::testing::TestParamInfo<FifoCase>& info) { return info.param.label; });

}  // namespace
}  // namespace preview_test
