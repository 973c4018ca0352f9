#include "tools/packer/record_check.h"

#include <cstring>
#include <optional>

#include "engine/engine.h"
#include "engine/image_record.h"
#include "engine/script_args.h"
#include "plugin/exports.h"
#include "plugin/filter_state.h"

namespace packer {

namespace {

constexpr const char* kCheckImageName = "snow-pack-check";
constexpr int32_t kCheckSlot = 0;

bool Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

// What the record's header promises, against the image it should hold.
bool CheckHeader(const std::vector<uint8_t>& record, int32_t width, int32_t height, size_t expectedPixels,
                 std::string* error) {
  const std::optional<vengine::ImageRecordHeader> header =
      vengine::ReadRecordHeader(record.data(), record.size());
  if (!header) {
    return Fail(error, "the record is " + std::to_string(record.size()) + " bytes, shorter than its " +
                           std::to_string(vengine::kRecordHeaderSize) + "-byte header");
  }
  if (header->width != width || header->height != height) {
    return Fail(error, "the record says " + std::to_string(header->width) + "x" + std::to_string(header->height) +
                           ", the image is " + std::to_string(width) + "x" + std::to_string(height));
  }
  const int64_t pixels = int64_t{header->width} * header->height;
  if (header->width <= 0 || header->height <= 0 || static_cast<uint64_t>(pixels) != expectedPixels) {
    return Fail(error, "the record's " + std::to_string(header->width) + "x" + std::to_string(header->height) +
                           " pixels do not match the " + std::to_string(expectedPixels) + " alpha bytes packed");
  }
  const uint64_t expectedSize = uint64_t{vengine::kRecordHeaderSize} + header->packedLength;
  if (record.size() != expectedSize) {
    return Fail(error, "the record is " + std::to_string(record.size()) + " bytes, its header says " +
                           std::to_string(expectedSize));
  }
  std::string why;
  if (!vengine::ValidateRecord(record.data(), record.size(), &why)) {
    return Fail(error, "the engine refuses the record: " + why);
  }
  return true;
}

// The first pixel where the two differ, as "x,y: expected E, decoded D".
std::string FirstDifference(const uint8_t* decoded, const std::vector<uint8_t>& expected, int32_t width) {
  for (size_t i = 0; i < expected.size(); ++i) {
    if (decoded[i] != expected[i]) {
      const size_t x = i % static_cast<size_t>(width);
      const size_t y = i / static_cast<size_t>(width);
      return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": packed " + std::to_string(expected[i]) +
             ", the filter decodes " + std::to_string(decoded[i]);
    }
  }
  return "no difference";
}

std::string LastEngineMessage(const vengine::Engine& engine) {
  return engine.Messages().empty() ? std::string() : " (engine: " + engine.Messages().back() + ")";
}

// Runs LoadFlakeImage on a live filter and compares the slot.
bool LoadAndCompare(vengine::Engine& engine, int32_t width, int32_t height,
                    const std::vector<uint8_t>& expectedAlpha, std::string* error) {
  const int32_t result = engine.Call(
      &FilterFunc, vengine::ArgList().Num(CommandLoadFlakeImage).Str(kCheckImageName).Num(kCheckSlot));
  if (result != FILTER_OK) {
    return Fail(error, "the filter's LoadFlakeImage refused the record" + LastEngineMessage(engine));
  }
  const FlakeImage& slot = gFlakeImages[kCheckSlot];
  if (slot.alpha == nullptr) return Fail(error, "the filter reported success but its slot is empty");
  if (slot.width != width || slot.height != height) {
    return Fail(error, "the filter loaded " + std::to_string(slot.width) + "x" + std::to_string(slot.height) +
                           ", expected " + std::to_string(width) + "x" + std::to_string(height));
  }
  if (std::memcmp(slot.alpha, expectedAlpha.data(), expectedAlpha.size()) != 0) {
    return Fail(error, "the filter decodes other alpha than was packed, first at " +
                           FirstDifference(slot.alpha, expectedAlpha, width));
  }
  return true;
}

}  // namespace

bool CheckRecordThroughFilter(const std::vector<uint8_t>& record, int32_t width, int32_t height,
                              const std::vector<uint8_t>& expectedAlpha, std::string* error) {
  if (!CheckHeader(record, width, height, expectedAlpha.size(), error)) return false;
  if (gState != nullptr) return Fail(error, "the filter is already running in this process");

  // The screen size does not matter to image loading; the seed neither.
  vengine::Engine engine(64, 48, 1);
  engine.Images().AddRecord(kCheckImageName, record);
  CreateFilter(&engine);
  if (gState == nullptr) return Fail(error, "the filter could not start (no memory for its state)");
  const bool same = LoadAndCompare(engine, width, height, expectedAlpha, error);
  DeleteFilter();
  if (same && engine.LiveImageRecords() != 0) {
    return Fail(error, "the filter did not give the record back to the archive");
  }
  return same;
}

}  // namespace packer
