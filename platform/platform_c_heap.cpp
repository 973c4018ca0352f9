// The heap and the priority class on systems without the Win32 services
// (Linux and the web page): the C heap, and a priority class kept in
// memory, since nothing else reads it there.
#include <cstdlib>

#include "platform/platform.h"
#include "platform/test_hooks.h"

namespace {

constexpr uint32_t kNormalPriorityClass = 32;
uint32_t gPriorityClass = kNormalPriorityClass;

}  // namespace

void* PlatformHeapAlloc(size_t bytes) {
  if (platform_hooks::HeapShouldFail(bytes)) return nullptr;
  void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (block != nullptr) platform_hooks::CountHeapBlock(+1);
  return block;
}

void PlatformHeapFree(void* block) {
  if (block == nullptr) return;
  platform_hooks::CountHeapBlock(-1);
  std::free(block);
}

uint32_t PlatformGetPriorityClass() {
  uint32_t hooked = 0;
  if (platform_hooks::PriorityGet(&hooked)) return hooked;
  return gPriorityClass;
}

void PlatformSetPriorityClass(uint32_t priorityClass) {
  gPriorityClass = priorityClass;
  platform_hooks::PrioritySet(priorityClass);
}
