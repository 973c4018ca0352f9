#include <cstring>

#include "platform/platform.h"
#include "plugin/filter_state.h"

namespace {

// The heap block's address sits two pointer widths below the block: at
// p - 8 on the 32-bit target, p - 16 on 64-bit builds. The size word is
// always the 32-bit word at p - 4.
constexpr uintptr_t kRawSlot = 2 * sizeof(void*);
constexpr uintptr_t kSlack = 15 + kRawSlot;  // 23 on the 32-bit target

}  // namespace

void* AllocAligned(uint32_t size) {
  if (size == 0) return nullptr;
  const uint64_t rounded = (static_cast<uint64_t>(size) + 15u) & ~uint64_t{15};
  const uint64_t total = rounded + kSlack;
  if (total > static_cast<uint64_t>(SIZE_MAX)) return nullptr;
  uint8_t* raw = static_cast<uint8_t*>(PlatformHeapAlloc(static_cast<size_t>(total)));
  if (raw == nullptr) return nullptr;
  const uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + kSlack) & ~uintptr_t{15};
  uint8_t* block = reinterpret_cast<uint8_t*>(p);
  std::memcpy(block - kRawSlot, &raw, sizeof raw);
  std::memcpy(block - 4, &size, sizeof size);
  return block;
}

void FreeAligned(void* block) {
  if (block == nullptr) return;
  void* raw;
  std::memcpy(&raw, static_cast<uint8_t*>(block) - kRawSlot, sizeof raw);
  PlatformHeapFree(raw);
}

uint32_t AlignedBlockSize(const void* block) {
  uint32_t size = 0;
  if (block != nullptr) std::memcpy(&size, static_cast<const uint8_t*>(block) - 4, sizeof size);
  return size;
}
