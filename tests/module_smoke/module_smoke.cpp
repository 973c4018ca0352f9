#include "module_smoke/module_smoke.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/engine.h"

namespace modulesmoke {
namespace {

class Checker {
 public:
  explicit Checker(std::FILE* out) : out_(out) {}

  void Expect(const std::string& what, int64_t actual, int64_t expected) {
    const bool ok = actual == expected;
    if (ok) {
      std::fprintf(out_, "  ok    %s = %lld\n", what.c_str(), static_cast<long long>(actual));
    } else {
      std::fprintf(out_, "  FAIL  %s = %lld, expected %lld\n", what.c_str(),
                   static_cast<long long>(actual), static_cast<long long>(expected));
      failed_ = true;
    }
  }

  void ExpectLog(const std::string& what, const vengine::CallLog& log,
                 const std::string& expectedText) {
    if (log.Text() == expectedText) {
      std::fprintf(out_, "  ok    %s\n", what.c_str());
      return;
    }
    std::fprintf(out_, "  FAIL  %s\n    engine calls were:\n%s    expected:\n%s", what.c_str(),
                 Indent(log.Text()).c_str(), Indent(expectedText).c_str());
    failed_ = true;
  }

  bool Passed() const { return !failed_; }

 private:
  static std::string Indent(const std::string& text) {
    if (text.empty()) return "      (none)\n";
    std::string indented;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      indented += "      " + text.substr(start, end - start) + "\n";
      start = end + 1;
    }
    return indented;
  }

  std::FILE* out_;
  bool failed_ = false;
};

}  // namespace

bool ResolveExports(void* module, ExportLookup lookup, vengine::FilterExports* exports,
                    std::FILE* out) {
  bool complete = true;
  auto resolve = [&](const char* name, auto* slot) {
    void* address = lookup(module, name);
    if (address == nullptr) {
      std::fprintf(out, "  FAIL  export %s not found\n", name);
      complete = false;
      return;
    }
    // Object and function pointers have the same size on both targets.
    static_assert(sizeof(*slot) == sizeof(address), "function pointer size");
    std::memcpy(slot, &address, sizeof(address));
  };
  resolve("CreateFilter", &exports->createFilter);
  resolve("DeleteFilter", &exports->deleteFilter);
  resolve("FilterFunc", &exports->filterFunc);
  resolve("Hook_DrawDC", &exports->hookDrawDC);
  return complete;
}

bool RunModuleSmoke(const vengine::FilterExports& exports, std::FILE* out) {
  Checker check(out);
  vengine::Engine engine(640, 480, 1);
  vengine::CallLog& log = engine.Log();

  // Creation asks for the overlay's surface id and nothing else.
  check.Expect("CreateFilter(engine)", exports.createFilter(&engine), 0);
  check.ExpectLog("CreateFilter asked the engine for one surface id", log, "AllocSurfaceId\n");
  check.Expect("surface ids held by the filter after CreateFilter",
               static_cast<int64_t>(engine.FilterSurfaceIds()), 1);

  // Malformed first arguments and unknown command numbers: result codes
  // only, no engine call.
  log.Clear();
  engine.SetStringVar("scene", "snow");
  check.Expect("FilterFunc(null)", exports.filterFunc(nullptr), FILTER_ERROR);
  check.Expect("FilterFunc(text \"snow\")",
               engine.Call(exports.filterFunc, vengine::ArgList().Str("snow").Num(6)),
               FILTER_ERROR);
  check.Expect("FilterFunc(text variable)",
               engine.Call(exports.filterFunc, vengine::ArgList().StrVar("scene")), FILTER_ERROR);
  check.Expect("FilterFunc(10)", engine.Call(exports.filterFunc, vengine::ArgList().Num(10)),
               FILTER_OK);
  check.Expect("FilterFunc(-1)", engine.Call(exports.filterFunc, vengine::ArgList().Num(-1)),
               FILTER_OK);
  check.ExpectLog("bad commands made no engine call", log, "");

  // A command number in a number variable is resolved through the engine's
  // service table: the call must arrive at ResolveNumberVar, which it only
  // does if module and engine agree on the table's layout.
  engine.SetNumberVar("command", 12);
  check.Expect("FilterFunc(number variable = 12)",
               engine.Call(exports.filterFunc, vengine::ArgList().NumVar("command")), FILTER_OK);
  check.Expect("ResolveNumberVar calls", static_cast<int64_t>(log.Count("ResolveNumberVar")), 1);
  check.Expect("engine calls for the number variable", static_cast<int64_t>(log.Lines().size()),
               1);

  // Deletion gives the surface id back.
  log.Clear();
  check.Expect("DeleteFilter()", exports.deleteFilter(), 0);
  check.Expect("FreeSurfaceId calls by DeleteFilter",
               static_cast<int64_t>(log.Count("FreeSurfaceId")), 1);
  check.Expect("surface ids held by the filter after DeleteFilter",
               static_cast<int64_t>(engine.FilterSurfaceIds()), 0);

  std::fprintf(out, "module smoke: %s\n", check.Passed() ? "passed" : "FAILED");
  return check.Passed();
}

}  // namespace modulesmoke
