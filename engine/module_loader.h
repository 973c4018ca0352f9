// Loading a filter module by path and resolving its four exports by name, as
// the engine does: dlopen on POSIX systems, LoadLibraryA on Windows.
#ifndef SNOW_ENGINE_MODULE_LOADER_H
#define SNOW_ENGINE_MODULE_LOADER_H

#include <string>

#include "snow/host_interface.h"

namespace vengine {

struct FilterExports {
  CreateFilterFn createFilter = nullptr;
  DeleteFilterFn deleteFilter = nullptr;
  FilterFuncFn filterFunc = nullptr;
  HookDrawDCFn hookDrawDC = nullptr;
};

// A filter linked into the program rather than kept in a file of its own:
// its exports looked up by name (null for a name it does not export). The
// web page links the filter this way, since a page cannot load code by
// file name.
using LinkedExportLookup = void (*(*)(const char* name))();

class FilterModule {
 public:
  // From now on Load takes every module from the linked filter, whatever the
  // path (null: from files again). The filter is one instance per process
  // either way: CreateFilter after DeleteFilter starts it afresh, so a
  // linked filter replays as a freshly loaded file does.
  static void UseLinkedFilter(LinkedExportLookup lookup);

  FilterModule() = default;
  ~FilterModule();
  FilterModule(const FilterModule&) = delete;
  FilterModule& operator=(const FilterModule&) = delete;

  // Loads the module and resolves all four exports; on failure nothing stays
  // loaded and error says why (which export is missing, or the loader's own
  // message). A module loaded before is unloaded first.
  bool Load(const std::string& path, std::string* error);
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }
  const FilterExports& Exports() const { return exports_; }
  // Another export of the loaded module, or null when it has none (or
  // nothing is loaded); the caller casts it to the type it knows.
  void (*FindOptionalExport(const char* name) const)();

 private:
  void* handle_ = nullptr;
  FilterExports exports_;
};

}  // namespace vengine

#endif
