#include "fuzz/fuzz_images.h"

#include <map>
#include <utility>

#include "engine/alpha_codec.h"
#include "engine/image_record.h"

namespace fuzz {

namespace {

// Alpha bytes with transparent, opaque and ramp pixels, and a zero row and
// column, so masks have holes and flakes have edges.
std::vector<uint8_t> Pattern(int32_t width, int32_t height, uint32_t seed) {
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t h = (static_cast<uint32_t>(y * width + x) + seed) * 2654435761u;
      uint8_t a = static_cast<uint8_t>(h >> 24);
      if (x == 0 || y == height - 1 || (h >> 8) % 5 == 0) a = 0;
      if ((h >> 12) % 7 == 0) a = 255;
      alpha[static_cast<size_t>(y) * width + x] = a;
    }
  }
  return alpha;
}

FuzzImage Sound(const std::string& name, int32_t width, int32_t height, uint32_t seed) {
  const std::vector<uint8_t> alpha = Pattern(width, height, seed);
  FuzzImage image;
  image.name = name;
  image.record = vengine::EncodeAlphaRecord(alpha.data(), width, height)->record;
  image.sound = true;
  image.width = width;
  image.height = height;
  return image;
}

FuzzImage Broken(const std::string& name, const vengine::ImageRecordHeader& header,
                 const std::vector<uint8_t>& packed) {
  FuzzImage image;
  image.name = name;
  image.record = vengine::BuildRecord(header, packed.data(), packed.size());
  image.width = header.width;
  image.height = header.height;
  return image;
}

// A sound record of the given stream with its header changed afterwards.
FuzzImage Relabelled(const std::string& name, const std::vector<uint8_t>& stream, uint32_t bitCount,
                     int32_t width, int32_t height, int32_t claimedWidth, int32_t claimedHeight,
                     uint32_t claimedBitCount, int64_t packedLengthDelta) {
  std::vector<uint8_t> record = vengine::PackBitStream(stream.data(), stream.size(), bitCount, width, height);
  const vengine::ImageRecordHeader sound = *vengine::ReadRecordHeader(record.data(), record.size());
  vengine::WriteWordLE(record.data() + 12, static_cast<uint32_t>(static_cast<int64_t>(sound.packedLength) +
                                                                 packedLengthDelta));
  vengine::WriteWordLE(record.data() + 16, claimedBitCount);
  vengine::WriteWordLE(record.data() + 20, static_cast<uint32_t>(claimedWidth));
  vengine::WriteWordLE(record.data() + 24, static_cast<uint32_t>(claimedHeight));
  FuzzImage image;
  image.name = name;
  image.record = std::move(record);
  image.width = claimedWidth;
  image.height = claimedHeight;
  return image;
}

std::vector<FuzzImage> Build(int32_t w, int32_t h) {
  std::vector<FuzzImage> images;
  images.push_back(Sound("flake3", 3, 3, 1));
  images.push_back(Sound("flake8x5", 8, 5, 2));
  images.push_back(Sound("dot", 1, 1, 3));
  images.push_back(Sound("flake16", 16, 16, 4));
  images.push_back(Sound("screen", w, h, 5));
  images.push_back(Sound("large", w + 13, h + 7, 6));
  images.push_back(Sound("wide", w + 3, 2, 7));
  images.push_back(Sound("tall", 2, h + 17, 8));
  images.push_back(Sound("narrow", w - 1, h - 1, 9));

  // Ramp codes 100 to 127, past the table: 1, 0, 1,1,1,1,1,1,1 for every pixel.
  std::vector<uint8_t> pastRamp(20, 0);
  for (size_t bit = 0; bit < 16 * 9; ++bit)
    if (bit % 9 != 1) pastRamp[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
  const std::vector<uint8_t> opaque(64, 0xFF);

  vengine::ImageRecordHeader header;
  header.bitCount = 64;
  header.width = 0;
  header.height = 4;
  images.push_back(Broken("zero-wide", header, opaque));
  header.width = 4;
  header.height = -3;
  images.push_back(Broken("negative-high", header, opaque));
  header.width = 65536;
  header.height = 65536;  // 2^32 pixels: the product wraps to 0
  images.push_back(Broken("wraps", header, opaque));
  header.width = 65537;
  header.height = 65537;  // beyond 32 bits: the product wraps to 131073
  images.push_back(Broken("overflows", header, opaque));
  header.width = 6;
  header.height = 5;
  images.push_back(Broken("not-zlib", header, opaque));
  images.push_back(Broken("header-only", header, {}));
  images.push_back(Relabelled("past-ramp", pastRamp, 16 * 9, 4, 4, 4, 4, 16 * 9, 0));
  images.push_back(Relabelled("short-stream", opaque, 8, 8, 1, 9, 7, 8, 0));
  images.push_back(Relabelled("no-bits", opaque, 16, 4, 4, 4, 4, 0, 0));
  images.push_back(Relabelled("huge-bit-buffer", opaque, 16, 4, 4, 4, 4, 0x00FFFFFFu, 0));
  images.push_back(Relabelled("long-packed-length", opaque, 64, 8, 8, 8, 8, 64, 1 << 20));
  images.push_back(Relabelled("negative-packed-length", opaque, 64, 8, 8, 8, 8, 64, -(int64_t{1} << 31)));
  images.push_back(Relabelled("truncated", opaque, 64, 8, 8, 8, 8, 64, -3));
  images.push_back(Relabelled("overfull", opaque, 512, 8, 8, 3, 2, 4, 0));
  return images;
}

}  // namespace

const std::vector<FuzzImage>& FuzzImages(int32_t screenWidth, int32_t screenHeight) {
  static std::map<std::pair<int32_t, int32_t>, std::vector<FuzzImage>> built;
  auto it = built.find({screenWidth, screenHeight});
  if (it == built.end()) it = built.emplace(std::make_pair(screenWidth, screenHeight), Build(screenWidth, screenHeight)).first;
  return it->second;
}

void PutImage(vengine::ImageArchive& archive, const std::string& name, const FuzzImage& image) {
  if (image.sound)
    archive.AddRecord(name, image.record);
  else
    archive.AddUncheckedRecord(name, image.record);
}

}  // namespace fuzz
