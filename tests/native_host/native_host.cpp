// Loads the native revi.vov with dlopen, as an engine on Linux would, and
// runs the module smoke scenario through the emulated engine.
//
//   native_host PATH/revi.vov
#include <dlfcn.h>

#include <cstdio>

#include "module_smoke/module_smoke.h"

namespace {

void* LookUpExport(void* module, const char* name) { return dlsym(module, name); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH/revi.vov\n", argv[0]);
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::printf("  FAIL  dlopen(%s): %s\nmodule smoke: FAILED\n", argv[1], dlerror());
    return 1;
  }
  std::printf("loaded %s\n", argv[1]);
  vengine::FilterExports exports;
  bool passed = modulesmoke::ResolveExports(module, LookUpExport, &exports, stdout) &&
                modulesmoke::RunModuleSmoke(exports, stdout);
  if (dlclose(module) != 0) {
    std::printf("  FAIL  dlclose: %s\n", dlerror());
    passed = false;
  }
  return passed ? 0 : 1;
}
