// EncodePng in the web page: the bytes of the file that libpng's simplified
// writer makes of the image (png_image_write_to_memory, as png_images.cpp
// calls it natively), so that a PNG the page writes is the native tools'
// file, byte for byte. libpng's steps, in its order:
//
//   chunks   the signature, IHDR (8 bits a channel, no interlacing), sRGB
//            (perceptual), the image data in IDAT chunks of 8192 bytes and
//            a last shorter one, IEND
//   filters  each row's by the least sum of its bytes taken as distances
//            from zero (a byte of 128 or more counts 256 - v), tried in the
//            order None, Sub, Up, Average, Paeth, the first of equal sums;
//            an image one row high tries no filter that looks up, one pixel
//            wide none that looks left; Fast filters nothing
//   zlib     level 6 (Fast: 3), the filtered strategy when a filter other
//            than None may be chosen and the default one otherwise, memory level 8, the
//            window made as small as an image of up to 16384 bytes allows;
//            the stream's header then names the smallest window that holds
//            the image (libpng's optimize_cmf)
//
// The stream itself is pako's (web/src/codecs.js), fed row by row as libpng
// feeds zlib. WritePngFile is the native build's only: the page hands the
// bytes to the browser instead.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "engine/png_images.h"

namespace vengine {

namespace {

constexpr size_t kIdatBytes = 8192;  // libpng's PNG_ZBUF_SIZE
constexpr int kDefaultLevel = 6;     // zlib's Z_DEFAULT_COMPRESSION
constexpr int kFastLevel = 3;
constexpr int kDefaultStrategy = 0;   // Z_DEFAULT_STRATEGY
constexpr int kFilteredStrategy = 1;  // Z_FILTERED
constexpr int kMaxWindowBits = 15;
constexpr int kMemLevel = 8;
// Below this many bytes of filtered rows libpng shrinks the window.
constexpr size_t kSmallImageBytes = 16384;
// zlib's deflate needs this much window beyond the data to see all of it.
constexpr size_t kDeflateLookahead = 262;

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };
constexpr int kFilterCount = 5;

// The stream in a block from malloc, its size in *packedSize; null when
// deflate refuses.
EM_JS(uint8_t*, SnowJsDeflateRows,
      (const uint8_t* data, size_t size, size_t rowLength, int level, int windowBits, int memLevel, int strategy,
       size_t* packedSize),
      {
        const packed = globalThis.SnowCodecs.deflateRows(HEAPU8.subarray(data, data + size), rowLength, level,
                                                         windowBits, memLevel, strategy);
        if (packed.length === 0) return 0;
        const block = _malloc(packed.length);
        if (block === 0) return 0;
        HEAPU8.set(packed, block);
        HEAPU32[packedSize >> 2] = packed.length;
        return block;
      });

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

void AppendBigEndian32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

void AppendChunk(std::vector<uint8_t>* png, const char* type, const uint8_t* data, size_t size) {
  AppendBigEndian32(png, static_cast<uint32_t>(size));
  const size_t typeAt = png->size();
  png->insert(png->end(), type, type + 4);
  if (size > 0) png->insert(png->end(), data, data + size);
  AppendBigEndian32(png, Crc32(png->data() + typeAt, 4 + size));
}

uint8_t PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The row's bytes under filter into out (row.size() bytes); above is the
// row before (zeros for the first), bpp the bytes of a pixel.
void FilterRow(Filter filter, const uint8_t* row, const uint8_t* above, size_t bytes, size_t bpp, uint8_t* out) {
  for (size_t i = 0; i < bytes; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = above[i];
    const int c = i >= bpp ? above[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case kNone:
        break;
      case kSub:
        predicted = a;
        break;
      case kUp:
        predicted = b;
        break;
      case kAverage:
        predicted = (a + b) / 2;
        break;
      case kPaeth:
        predicted = PaethPredictor(a, b, c);
        break;
    }
    out[i] = static_cast<uint8_t>(row[i] - predicted);
  }
}

size_t DistanceSum(const uint8_t* bytes, size_t count) {
  size_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
  return sum;
}

using TriedFilters = std::array<bool, kFilterCount>;

// The filters libpng tries on each row of the image.
TriedFilters FiltersFor(const PngImage& image, bool fast) {
  TriedFilters tried{true, !fast, !fast, !fast, !fast};
  if (image.height == 1) tried[kUp] = tried[kAverage] = tried[kPaeth] = false;
  if (image.width == 1) tried[kSub] = tried[kAverage] = tried[kPaeth] = false;
  return tried;
}

// The rows as libpng filters them: each row's filter byte, then its bytes.
std::vector<uint8_t> FilteredRows(const PngImage& image, const TriedFilters& tried) {
  const size_t bpp = static_cast<size_t>(image.channels);
  const size_t rowBytes = static_cast<size_t>(image.width) * bpp;
  std::vector<uint8_t> out;
  out.reserve((rowBytes + 1) * static_cast<size_t>(image.height));
  const std::vector<uint8_t> zeros(rowBytes, 0);
  std::vector<uint8_t> candidate(rowBytes), best(rowBytes);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * rowBytes;
    const uint8_t* above = y > 0 ? row - rowBytes : zeros.data();
    Filter chosen = kNone;
    size_t least = 0;
    for (int f = 0; f < kFilterCount; ++f) {
      if (!tried[f]) continue;
      FilterRow(static_cast<Filter>(f), row, above, rowBytes, bpp, candidate.data());
      const size_t sum = DistanceSum(candidate.data(), rowBytes);
      if (f == kNone || sum < least) {
        chosen = static_cast<Filter>(f);
        least = sum;
        best.swap(candidate);
      }
    }
    out.push_back(chosen);
    out.insert(out.end(), best.begin(), best.end());
  }
  return out;
}

