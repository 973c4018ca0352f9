#include "web/linked_filter.h"

#include <cstdint>
#include <cstring>

#include "plugin/exports.h"
#include "snow/native_clock.h"
#include "snow/native_filter_snapshot.h"
#include "snow/native_flake_counts.h"
#include "snow/native_frame_drawing.h"
#include "snow/native_frame_due.h"

// The native module's own exports (plugin/native_*.cpp); the headers in
// snow/ give their types and names only, since a host finds them by name.
extern "C" {
void SnowDriveClock(SnowClockFn clock);
int32_t SnowCountLayerFlakes(uint32_t layer, uint32_t* falling, uint32_t* waiting);
void SnowSetFrameDrawing(int32_t movesOnly);
int32_t SnowNextFrameDue(uint32_t* dueMs);
uint64_t SnowSaveFilterState(void* buffer, uint64_t capacity);
int32_t SnowRestoreFilterState(const void* buffer, uint64_t size);
}

namespace snow_web {

namespace {

using AnyFunction = void (*)();

struct NamedExport {
  const char* name;
  AnyFunction function;
};

// void (*)() is the generic function type that any other casts to and back.
const NamedExport kExports[] = {
    {"CreateFilter", reinterpret_cast<AnyFunction>(&CreateFilter)},
    {"DeleteFilter", reinterpret_cast<AnyFunction>(&DeleteFilter)},
    {"FilterFunc", reinterpret_cast<AnyFunction>(&FilterFunc)},
    {"Hook_DrawDC", reinterpret_cast<AnyFunction>(&Hook_DrawDC)},
    {kSnowDriveClockExport, reinterpret_cast<AnyFunction>(&SnowDriveClock)},
    {kSnowCountLayerFlakesExport, reinterpret_cast<AnyFunction>(&SnowCountLayerFlakes)},
    {kSnowSetFrameDrawingExport, reinterpret_cast<AnyFunction>(&SnowSetFrameDrawing)},
    {kSnowNextFrameDueExport, reinterpret_cast<AnyFunction>(&SnowNextFrameDue)},
    {kSnowSaveFilterStateExport, reinterpret_cast<AnyFunction>(&SnowSaveFilterState)},
    {kSnowRestoreFilterStateExport, reinterpret_cast<AnyFunction>(&SnowRestoreFilterState)},
};

}  // namespace

AnyFunction LinkedFilterExport(const char* name) {
  for (const NamedExport& named : kExports)
    if (std::strcmp(named.name, name) == 0) return named.function;
  return nullptr;
}

}  // namespace snow_web
