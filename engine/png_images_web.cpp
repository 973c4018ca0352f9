// ReadPngFile in the web page: the page's PNG decoder (fast-png, through
// globalThis.SnowCodecs, web/src/codecs.js) reads the file's samples, and
// ConvertLikeLibpng makes libpng's pixels of them. EncodePng is
// png_encode_web.cpp's; WritePngFile is the native build's only.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/png_file.h"
#include "engine/png_images.h"
#include "engine/png_samples.h"

namespace vengine {

namespace {

// What the decoder hands back, in one block from malloc: these words, then
// the palette (four bytes an entry), the transparency values (as 32-bit
// words), the samples (as 16-bit words, rows packed as in the file for
// depths below 8) and the failure message.
struct DecodedHeader {
  uint32_t ok;
  uint32_t width;
  uint32_t height;
  uint32_t depth;
  uint32_t channels;
  uint32_t indexed;
  uint32_t paletteEntries;
  uint32_t paletteHasAlpha;
  uint32_t transparencyValues;
  uint32_t sampleWords;
  uint32_t messageBytes;
};

EM_JS(DecodedHeader*, SnowJsDecodePng, (const uint8_t* file, size_t size), {
  return globalThis.SnowCodecs.decodePngInto(HEAPU8.subarray(file, file + size), Module);
});

struct FreeBlock {
  void operator()(DecodedHeader* block) const { std::free(block); }
};

std::vector<uint8_t> ReadRest(std::FILE* file) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  return bytes;
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Rows of samples below 8 bits, packed from the high bits of each byte and
// each row starting on a byte, as one value each.
std::vector<uint16_t> UnpackLowDepth(const uint16_t* words, size_t wordCount, const PngSamples& s) {
  const size_t perRow = size_t{s.width} * s.channels;
  const size_t rowBytes = (perRow * s.depth + 7) / 8;
  std::vector<uint16_t> samples(perRow * s.height, 0);
  const unsigned mask = (1u << s.depth) - 1;
  for (size_t y = 0; y < s.height; ++y) {
    for (size_t x = 0; x < perRow; ++x) {
      const size_t bit = x * s.depth;
      const size_t at = y * rowBytes + bit / 8;
      if (at >= wordCount) return samples;
      const unsigned shift = 8 - s.depth - static_cast<unsigned>(bit % 8);
      samples[y * perRow + x] = static_cast<uint16_t>((words[at] >> shift) & mask);
    }
  }
  return samples;
}

}  // namespace

std::optional<PngImage> ReadPngFile(const std::string& path, std::string* error) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenPngFile(path, error), &std::fclose);
  if (file == nullptr) return std::nullopt;
  const std::vector<uint8_t> bytes = ReadRest(file.get());
  // The header's size is checked before anything is decoded, as libpng does.
  constexpr size_t kHeaderEnd = 8 + 8 + 13;
  if (bytes.size() >= kHeaderEnd && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0 &&
      !SanePngSize(path, BigEndian32(bytes.data() + 16), BigEndian32(bytes.data() + 20), error)) {
    return std::nullopt;
  }
  const std::unique_ptr<DecodedHeader, FreeBlock> decoded(SnowJsDecodePng(bytes.data(), bytes.size()));
  if (decoded == nullptr) {
    if (error != nullptr) *error = path + ": broken PNG: the page's decoder has no memory for it";
    return std::nullopt;
  }
  const uint8_t* at = reinterpret_cast<const uint8_t*>(decoded.get() + 1);
  const uint8_t* palette = at;
  at += size_t{decoded->paletteEntries} * 4;
  const uint32_t* transparency = reinterpret_cast<const uint32_t*>(at);
  at += size_t{decoded->transparencyValues} * 4;
  const uint16_t* words = reinterpret_cast<const uint16_t*>(at);
  at += size_t{decoded->sampleWords} * 2;
  if (decoded->ok == 0) {
    if (error != nullptr)
      *error = path + ": broken PNG: " + std::string(reinterpret_cast<const char*>(at), decoded->messageBytes);
    return std::nullopt;
  }
  if (!SanePngSize(path, decoded->width, decoded->height, error)) return std::nullopt;
  PngSamples samples;
  samples.width = decoded->width;
  samples.height = decoded->height;
  samples.depth = static_cast<int>(decoded->depth);
  samples.channels = static_cast<int>(decoded->channels);
  samples.indexed = decoded->indexed != 0;
  samples.paletteHasAlpha = decoded->paletteHasAlpha != 0;
  for (uint32_t i = 0; i < decoded->paletteEntries; ++i)
    samples.palette.push_back({palette[4 * i], palette[4 * i + 1], palette[4 * i + 2], palette[4 * i + 3]});
  for (uint32_t i = 0; i < decoded->transparencyValues; ++i)
    samples.transparentKey.push_back(static_cast<uint16_t>(transparency[i]));
  const size_t wanted = size_t{samples.width} * samples.height * samples.channels;
  if (samples.depth < 8) {
    samples.samples = UnpackLowDepth(words, decoded->sampleWords, samples);
  } else {
    samples.samples.assign(words, words + std::min<size_t>(decoded->sampleWords, wanted));
    samples.samples.resize(wanted, 0);
  }
  samples.fileGamma = FileGammaOf(bytes.data(), bytes.size());
  return ConvertLikeLibpng(samples);
}

}  // namespace vengine
