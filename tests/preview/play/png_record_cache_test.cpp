// PNG records kept between replays: the same bytes as packing the file,
// and a file changed on disk (in place or renamed over) is packed again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/image_archive.h"
#include "engine/png_images.h"
#include "preview/preview_test_support.h"
#include "tools/preview/play/png_record_cache.h"

namespace preview_test {
namespace {

void WriteGreyPng(const std::string& path, int32_t width, uint8_t level) {
  vengine::PngImage image;
  image.width = width;
  image.height = 3;
  image.channels = 1;
  image.pixels.assign(static_cast<size_t>(width) * 3, level);
  std::string error;
  ASSERT_TRUE(vengine::WritePngFile(path, image, &error)) << error;
}

// The record a fresh archive with the cache hands out for the name.
std::vector<uint8_t> RecordThroughCache(const std::string& folder, const std::string& name) {
  vengine::ImageArchive archive;
  archive.AddFolder(folder);
  preview::AddCachedPngImages(archive);
  std::string why;
  const uint8_t* record = archive.Load(name.c_str(), &why);
  EXPECT_NE(record, nullptr) << why;
  if (record == nullptr) return {};
  const vengine::LiveRecord* live = archive.FindLive(record);
  std::vector<uint8_t> bytes(live->bytes.get(), live->bytes.get() + live->size);
  archive.Release(record);
  return bytes;
}

std::vector<uint8_t> Packed(const std::string& path) {
  std::vector<uint8_t> record;
  std::string error;
  EXPECT_TRUE(vengine::PackPngFile(path, &record, &error)) << error;
  return record;
}

TEST(PngRecordCache, GivesThePackedBytesAndPacksAChangedFileAgain) {
  ScratchFolder scratch;
  const std::string path = scratch.File("mask.png");
  WriteGreyPng(path, 4, 200);
  const std::vector<uint8_t> first = RecordThroughCache(scratch.Path().string(), "mask");
  EXPECT_EQ(first, Packed(path));
  EXPECT_EQ(RecordThroughCache(scratch.Path().string(), "mask"), first);

  // A new file renamed over it, as editors save.
  const std::string fresh = scratch.File("mask.png.new");
  WriteGreyPng(fresh, 5, 10);
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
  const std::vector<uint8_t> second = RecordThroughCache(scratch.Path().string(), "mask");
  EXPECT_NE(second, first);
  EXPECT_EQ(second, Packed(path));

  // A file that is gone is no record, cached or not.
  std::remove(path.c_str());
  vengine::ImageArchive archive;
  archive.AddFolder(scratch.Path().string());
  preview::AddCachedPngImages(archive);
  std::string why;
  EXPECT_EQ(archive.Load("mask", &why), nullptr);
}

}  // namespace
}  // namespace preview_test