// libpng's png_image_size: the filtered rows' bytes, or "large" past 15
// bits a side.
size_t ImageDataSize(size_t rowBytes, int32_t height) {
  return rowBytes < 32768 && height < 32768 ? (rowBytes + 1) * static_cast<size_t>(height) : 0xffffffffu;
}

int WindowBitsFor(size_t dataSize) {
  int windowBits = kMaxWindowBits;
  if (dataSize <= kSmallImageBytes) {
    for (size_t half = size_t{1} << (windowBits - 1); dataSize + kDeflateLookahead <= half; half >>= 1) --windowBits;
  }
  return windowBits;
}

// libpng's optimize_cmf: the header names the smallest window at least as
// large as the image data (inflate needs no lookahead), its check bits
// made again.
void NarrowStreamHeader(uint8_t* stream, size_t dataSize) {
  if (dataSize > kSmallImageBytes) return;
  unsigned cmf = stream[0];
  if ((cmf & 0x0f) != 8 || (cmf & 0xf0) > 0x70) return;
  unsigned info = cmf >> 4;
  size_t half = size_t{1} << (info + 7);
  if (dataSize > half) return;
  do {
    half >>= 1;
    --info;
  } while (info > 0 && dataSize <= half);
  cmf = (cmf & 0x0f) | (info << 4);
  stream[0] = static_cast<uint8_t>(cmf);
  unsigned flags = stream[1] & 0xe0u;
  flags += 0x1f - ((cmf << 8) + flags) % 0x1f;
  stream[1] = static_cast<uint8_t>(flags);
}

uint8_t ColourType(int32_t channels) {
  switch (channels) {
    case 1:
      return 0;  // grey
    case 2:
      return 4;  // grey and alpha
    case 3:
      return 2;  // RGB
    default:
      return 6;  // RGBA
  }
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodePng(const PngImage& image, std::string* error, PngCompression compression) {
  if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * image.channels) {
    if (error != nullptr) *error = "not a whole image to encode";
    return std::nullopt;
  }
  const bool fast = compression == PngCompression::Fast;
  const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.channels);
  const TriedFilters tried = FiltersFor(image, fast);
  const std::vector<uint8_t> rows = FilteredRows(image, tried);
  // Rows that may be filtered other than None compress with the filtered
  // strategy (a 1 x 1 image has none).
  const bool filtered = std::any_of(tried.begin() + 1, tried.end(), [](bool t) { return t; });
  const size_t dataSize = ImageDataSize(rowBytes, image.height);
  size_t streamSize = 0;
  uint8_t* stream = SnowJsDeflateRows(rows.data(), rows.size(), rowBytes + 1, fast ? kFastLevel : kDefaultLevel,
                                      WindowBitsFor(dataSize), kMemLevel,
                                      filtered ? kFilteredStrategy : kDefaultStrategy, &streamSize);
  if (stream == nullptr) {
    if (error != nullptr) *error = "cannot encode a PNG: the page's deflate refused the image";
    return std::nullopt;
  }
  NarrowStreamHeader(stream, dataSize);

  static constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::vector<uint8_t> png(kSignature, kSignature + sizeof kSignature);
  std::vector<uint8_t> header;
  AppendBigEndian32(&header, static_cast<uint32_t>(image.width));
  AppendBigEndian32(&header, static_cast<uint32_t>(image.height));
  const uint8_t rest[5] = {8, ColourType(image.channels), 0, 0, 0};  // depth, colour, compression, filter, interlace
  header.insert(header.end(), rest, rest + sizeof rest);
  AppendChunk(&png, "IHDR", header.data(), header.size());
  const uint8_t perceptual = 0;
  AppendChunk(&png, "sRGB", &perceptual, 1);
  for (size_t at = 0; at < streamSize; at += kIdatBytes)
    AppendChunk(&png, "IDAT", stream + at, std::min(kIdatBytes, streamSize - at));
  std::free(stream);
  AppendChunk(&png, "IEND", nullptr, 0);
  return png;
}

}  // namespace vengine
