#include "plugin/script_args.h"

#include "plugin/arithmetic.h"
#include "plugin/filter_state.h"

const ScriptArg* NextArg(const ScriptArg* node) {
  if (node == nullptr) return nullptr;
  return gHost->NextScriptArg(node);
}

int32_t ReadIntArg(const ScriptArg* node, int32_t* out) {
  if (node == nullptr) return FILTER_ERROR;
  switch (node->kind) {
    case ArgNumberVar:
      gHost->ResolveNumberVar(node->value, out);
      return FILTER_OK;
    case ArgNumber:
      // The value is pointer-sized on 64-bit builds; the number is its low
      // 32 bits, exactly as the 32-bit target stores it.
      *out = Wrap(static_cast<int64_t>(node->value));
      return FILTER_OK;
    case ArgNumberRef:
      gHost->ResolveNumberRef(node->value, out);
      return FILTER_OK;
    default:
      return FILTER_ERROR;
  }
}

int32_t ReadStringArg(const ScriptArg* node, const char** out) {
  if (node == nullptr) return FILTER_ERROR;
  switch (node->kind) {
    case ArgString:
      *out = reinterpret_cast<const char*>(node->value);
      return FILTER_OK;
    case ArgStringVar:
      gHost->ResolveStringVar(node->value, out);
      return FILTER_OK;
    default:
      return FILTER_ERROR;
  }
}

int32_t ReadIndexArg(const ScriptArg* node, int32_t count, int32_t* out) {
  if (ReadIntArg(node, out) != FILTER_OK) return FILTER_ERROR;
  if (static_cast<uint32_t>(*out) >= static_cast<uint32_t>(count)) return FILTER_ERROR;
  return FILTER_OK;
}

int32_t CountArgs(const ScriptArg* node) {
  int32_t count = 0;
  while (node != nullptr) {
    ++count;
    node = NextArg(node);
  }
  return count;
}

int32_t ArgClass(const ScriptArg* node) {
  if (node == nullptr) return kArgClassNone;
  switch (node->kind) {
    case ArgNumberRef:
    case ArgNumberVar:
    case ArgNumber:
      return kArgClassNumber;
    case ArgString:
    case ArgStringVar:
      return kArgClassText;
    default:
      return kArgClassOther;
  }
}
