// Image records of any bytes through the engine's archive into
// LoadFlakeImage and SetLayerRegion, then drawn: flakes of the loaded
// images fall behind and in front of the loaded masks, so every alpha byte
// and mask byte that the filter keeps is also read.
//
// The records go in unchecked (the engine's own validation would refuse
// most of them); the engine's decoder still writes no more than the bit
// buffer that the record's bitCount sizes, as the real decoder does. A
// record is either raw bytes or, so that the decoder has a stream to
// unpack, a bit stream of the fuzzer's packed by the engine, with any
// header words over it.
//
// Two folds keep each input fast without losing a case: an image whose
// pixel count fits 32 bits but exceeds 64 Ki pixels is made smaller (far
// larger than the small screens here, and beyond that a block only costs
// time to clear), and a bit buffer beyond 64 KiB is cut down. Sizes that are 0,
// negative or whose product does not fit 32 bits reach the filter as they
// are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/image_record.h"
#include "fuzz/byte_reader.h"
#include "fuzz/filter_session.h"
#include "plugin/filter_state.h"

namespace {

using fuzz::ByteReader;
using fuzz::FilterSession;
using vengine::ArgList;

constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 16;
constexpr uint32_t kMaxFuzzBitBufferBytes = uint32_t{1} << 16;
constexpr size_t kMaxPackedBytes = 4096;
constexpr int32_t kMaxFuzzFlakes = 48;
const char* const kNames[2] = {"first", "second"};

struct ScreenSize {
  int32_t width, height;
};
constexpr ScreenSize kScreens[4] = {{37, 23}, {37, 23}, {9, 5}, {64, 3}};

void Fold(int32_t* width, int32_t* height, uint32_t* bitCount) {
  if (*width > 0 && *height > 0) {
    const uint64_t pixels = static_cast<uint64_t>(*width) * static_cast<uint64_t>(*height);
    if (pixels <= UINT32_MAX && pixels > kMaxFuzzPixels) {
      *width = 1 + *width % 1024;
      *height = 1 + *height % 64;
    }
  }
  if ((*bitCount >> 3) + 1u > kMaxFuzzBitBufferBytes) *bitCount &= (kMaxFuzzBitBufferBytes << 3) - 1u;
}

std::vector<uint8_t> Record(ByteReader& in) {
  const uint8_t mode = in.U8();
  int32_t width = in.Number();
  int32_t height = in.Number();
  uint32_t bitCount = static_cast<uint32_t>(in.Number());
  Fold(&width, &height, &bitCount);
  const size_t length = in.U16() % kMaxPackedBytes;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < length && !in.AtEnd(); ++i) bytes.push_back(in.U8());
  std::vector<uint8_t> record;
  if (mode & 1) {
    // The fuzzer's bytes are the bit stream itself.
    record = vengine::PackBitStream(bytes.data(), bytes.size(), bitCount, width, height);
  } else {
    vengine::ImageRecordHeader header;
    header.packedLength = static_cast<uint32_t>(bytes.size());
    header.bitCount = bitCount;
    header.width = width;
    header.height = height;
    record = vengine::BuildRecord(header, bytes.data(), bytes.size());
  }
  // A packed length that lies, either way.
  if (mode & 2) vengine::WriteWordLE(record.data() + 12, static_cast<uint32_t>(in.Number()));
  return record;
}

void Script(FilterSession& session, ByteReader& in) {
  while (!in.AtEnd()) {
    const uint8_t op = in.U8();
    const char* name = kNames[(op >> 7) & 1];
    switch (op % 8) {
      case 0: case 1:
        session.Command(ArgList().Num(CommandLoadFlakeImage).Str(name).Num(in.Number()), "LoadFlakeImage");
        break;
      case 2: case 3: {
        ArgList list = ArgList().Num(CommandSetLayerRegion).Num(in.Number()).Str(name);
        const uint8_t form = in.U8();
        if (form & 1) list.Num(in.Number()).Num(in.Number());
        if (form & 2) list.Num(in.Number());
        session.Command(list, "SetLayerRegion");
        break;
      }
      case 4: {
        ArgList list = ArgList().Num(CommandAddFlakeGroup).Num(in.Number()).Num(in.Number()).Num(1 + static_cast<int32_t>(in.Below(8)));
        list.Num(in.Number());
        if (op & 0x40) list.Num(1);
        // A few dozen flakes draw every image and mask byte there is to
        // draw on these screens; more only slow the frames down.
        if (gState->totalFlakes < kMaxFuzzFlakes) session.Command(list, "AddFlakeGroup");
        break;
      }
      case 5:
        session.Command(ArgList().Num(CommandShowLayers).Num(in.Number()).Num(in.U8() & 1), "ShowLayers");
        break;
      case 6:
        session.Command(ArgList().Num(CommandSetLayerClip).Num(in.Number()).Num(in.Number()).Num(in.Number()).Num(in.Number()).Num(in.Number()),
                        "SetLayerClip");
        break;
      default: {
        session.Command(ArgList().Num(CommandStartSnow), "StartSnow");
        const int32_t frames = 1 + static_cast<int32_t>(in.Below(4));
        for (int32_t i = 0; i < frames; ++i) session.Tick(42);
        if (op & 0x40) session.Command(ArgList().Num(CommandStopSnow), "StopSnow");
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const uint8_t setup = in.U8();
  const ScreenSize screen = kScreens[setup % 4];
  const CpuFeatureWords cpu = (setup & 4) ? CpuFeatureWords{(1u << 23) | (1u << 25), 0} : CpuFeatureWords{0, 0};
  FilterSession session(screen.width, screen.height, 1, cpu);
  vengine::Engine& engine = session.engine();
  const int32_t surface = engine.CreateSurface(screen.width, screen.height);
  engine.FillSurface(surface, 0, 0, screen.width, screen.height, vengine::Rgb{10, 80, 160});
  engine.SwitchScreen(surface, 0, 0);
  engine.Images().AddUncheckedRecord(kNames[0], Record(in));
  if (setup & 8) engine.Images().AddUncheckedRecord(kNames[1], Record(in));
  Script(session, in);
  return 0;
}
