// Replay after replay, the memory one replay frees is there for the next:
// the blocks of a 1920 x 1080 replay taken and freed three times fault in
// their pages once, not every time.
#include "tools/preview/play/replay_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace preview_test {
namespace {

#if !defined(__SANITIZE_ADDRESS__) && defined(__GLIBC__)
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}
#endif

TEST(ReplayMemory, AReplaysBlocksComeBackWithoutFaultingInAgain) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
  GTEST_SKIP() << "the sanitizers' allocator (or a C library other than glibc) keeps its own memory";
#else
  preview::KeepFreedMemoryForReplays();
  // Five surfaces of 1920 x 1080 x 4 bytes and a checkpoint's copies.
  const std::vector<size_t> sizes = {8294400, 8294400, 8294400, 8294400, 8294400, 27262976};
  size_t pages = 0;
  for (const size_t size : sizes) pages += size / 4096;
  long lastRound = 0;
  for (int round = 0; round < 3; ++round) {
    const long before = MinorFaults();
    std::vector<char*> blocks;
    for (const size_t size : sizes) {
      blocks.push_back(static_cast<char*>(std::malloc(size)));
      ASSERT_NE(blocks.back(), nullptr);
      std::memset(blocks.back(), round + 1, size);
    }
    for (char* block : blocks) std::free(block);
    lastRound = MinorFaults() - before;
  }
  EXPECT_LT(lastRound, static_cast<long>(pages / 10)) << "of " << pages << " pages";
#endif
}

}  // namespace
}  // namespace preview_test
