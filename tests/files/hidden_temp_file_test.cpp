// The tools' temporary files: their names, who wrote them, and which
// leftovers a later run may remove.
#include "tools/files/hidden_temp_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "snow-files-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Path() const { return path_.string(); }

 private:
  fs::path path_;
};

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// The id of a process that has ended and been reaped: free, unless the
// system has given it out again since (not within a test's moment).
pid_t EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

TEST(HiddenTempFile, ItsNameSaysTheTargetAndTheWriterAndParsesBack) {
  Scratch scratch;
  std::string temp, error;
  const int fd = tool_files::CreateHiddenTempFile(scratch.File("run.gif"), &temp, &error);
  ASSERT_GE(fd, 0) << error;
  close(fd);
  const std::string name = fs::path(temp).filename().string();
  EXPECT_THAT(name, ::testing::StartsWith(".run.gif.snow-" + std::to_string(getpid()) + "-"));
  const auto writer = tool_files::ParseTempFileName(name);
  ASSERT_TRUE(writer.has_value()) << name;
  EXPECT_EQ(writer->targetName, "run.gif");
  EXPECT_EQ(writer->pid, getpid());
  EXPECT_NE(writer->startTicks, 0u);  // Linux tells when a process started
  EXPECT_FALSE(tool_files::WriterIsGone(*writer));
}

// Other programs' hidden files, and names that only look like ours, are
// not taken for the tools' own.
TEST(HiddenTempFile, NamesThatAreNotTheToolsOwnAreNotParsed) {
  for (const char* name : {".run.gif.Ab12Cd", "run.gif", ".run.gif.snow-12-34", ".snow-12-34.Ab12Cd",
                           ".run.gif.snow-x-34.Ab12Cd", ".run.gif.snow-12.Ab12Cd", ".run.gif.snow-12-3a.Ab12Cd",
                           ".run.gif.snow-0-34.Ab12Cd", "run.gif.snow-12-34.Ab12Cd"})
    EXPECT_FALSE(tool_files::ParseTempFileName(name).has_value()) << name;
  const auto dotted = tool_files::ParseTempFileName(".a.snow-b.scene.snow-12-34.Ab12Cd");
  ASSERT_TRUE(dotted.has_value());
  EXPECT_EQ(dotted->targetName, "a.snow-b.scene");
}

TEST(HiddenTempFile, AWriterIsGoneWhenItsIdIsFreeOrTakenByALaterProcess) {
  EXPECT_TRUE(tool_files::WriterIsGone({"a", EndedProcessId(), 0}));
  const auto own = tool_files::ParseTempFileName(".a.snow-" + std::to_string(getpid()) + "-1.Ab12Cd");
  ASSERT_TRUE(own.has_value());
  // This process's id with a start time that is not this process's: a
  // writer that had the id before.
  EXPECT_TRUE(tool_files::WriterIsGone(*own));
  // A live id whose start time is unknown is kept.
  EXPECT_FALSE(tool_files::WriterIsGone({"a", getpid(), 0}));
}

TEST(HiddenTempFile, OnlyTheWantedLeftoversOfGoneWritersAreRemoved) {
  Scratch scratch;
  const std::string gone = std::to_string(EndedProcessId());
  Touch(scratch.File(".run.gif.snow-" + gone + "-5.Ab12Cd"));
  Touch(scratch.File(".frame-0001.png.snow-" + gone + "-5.Xy34Zw"));
  Touch(scratch.File(".a.scene.snow-" + gone + "-5.Ab12Cd"));  // not wanted here
  Touch(scratch.File(".run.gif.Ab12Cd"));                      // another program's
  std::string ownTemp, error;
  const int fd = tool_files::CreateHiddenTempFile(scratch.File("run.gif"), &ownTemp, &error);
  ASSERT_GE(fd, 0) << error;
  close(fd);

  const std::vector<std::string> removed = tool_files::RemoveLeftoversOfGoneWriters(
      scratch.Path(), [](const std::string& target) { return target != "a.scene"; });
  EXPECT_THAT(removed, ElementsAre(".frame-0001.png.snow-" + gone + "-5.Xy34Zw", ".run.gif.snow-" + gone + "-5.Ab12Cd"));
  EXPECT_TRUE(fs::exists(ownTemp));
  EXPECT_TRUE(fs::exists(scratch.File(".a.scene.snow-" + gone + "-5.Ab12Cd")));
  EXPECT_TRUE(fs::exists(scratch.File(".run.gif.Ab12Cd")));
  EXPECT_THAT(tool_files::LeftoversNote(removed, "out"),
              HasSubstr("removed 2 temporary files left in out by writers that are gone (.frame-0001.png.snow-"));
  EXPECT_EQ(tool_files::LeftoversNote({}, "out"), "");
}

}  // namespace
