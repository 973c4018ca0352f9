// Whether Windows saves the XMM registers: one SSE instruction executed
// under an exception frame of our own. The frame is linked into the
// thread's chain at fs:[0] by hand, the way every Win32 system walks it, so
// the probe needs no import and no compiler support for structured
// exceptions. (IsProcessorFeaturePresent is not there on every system the
// module serves, and where it is, it answers for the processor, not for
// what the system saves.)
#include <windows.h>

#include "platform/platform.h"
#include "platform/test_hooks.h"

#if defined(__i386__)

namespace {

// A registration record as the system reads it (the next record, then the
// handler), followed by what our handler needs: where to resume and which
// instruction it guards.
struct GuardFrame {
  GuardFrame* next;
  void* handler;
  uintptr_t resumeAt;
  uintptr_t guardedAt;
};

// Takes only a fault of the guarded instruction itself: the thread goes on
// after it with EAX 0. Everything else, and every unwind, goes on to the
// next frame of the chain.
extern "C" EXCEPTION_DISPOSITION __cdecl SnowGuardHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                          CONTEXT* context, void*) {
  const GuardFrame* frame = static_cast<const GuardFrame*>(establisherFrame);
  if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) return ExceptionContinueSearch;
  if (reinterpret_cast<uintptr_t>(record->ExceptionAddress) != frame->guardedAt) return ExceptionContinueSearch;
  context->Eip = frame->resumeAt;
  context->Eax = 0;
  return ExceptionContinueExecution;
}

// Defines a function, never inlined, that runs one instruction with a
// GuardFrame at the head of the thread's chain and takes the frame off
// again: true when the instruction ran, false when it faulted and the
// handler skipped it. The frame lives on the stack between the pushes and
// the pops, inside the one statement.
#define SNOW_GUARDED_INSTRUCTION_RUNS(name, instruction) \
  __attribute__((noinline)) bool name() {                \
    uint32_t ran;                                        \
    __asm__ volatile(                                    \
        "pushl $1f\n\t"                                  \
        "pushl $2f\n\t"                                  \
        "pushl %[handler]\n\t"                           \
        "pushl %%fs:0\n\t"                               \
        "movl %%esp, %%fs:0\n\t"                         \
        "movl $1, %%eax\n"                               \
        "1:\n\t" instruction "\n"                        \
        "2:\n\t"                                         \
        "popl %%fs:0\n\t"                                \
        "addl $12, %%esp"                                \
        : "=&a"(ran)                                     \
        : [handler] "r"(&SnowGuardHandler)               \
        : "memory", "cc");                               \
    return ran != 0;                                     \
  }

// MOVAPS of a register onto itself changes nothing and faults exactly when
// the system has not enabled the XMM registers. Named for its instruction
// set: the module's instruction scan allows XMM registers only in such
// functions.
SNOW_GUARDED_INSTRUCTION_RUNS(XmmMoveRunsSse, "movaps %%xmm0, %%xmm0")

}  // namespace

bool PlatformXmmStateSaved() {
  bool hooked = false;
  if (platform_hooks::XmmStateSaved(&hooked)) return hooked;
  return XmmMoveRunsSse();
}

#if SNOW_PLATFORM_TEST_HOOKS

namespace {

uintptr_t ThreadFrameChain() {
  uintptr_t head;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

// UD2 faults with an invalid opcode on every processor.
SNOW_GUARDED_INSTRUCTION_RUNS(InvalidOpcodeRuns, "ud2")

}  // namespace

bool PlatformGuardCatchesAnInvalidOpcode() {
  const uintptr_t before = ThreadFrameChain();
  const bool ran = InvalidOpcodeRuns();
  return !ran && ThreadFrameChain() == before;
}

#endif

#else

// 64-bit Windows always saves the XMM registers: its ABI keeps values in them.
bool PlatformXmmStateSaved() {
  bool hooked = false;
  if (platform_hooks::XmmStateSaved(&hooked)) return hooked;
  return true;
}

#endif
