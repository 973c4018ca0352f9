// The heap blocks that hold every buffer the filter owns: 16-byte aligned,
// zero-filled, with the heap block's address and the requested size stored
// just below the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "plugin/filter_state.h"

namespace {

// Where the heap block's address is kept below the block, and how much the
// block asks of the heap beyond its rounded size: p - 8 and 23 bytes on the
// 32-bit target, p - 16 and 31 bytes on 64-bit builds.
constexpr uintptr_t kRawSlot = sizeof(void*) == 4 ? 8 : 16;
constexpr uint64_t kSlack = sizeof(void*) == 4 ? 23 : 31;

// Records what the heap is asked for, and refuses requests when told to.
std::vector<size_t> gHeapRequests;
bool gRefuseHeap = false;
bool RecordHeapRequest(size_t bytes) {
  gHeapRequests.push_back(bytes);
  return gRefuseHeap;
}

class AlignedBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHooks_ = gPlatformTestHooks;
    gHeapRequests.clear();
    gRefuseHeap = false;
    gPlatformTestHooks.heapShouldFail = RecordHeapRequest;
    liveAtStart_ = PlatformLiveHeapBlocks();
  }
  void TearDown() override {
    gPlatformTestHooks = savedHooks_;
    EXPECT_EQ(PlatformLiveHeapBlocks(), liveAtStart_) << "a block was not given back";
  }

  PlatformTestHooks savedHooks_{};
  int64_t liveAtStart_ = 0;
};

uintptr_t RawAddressOf(const void* block) {
  uintptr_t raw;
  std::memcpy(&raw, static_cast<const uint8_t*>(block) - kRawSlot, sizeof raw);
  return raw;
}

uint32_t SizeWordOf(const void* block) {
  uint32_t size;
  std::memcpy(&size, static_cast<const uint8_t*>(block) - 4, sizeof size);
  return size;
}

TEST_F(AlignedBlock, ZeroSizeAllocatesNothingAndFreeOfNullDoesNothing) {
  EXPECT_EQ(AllocAligned(0), nullptr);
  EXPECT_TRUE(gHeapRequests.empty()) << "size 0 must not reach the heap";
  EXPECT_EQ(PlatformLiveHeapBlocks(), liveAtStart_);
  FreeAligned(nullptr);
  EXPECT_EQ(PlatformLiveHeapBlocks(), liveAtStart_);
}

TEST_F(AlignedBlock, SizeWordAndAlignment) {
  const uint32_t sizes[] = {1, 2, 15, 16, 17, 31, 32, 33, 100, 4095, 4096, 65537};
  for (uint32_t size : sizes) {
    SCOPED_TRACE(size);
    gHeapRequests.clear();
    uint8_t* block = static_cast<uint8_t*>(AllocAligned(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(SizeWordOf(block), size);
    EXPECT_EQ(AlignedBlockSize(block), size);

    // One heap request of the rounded size plus the header slack.
    const uint64_t rounded = (uint64_t{size} + 15) & ~uint64_t{15};
    ASSERT_EQ(gHeapRequests.size(), 1u);
    EXPECT_EQ(gHeapRequests[0], rounded + kSlack);

    // The block lies in the heap block, 8 to 23 (32-bit) or 16 to 31
    // (64-bit) bytes after its start, and ends inside it.
    const uintptr_t raw = RawAddressOf(block);
    const uintptr_t offset = reinterpret_cast<uintptr_t>(block) - raw;
    EXPECT_GE(offset, kRawSlot);
    EXPECT_LE(offset, kRawSlot + 15);
    EXPECT_LE(offset + rounded, rounded + kSlack);

    // Zero-filled over the whole usable size (at least 16 bytes), and all of
    // it writable; the sanitizer build sees any byte outside the heap block.
    ASSERT_GE(rounded, 16u);
    bool allZero = true;
    for (uint64_t i = 0; i < rounded; ++i) allZero = allZero && block[i] == 0;
    EXPECT_TRUE(allZero);
    std::memset(block, 0xA5, static_cast<size_t>(rounded));
    EXPECT_EQ(SizeWordOf(block), size) << "the usable bytes overlap the size word";
    FreeAligned(block);
  }
}

TEST_F(AlignedBlock, FreeGivesTheHeapBlockBack) {
  void* first = AllocAligned(40);
  void* second = AllocAligned(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(PlatformLiveHeapBlocks(), liveAtStart_ + 2);
  FreeAligned(first);
  EXPECT_EQ(PlatformLiveHeapBlocks(), liveAtStart_ + 1);
  FreeAligned(second);
  EXPECT_EQ(PlatformLiveHeapBlocks(), liveAtStart_);
}

TEST_F(AlignedBlock, HeapFailureGivesNull) {
  gRefuseHeap = true;
  EXPECT_EQ(AllocAligned(64), nullptr);
  EXPECT_EQ(gHeapRequests.size(), 1u);
  EXPECT_EQ(PlatformLiveHeapBlocks(), liveAtStart_);
}

// Rounding a size near 4 GiB up to 16 and adding the header must not wrap
// to a small request: on the 32-bit target such sizes never reach the heap,
// on 64-bit builds the heap is asked for the full amount (and refuses here).
TEST_F(AlignedBlock, SizesNearTheTopOfTheRangeNeverWrap) {
  gRefuseHeap = true;
  const uint32_t sizes[] = {0xFFFFFFFFu, 0xFFFFFFF1u, 0xFFFFFFF0u, 0xFFFFFFE9u, 0xFFFFFFD0u,
                           0x80000000u};
  for (uint32_t size : sizes) {
    SCOPED_TRACE(size);
    gHeapRequests.clear();
    EXPECT_EQ(AllocAligned(size), nullptr);
    const uint64_t wanted = ((uint64_t{size} + 15) & ~uint64_t{15}) + kSlack;
    if (wanted > SIZE_MAX) {
      EXPECT_TRUE(gHeapRequests.empty());
    } else {
      ASSERT_EQ(gHeapRequests.size(), 1u);
      EXPECT_EQ(gHeapRequests[0], wanted);
    }
  }
}

}  // namespace
