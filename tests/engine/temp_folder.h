// A fresh folder under the system's temporary folder, removed with its files
// when the test ends.
#ifndef SNOW_TESTS_ENGINE_TEMP_FOLDER_H
#define SNOW_TESTS_ENGINE_TEMP_FOLDER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Gives a running test a folder of its own, named after its suite and test. Construction first
// deletes whatever an earlier run left under that name, so the test starts with an empty folder,
// and destruction deletes it again.
class TempFolder {
 public:
  TempFolder() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = "snow-engine-";
    leaf += test != nullptr ? std::string(test->test_suite_name()) + "-" + test->name() : "test";
    // Names of parameterized tests contain slashes, which would otherwise turn into nested
    // folders.
    for (char& c : leaf) {
      if (c == '/' || c == '\\') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / leaf;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // With an error code the removal reports failure without throwing, which in a destructor would
    // end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the original still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Path() const { return path_.string(); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path path_;
};

#endif
