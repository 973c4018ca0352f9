// The filter's only window on the operating system and the processor.
//
// On Windows these call the Win32 kernel, user and multimedia functions; on
// other systems a stand-in of our own serves the same contract so that the
// filter's logic runs and is tested natively.
//
// The test hooks exist only in the build of this layer that the tests,
// tools and fuzzers link (SNOW_PLATFORM_TEST_HOOKS, the snow_core library);
// the module revi.vov is built from the same sources without them, so its
// heap, clock and priority calls go straight to the system.
#ifndef SNOW_PLATFORM_PLATFORM_H
#define SNOW_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>

#if !defined(_WIN32)
#include "snow/native_clock.h"
#endif

constexpr uint32_t kHighPriorityClass = 128;  // HIGH_PRIORITY_CLASS

// Zero-filled block from the process heap, or null.
void* PlatformHeapAlloc(size_t bytes);
void PlatformHeapFree(void* block);

// GetPriorityClass / SetPriorityClass of the current process.
uint32_t PlatformGetPriorityClass();
void PlatformSetPriorityClass(uint32_t priorityClass);

// timeGetTime: milliseconds, wrapping at 2^32. Natively, a host may drive
// this clock through the module's SnowDriveClock (snow/native_clock.h).
uint32_t PlatformTimeMs();

#if !defined(_WIN32)
// The clock PlatformTimeMs reads from now on, for SnowDriveClock
// (plugin/native_clock.cpp); null gives it back the system's monotonic
// clock. The stand-in's only: Windows always reads timeGetTime.
void PlatformDriveClock(SnowClockFn clock);
#endif

// Win32 rectangles: left, top, right, bottom with right and bottom exclusive.
struct PlatformRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
void PlatformSetRect(PlatformRect* rect, int32_t left, int32_t top,
                     int32_t right, int32_t bottom);
// UnionRect and IntersectRect: an empty result is all zeros; the result
// tells whether it is non-empty.
bool PlatformUnionRect(PlatformRect* out, const PlatformRect* a,
                       const PlatformRect* b);
bool PlatformIntersectRect(PlatformRect* out, const PlatformRect* a,
                           const PlatformRect* b);

// CPUID: EDX of the standard feature leaf 1 and of the extended leaf
// 0x80000001, ECX of leaf 1 and EBX of leaf 7 (subleaf 0); a leaf the
// processor does not have reads as 0. enabledState: the low word of XCR0,
// the register states the system has enabled and saves (XGETBV), read
// only where leaf 1 reports OSXSAVE, else 0.
struct CpuFeatureWords {
  uint32_t standardEdx;
  uint32_t extendedEdx;
  uint32_t standardEcx = 0;
  uint32_t leaf7Ebx = 0;
  uint32_t enabledState = 0;
};
CpuFeatureWords PlatformProbeCpu();
// Leaf 1 ECX: the system has set CR4.OSXSAVE, so XGETBV reads XCR0.
constexpr uint32_t kCpuidOsxsave = 1u << 27;

// Whether the system saves the XMM registers across thread switches, so
// that instructions on them run. The system says so only by setting
// CR4.OSFXSR, which a program cannot read; without it the first such
// instruction faults with an invalid opcode. On Windows one SSE
// instruction is executed under an exception frame of its own (no import
// is needed); on the native x86-64 build the ABI itself keeps values in
// XMM registers. Call only where CPUID reports SSE.
bool PlatformXmmStateSaved();

#if SNOW_PLATFORM_TEST_HOOKS
// Test hooks, all null until a test that links the filter statically sets
// them to take over the clock, to fake the processor, to observe every
// priority change, or to make the heap fail.
struct PlatformTestHooks {
  uint32_t (*timeMs)();
  void (*prioritySet)(uint32_t priorityClass);
  uint32_t (*priorityGet)();
  bool (*cpu)(CpuFeatureWords* out);       // true: use *out
  bool (*xmmStateSaved)(bool* out);        // true: use *out
  bool (*heapShouldFail)(size_t bytes);    // true: the allocation fails
};
extern PlatformTestHooks gPlatformTestHooks;

// Called by the heap functions for every block taken (+1) or given back (-1).
void PlatformCountHeapBlock(int64_t change);

// Live heap blocks taken through PlatformHeapAlloc, for leak checks.
int64_t PlatformLiveHeapBlocks();

#if defined(_WIN32) && defined(__i386__)
// The exception frame of PlatformXmmStateSaved around an instruction that
// faults on every processor (UD2): true when the fault was caught, the
// instruction skipped and the thread's frame chain left as it was.
bool PlatformGuardCatchesAnInvalidOpcode();
#endif
#endif

#endif
