// A Win32 console host for revi.vov: loads the module by file name with
// LoadLibraryA, resolves the four exports with GetProcAddress, and runs the
// module smoke scenario through the emulated engine.
//
//   win32_host.exe PATH\revi.vov
#include <windows.h>
// The engine's archive operation is called LoadImage; nothing here uses
// the Win32 function of that name.
#undef LoadImage

#include <cstdio>
#include <cstring>

#include "module_smoke/module_smoke.h"

namespace {

void* LookUpExport(void* module, const char* name) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(module), name);
  void* pointer = nullptr;
  static_assert(sizeof(pointer) == sizeof(address), "function pointer size");
  std::memcpy(&pointer, &address, sizeof(pointer));
  return pointer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH\\revi.vov\n", argv[0]);
    return 2;
  }
  HMODULE module = LoadLibraryA(argv[1]);
  if (module == nullptr) {
    std::printf("  FAIL  LoadLibraryA(%s): error %lu\nmodule smoke: FAILED\n", argv[1],
                static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  std::printf("loaded %s\n", argv[1]);
  vengine::FilterExports exports;
  bool passed = modulesmoke::ResolveExports(module, LookUpExport, &exports, stdout) &&
                modulesmoke::RunModuleSmoke(exports, stdout);
  if (!FreeLibrary(module)) {
    std::printf("  FAIL  FreeLibrary: error %lu\n", static_cast<unsigned long>(GetLastError()));
    passed = false;
  }
  std::fflush(stdout);
  return passed ? 0 : 1;
}
