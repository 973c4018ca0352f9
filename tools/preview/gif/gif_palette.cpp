#include "tools/preview/gif/gif_palette.h"

#include <algorithm>
#include <vector>

namespace preview {

namespace {

// Entries kept for the ramp from the picture's main colour to white: snow
// is drawn blended towards white, so its edges and its faint flakes lie on
// that ramp whatever the background.
constexpr int kWhiteRampEntries = 16;
// The last entry is never used, so that a frame stored as what changed
// since the one before always has an index free to stand for "as before":
// a dithered sky can use every other one in the changed rectangle.
constexpr int kUsedEntries = GifPalette::kColours - 1;
constexpr int kMedianCutEntries = kUsedEntries - kWhiteRampEntries;
// About this many pixels are looked at to choose a palette, and a
// sixteenth as many to see whether it still fits.
constexpr size_t kChoiceSamples = 1u << 20;
constexpr size_t kFitSamples = 1u << 16;
// A colour this far (squared, summed over channels) from its mix counts as
// badly shown: about 7 levels in each channel.
constexpr int kFarSquaredError = 3 * 7 * 7;
constexpr int kMixCacheBits = 20;

// The 8 x 8 ordered-dither thresholds (Bayer): every 2 x 2, 4 x 4 and
// 8 x 8 block holds its share of each threshold, so a mix of n of 64 shows
// n of every 64 pixels, spread evenly.
constexpr uint8_t kThresholds[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

struct ColourCount {
  uint32_t rgb = 0;
  uint32_t count = 0;
};

int Channel(uint32_t rgb, int axis) { return static_cast<int>(rgb >> (16 - 8 * axis) & 0xFF); }

// Every stride-th pixel of frame as colours with their counts, sorted.
std::vector<ColourCount> SampledColours(const vengine::RgbImage& frame, size_t wanted) {
  const size_t pixels = frame.rgb.size() / 3;
  const size_t stride = std::max<size_t>(1, pixels / wanted);
  std::vector<uint32_t> keys;
  keys.reserve(pixels / stride + 1);
  for (size_t i = 0; i < pixels; i += stride) {
    const uint8_t* p = &frame.rgb[i * 3];
    keys.push_back(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<ColourCount> colours;
  for (uint32_t key : keys) {
    if (colours.empty() || colours.back().rgb != key) colours.push_back(ColourCount{key, 0});
    ++colours.back().count;
  }
  return colours;
}

// A run of colours and its sums, for the median cut.
struct Box {
  size_t begin = 0, end = 0;
  double weight = 0;
  double sum[3] = {};
  double squaredError = 0;  // summed over the three channels
};

Box MakeBox(const std::vector<ColourCount>& colours, size_t begin, size_t end) {
  Box box{begin, end, 0, {}, 0};
  double squares = 0;
  for (size_t i = begin; i < end; ++i) {
    const double n = colours[i].count;
    box.weight += n;
    for (int axis = 0; axis < 3; ++axis) {
      const double v = Channel(colours[i].rgb, axis);
      box.sum[axis] += n * v;
      squares += n * v * v;
    }
  }
  box.squaredError = squares;
  for (double s : box.sum) box.squaredError -= s * s / box.weight;
  return box;
}

// Splits box in two along its widest channel where the two halves' squared
// errors add up least. False when it holds a single colour.
bool SplitBox(std::vector<ColourCount>* colours, const Box& box, Box* first, Box* second) {
  if (box.end - box.begin < 2) return false;
  int axis = 0;
  double widest = -1;
  for (int a = 0; a < 3; ++a) {
    double lo = 255, hi = 0;
    for (size_t i = box.begin; i < box.end; ++i) {
      lo = std::min<double>(lo, Channel((*colours)[i].rgb, a));
      hi = std::max<double>(hi, Channel((*colours)[i].rgb, a));
    }
    if (hi - lo > widest) widest = hi - lo, axis = a;
  }
  // Sorted by that channel, then by the whole colour: one order on every run.
  std::sort(colours->begin() + static_cast<std::ptrdiff_t>(box.begin),
            colours->begin() + static_cast<std::ptrdiff_t>(box.end), [axis](const ColourCount& a, const ColourCount& b) {
              const int ca = Channel(a.rgb, axis), cb = Channel(b.rgb, axis);
              return ca != cb ? ca < cb : a.rgb < b.rgb;
            });
  // The cut between i - 1 and i that leaves least error: what a half
  // leaves is its squares less its sums squared over its weight, and the
  // squares of both halves add to the box's, so the best cut has the most
  // of the sums' part.
  double weight = 0, sum[3] = {};
  double best = -1;
  size_t cut = box.begin + 1;
  for (size_t i = box.begin; i + 1 < box.end; ++i) {
    const double n = (*colours)[i].count;
    weight += n;
    for (int a = 0; a < 3; ++a) sum[a] += n * Channel((*colours)[i].rgb, a);
    const double rest = box.weight - weight;
    double score = 0;
    for (int a = 0; a < 3; ++a) score += sum[a] * sum[a] / weight + (box.sum[a] - sum[a]) * (box.sum[a] - sum[a]) / rest;
    if (score > best) best = score, cut = i + 1;
  }
  *first = MakeBox(*colours, box.begin, cut);
  *second = MakeBox(*colours, cut, box.end);
  return true;
}

GifColour MeanColour(const Box& box) {
  const auto mean = [&](int axis) {
    return static_cast<uint8_t>(std::clamp(static_cast<int>(box.sum[axis] / box.weight + 0.5), 0, 255));
  };
  return GifColour{mean(0), mean(1), mean(2)};
}

uint64_t CacheSlot(uint32_t rgb) { return (uint64_t{rgb} * 0x9E3779B1u & 0xFFFFFFFFu) >> (32 - kMixCacheBits); }

}  // namespace

GifPalette::GifPalette() : mixCache_(new std::atomic<uint64_t>[size_t{1} << kMixCacheBits]()) {}

std::shared_ptr<const GifPalette> GifPalette::ChooseFor(const vengine::RgbImage& frame) {
  std::shared_ptr<GifPalette> palette(new GifPalette());
  std::vector<ColourCount> colours = SampledColours(frame, kChoiceSamples);
  std::vector<Box> boxes;
  if (!colours.empty()) boxes.push_back(MakeBox(colours, 0, colours.size()));
  // The box that leaves most error is split next; boxes of one colour
  // leave none and are never split.
  while (static_cast<int>(boxes.size()) < kMedianCutEntries) {
    auto worst = std::max_element(boxes.begin(), boxes.end(),
                                  [](const Box& a, const Box& b) { return a.squaredError < b.squaredError; });
    Box first, second;
    if (worst == boxes.end() || worst->squaredError <= 0 || !SplitBox(&colours, *worst, &first, &second)) break;
    *worst = first;
    boxes.push_back(second);
  }
  int entry = 0;
  for (const Box& box : boxes) palette->colours_[entry++] = MeanColour(box);
  // The ramp starts from the colour that covers most of the picture.
  const auto heaviest =
      std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.weight < b.weight; });
  const GifColour base = heaviest != boxes.end() ? MeanColour(*heaviest) : GifColour{0, 0, 0};
  for (int step = 1; step <= kWhiteRampEntries; ++step) {
    const auto towardsWhite = [&](uint8_t c) {
      return static_cast<uint8_t>(c + ((255 - c) * step + kWhiteRampEntries / 2) / kWhiteRampEntries);
    };
    palette->colours_[entry++] = GifColour{towardsWhite(base.red), towardsWhite(base.green), towardsWhite(base.blue)};
  }
  // Too few colours for the cut: the rest repeat the last entry (white),
  // and so does the unused one.
  for (; entry < kColours; ++entry) palette->colours_[entry] = palette->colours_[entry - 1];
  for (int i = 0; i < kColours; ++i) {
    palette->red_[i] = palette->colours_[i].red;
    palette->green_[i] = palette->colours_[i].green;
    palette->blue_[i] = palette->colours_[i].blue;
  }
  palette->chosenFidelity_ = palette->MeasureFidelity(frame);
  return palette;
}

std::shared_ptr<const GifPalette> GifPalette::KeepOrChoose(const vengine::RgbImage& frame,
                                                          std::shared_ptr<const GifPalette> previous) {
  if (previous != nullptr && previous->Fits(frame)) return previous;
  return ChooseFor(frame);
}

bool GifPalette::Fits(const vengine::RgbImage& frame) const {
  const Fidelity now = MeasureFidelity(frame);
  // Room for the snow moving over the picture; a new background, a text
  // box or a change of light goes beyond it.
  return now.meanSquaredError <= 1.5 * chosenFidelity_.meanSquaredError + 2.0 &&
         now.farShare <= 2.0 * chosenFidelity_.farShare + 0.002;
}

GifPalette::Fidelity GifPalette::MeasureFidelity(const vengine::RgbImage& frame) const {
  const size_t pixels = frame.rgb.size() / 3;
  const size_t stride = std::max<size_t>(1, pixels / kFitSamples);
  double squaredError = 0;
  size_t far = 0, samples = 0;
  for (size_t i = 0; i < pixels; i += stride, ++samples) {
    const uint8_t* p = &frame.rgb[i * 3];
    const Mix mix = MixFor(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
    int error = 0;
    const int channel[3] = {p[0], p[1], p[2]};
    const int32_t* entries[3] = {red_.data(), green_.data(), blue_.data()};
    for (int a = 0; a < 3; ++a) {
      // The mix's colour in 64ths, against the pixel's.
      const int shown = entries[a][mix.low] * (64 - mix.mix) + entries[a][mix.high] * mix.mix;
      const int d = (channel[a] * 64 - shown + 32) / 64;
      error += d * d;
    }
    squaredError += error;
    if (error > kFarSquaredError) ++far;
  }
  if (samples == 0) return Fidelity{};
  return Fidelity{squaredError / static_cast<double>(samples), static_cast<double>(far) / static_cast<double>(samples)};
}

GifPalette::Mix GifPalette::MixFor(uint32_t rgb) const {
  std::atomic<uint64_t>& slot = mixCache_[CacheSlot(rgb)];
  const uint64_t cached = slot.load(std::memory_order_relaxed);
  if ((cached >> 63) != 0 && (cached >> 24 & 0xFFFFFF) == rgb)
    return Mix{static_cast<uint8_t>(cached >> 16), static_cast<uint8_t>(cached >> 8), static_cast<uint8_t>(cached)};
  const Mix mix = WorkOutMix(rgb);
  slot.store(uint64_t{1} << 63 | uint64_t{rgb} << 24 | uint64_t{mix.low} << 16 | uint64_t{mix.high} << 8 | mix.mix,
             std::memory_order_relaxed);
  return mix;
}

// The nearest entry, and the entry to mix with it: of every line from the
// nearest entry to another, the one whose closest point to the colour
// leaves the least error, counting also the grain of the mix (a mix of
// share t of two entries d apart varies by t (1 - t) d^2 about its mean),
// so that near entries are mixed before far ones.
GifPalette::Mix GifPalette::WorkOutMix(uint32_t rgb) const {
  const int r = Channel(rgb, 0), g = Channel(rgb, 1), b = Channel(rgb, 2);
  int nearest = 0, nearestDistance = 1 << 30;
  for (int i = 0; i < kUsedEntries; ++i) {
    const int dr = red_[i] - r, dg = green_[i] - g, db = blue_[i] - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < nearestDistance) nearestDistance = d, nearest = i;
  }
  Mix best{static_cast<uint8_t>(nearest), static_cast<uint8_t>(nearest), 0};
  // Within a level a channel, the nearest entry alone shows the colour.
  if (nearestDistance <= 3) return best;
  // The grain counts for half: the eye, like a blur of a few pixels, takes
  // part of it out, and a grainy moving flake costs the GIF many bytes.
  constexpr double kGrainWeight = 0.5;
  double bestScore = nearestDistance;
  const int pr = red_[nearest], pg = green_[nearest], pb = blue_[nearest];
  for (int i = 0; i < kUsedEntries; ++i) {
    const int er = red_[i] - pr, eg = green_[i] - pg, eb = blue_[i] - pb;
    const int length = er * er + eg * eg + eb * eb;
    if (length == 0) continue;
    const int along = (r - pr) * er + (g - pg) * eg + (b - pb) * eb;
    if (along <= 0) continue;
    // The share of entry i, in 64ths, as the threshold matrix shows it.
    const int share = std::min(64, (along * 64 + length / 2) / length);
    if (share == 0) continue;
    const double t = share / 64.0;
    const double mr = pr + t * er - r, mg = pg + t * eg - g, mb = pb + t * eb - b;
    const double score = mr * mr + mg * mg + mb * mb + kGrainWeight * t * (1 - t) * length;
    if (score < bestScore) {
      bestScore = score;
      best = Mix{static_cast<uint8_t>(nearest), static_cast<uint8_t>(i), static_cast<uint8_t>(share)};
    }
  }
  return best;
}

void GifPalette::Dither(const vengine::RgbImage& frame, uint8_t* indices) const {
  const uint8_t* p = frame.rgb.data();
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* thresholds = kThresholds[y & 7];
    // A run of one colour along the row is worked out once.
    uint32_t last = 0xFFFFFFFFu;
    Mix mix;
    for (int x = 0; x < frame.width; ++x, p += 3) {
      const uint32_t rgb = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      if (rgb != last) mix = MixFor(rgb), last = rgb;
      *indices++ = thresholds[x & 7] < mix.mix ? mix.high : mix.low;
    }
  }
}

}  // namespace preview
