#ifdef _WIN32
#include <windows.h>
// The engine's archive operation is called LoadImage; nothing here uses
// the Win32 function of that name.
#undef LoadImage
#else
#include <dlfcn.h>
#endif

#include "engine/module_loader.h"

namespace vengine {

namespace {

#ifdef _WIN32

void* OpenModule(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) *error = "LoadLibrary failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(module);
}

// The address of a function export, as a generic function pointer.
void (*FindExport(void* handle, const char* name))() {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
  // void (*)() is the generic function type that any other casts to.
  return reinterpret_cast<void (*)()>(address);
}

void CloseModule(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

#else

void* OpenModule(const std::string& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    *error = "dlopen failed: " + std::string(reason != nullptr ? reason : path);
  }
  return handle;
}

void (*FindExport(void* handle, const char* name))() {
  return reinterpret_cast<void (*)()>(dlsym(handle, name));
}

void CloseModule(void* handle) { dlclose(handle); }

#endif

// Set by UseLinkedFilter; its handle is the address of this variable, which
// no file's handle can be.
LinkedExportLookup gLinkedFilter = nullptr;
void* LinkedHandle() { return &gLinkedFilter; }

void* Open(const std::string& path, std::string* error) {
  if (gLinkedFilter != nullptr) return LinkedHandle();
  return OpenModule(path, error);
}

void (*Find(void* handle, const char* name))() {
  if (handle == LinkedHandle()) return gLinkedFilter != nullptr ? gLinkedFilter(name) : nullptr;
  return FindExport(handle, name);
}

void Close(void* handle) {
  if (handle != LinkedHandle()) CloseModule(handle);
}

template <typename Function>
bool Resolve(void* handle, const char* name, Function* out, std::string* error) {
  void (*address)() = Find(handle, name);
  if (address == nullptr) {
    *error = std::string("the module does not export ") + name;
    return false;
  }
  *out = reinterpret_cast<Function>(address);
  return true;
}

}  // namespace

void FilterModule::UseLinkedFilter(LinkedExportLookup lookup) { gLinkedFilter = lookup; }

FilterModule::~FilterModule() { Unload(); }

bool FilterModule::Load(const std::string& path, std::string* error) {
  Unload();
  void* handle = Open(path, error);
  if (handle == nullptr) return false;
  FilterExports exports;
  if (!Resolve(handle, "CreateFilter", &exports.createFilter, error) ||
      !Resolve(handle, "DeleteFilter", &exports.deleteFilter, error) ||
      !Resolve(handle, "FilterFunc", &exports.filterFunc, error) ||
      !Resolve(handle, "Hook_DrawDC", &exports.hookDrawDC, error)) {
    Close(handle);
    return false;
  }
  handle_ = handle;
  exports_ = exports;
  return true;
}

void (*FilterModule::FindOptionalExport(const char* name) const)() {
  return handle_ == nullptr ? nullptr : Find(handle_, name);
}

void FilterModule::Unload() {
  if (handle_ != nullptr) Close(handle_);
  handle_ = nullptr;
  exports_ = FilterExports{};
}

}  // namespace vengine
