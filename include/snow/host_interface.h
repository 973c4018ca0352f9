// The interface between the Vandrel engine and an external filter module.
//
// Everything an engine needs to drive revi.vov, and everything the filter
// needs of the engine, is declared here and nowhere else. The layout is
// pinned: any engine built with the same compiler can use this header.
//
//  * ScriptArg: a 32-bit kind, then a pointer-sized value (on the 32-bit
//    Windows target both are 32 bits wide).
//  * HostServices: a class whose virtual table holds exactly the eighteen
//    operations below, in this order, followed by four data members. It has
//    no virtual destructor so that nothing else enters the table.
//  * The four exports use the C calling convention and undecorated names.
#ifndef SNOW_HOST_INTERFACE_H
#define SNOW_HOST_INTERFACE_H

#include <cstdint>

// windows.h defines LoadImage as a macro (LoadImageA) that would rename
// the archive operation below. This header leaves its includer's macros
// alone: a file that includes windows.h first undefines LoadImage itself.
#ifdef LoadImage
#error "LoadImage is a macro here (windows.h): #undef LoadImage before including snow/host_interface.h"
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define SNOW_CDECL __cdecl
#else
#define SNOW_CDECL
#endif

// Script argument kinds.
enum : int32_t {
  ArgNumberRef = 1,  // value is resolved by ResolveNumberRef
  ArgNumberVar = 2,  // value is resolved by ResolveNumberVar
  ArgString = 3,     // value is a pointer to the text
  ArgNumber = 4,     // value is the number itself
  ArgStringVar = 7,  // value is resolved by ResolveStringVar
};

struct ScriptArg {
  int32_t kind;
  intptr_t value;
};

struct SurfacePoint {
  int32_t x;
  int32_t y;
};

struct SurfaceSize {
  int32_t width;
  int32_t height;
};

// Result codes of commands and of the filter's argument access.
enum : int32_t {
  FILTER_OK = 0,
  FILTER_ERROR = 65534,
};

// The script commands: the number that opens a FilterFunc argument list,
// and the word a scene names it by (also the name of the filter's function
// for it). This one table gives the FilterCommand numbers below, the
// filter's dispatch and the tools' command words: X(number, word) for each,
// in the order of the numbers.
#define SNOW_FILTER_COMMANDS(X) \
  X(0, LoadFlakeImage)          \
  X(1, SetLayerRegion)          \
  X(2, AddFlakeGroup)           \
  X(3, ShowLayers)              \
  X(4, SetLayerClip)            \
  X(5, BindMirrorSurface)       \
  X(6, StartSnow)               \
  X(7, TogglePause)             \
  X(8, StopSnow)                \
  X(9, SetWind)

// A number outside 0 to FilterCommandCount - 1 does nothing and returns
// FILTER_OK.
#define SNOW_COMMAND_NUMBER(number, word) Command##word = number,
#define SNOW_COMMAND_ONE(number, word) +1
enum FilterCommand : int32_t {
  SNOW_FILTER_COMMANDS(SNOW_COMMAND_NUMBER)
  FilterCommandCount = 0 SNOW_FILTER_COMMANDS(SNOW_COMMAND_ONE),
};
#undef SNOW_COMMAND_ONE
#undef SNOW_COMMAND_NUMBER

// The table lists the numbers in order from 0, so that a table made from it
// is indexed by number.
constexpr bool FilterCommandsInOrder() {
#define SNOW_COMMAND_NUMBER_ONLY(number, word) number,
  constexpr int32_t numbers[] = {SNOW_FILTER_COMMANDS(SNOW_COMMAND_NUMBER_ONLY)};
#undef SNOW_COMMAND_NUMBER_ONLY
  for (int32_t i = 0; i < FilterCommandCount; ++i)
    if (numbers[i] != i) return false;
  return true;
}
static_assert(FilterCommandsInOrder(), "SNOW_FILTER_COMMANDS lists the numbers 0, 1, 2, ... in order");

// What a timer callback returns on every call.
enum : int32_t { TIMER_DONE = 65526 };

typedef int32_t(SNOW_CDECL* TimerCallback)(int32_t);

class HostDecoder {
 public:
  virtual int32_t Unpack(void* dest, const void* packed, int32_t packedLength,
                         int32_t zero) = 0;
  virtual int32_t WaitIdle() = 0;

 protected:
  ~HostDecoder() = default;
};

class HostArchive {
 public:
  // Returns an image record (released with HostServices::FreeImageRecord)
  // or null when the archive holds no image of that name.
  virtual const void* LoadImage(const char* name, int32_t a, int32_t b,
                                int32_t c) = 0;

 protected:
  ~HostArchive() = default;
};

class HostServices {
 public:
  virtual int32_t GetScreenSurface() = 0;
  virtual uint8_t* GetSurfaceBits(int32_t id) = 0;
  virtual void GetSurfaceOrigin(SurfacePoint* out, int32_t id) = 0;
  virtual void GetSurfaceSize(SurfaceSize* out, int32_t id) = 0;
  virtual int32_t SetScreenSurface(int32_t id, int32_t x, int32_t y) = 0;
  virtual uint8_t* AllocSurfaceBits(int32_t id, int32_t width,
                                    int32_t height) = 0;
  virtual void FreeSurfaceBits(int32_t id) = 0;
  virtual int32_t ResolveNumberVar(intptr_t value, int32_t* out) = 0;
  virtual int32_t ResolveNumberRef(intptr_t value, int32_t* out) = 0;
  virtual int32_t ResolveStringVar(intptr_t value, const char** out) = 0;
  virtual const ScriptArg* NextScriptArg(const ScriptArg* node) = 0;
  virtual void FreeImageRecord(const void* record) = 0;
  virtual int32_t PresentRect(int32_t id, int32_t x, int32_t y, int32_t w,
                              int32_t h, int32_t x2, int32_t y2,
                              int32_t zero) = 0;
  virtual int32_t AllocSurfaceId(int32_t* out) = 0;
  virtual void FreeSurfaceId(int32_t id) = 0;
  virtual uintptr_t AddTimer(TimerCallback callback, int32_t period,
                             int32_t zero) = 0;
  virtual void RemoveTimer(uintptr_t handle) = 0;
  virtual int32_t Random(int32_t a, int32_t b) = 0;

  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  HostDecoder* Decoder = nullptr;
  HostArchive* Archive = nullptr;

 protected:
  ~HostServices() = default;
};

// Offsets of an image record as the archive hands it out. All words are
// 32-bit little-endian; bytes 0 to 11 belong to the engine.
enum : uint32_t {
  kRecordPackedLengthOffset = 12,
  kRecordBitCountOffset = 16,
  kRecordWidthOffset = 20,
  kRecordHeightOffset = 24,
  kRecordPackedDataOffset = 28,
};

// The exports of the filter module, and their types for an engine that
// resolves them by name.
extern "C" {
typedef int32_t(SNOW_CDECL* CreateFilterFn)(HostServices* host);
typedef int32_t(SNOW_CDECL* DeleteFilterFn)();
typedef int32_t(SNOW_CDECL* FilterFuncFn)(const ScriptArg* first);
typedef int32_t(SNOW_CDECL* HookDrawDCFn)(int32_t surfaceId, int32_t x,
                                          int32_t y, int32_t width,
                                          int32_t height, int32_t srcX,
                                          int32_t srcY);
}

#endif
