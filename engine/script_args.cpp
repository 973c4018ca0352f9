#include "engine/script_args.h"

#include <cstring>
#include <utility>

namespace vengine {

ArgList& ArgList::Num(int32_t value) {
  items_.push_back(Item{ArgNumber, value, std::string(), false});
  return *this;
}

ArgList& ArgList::Str(std::string text) {
  items_.push_back(Item{ArgString, 0, std::move(text), false});
  return *this;
}

ArgList& ArgList::NumVar(std::string name) {
  items_.push_back(Item{ArgNumberVar, 0, std::move(name), false});
  return *this;
}

ArgList& ArgList::NumRef(std::string name) {
  items_.push_back(Item{ArgNumberRef, 0, std::move(name), false});
  return *this;
}

ArgList& ArgList::StrVar(std::string name) {
  items_.push_back(Item{ArgStringVar, 0, std::move(name), false});
  return *this;
}

ArgList& ArgList::Other(int32_t kind, intptr_t value) {
  items_.push_back(Item{kind, value, std::string(), true});
  return *this;
}

namespace {

// Handles are the kind's base plus a running index: 0x10000 + n for number
// references, 0x20000 + n for number variables, 0x70000 + n for string
// variables (the kind number in the third hex digit makes logs readable).
intptr_t KindBase(VariableKind kind) {
  switch (kind) {
    case VariableKind::NumberRef:
      return 0x10000;
    case VariableKind::NumberVar:
      return 0x20000;
    case VariableKind::StringVar:
      return 0x70000;
  }
  return 0;
}

constexpr intptr_t kHandleIndexSpan = 0x10000;

}  // namespace

ScriptVariables::Variable& ScriptVariables::Get(VariableKind kind, const std::string& name) {
  return variables_.at(HandleFor(kind, name));
}

intptr_t ScriptVariables::HandleFor(VariableKind kind, const std::string& name) {
  const auto key = std::make_pair(static_cast<int>(kind), name);
  auto found = handles_.find(key);
  if (found != handles_.end()) return found->second;
  // Past 65535 names a kind's range would run into the next one; such a
  // script does not exist, but the handles then keep climbing in a range of
  // their own rather than collide.
  const intptr_t index = nextIndex_++;
  const intptr_t handle = index < kHandleIndexSpan ? KindBase(kind) + index
                                                   : 0x1000000 + index * 8 + static_cast<intptr_t>(kind);
  handles_.emplace(key, handle);
  Variable variable{kind, name, false, 0, std::make_unique<std::string>()};
  variables_.emplace(handle, std::move(variable));
  return handle;
}

void ScriptVariables::SetNumber(VariableKind kind, const std::string& name, int32_t value) {
  Variable& variable = Get(kind, name);
  variable.set = true;
  variable.number = value;
}

void ScriptVariables::SetText(const std::string& name, const std::string& text) {
  Variable& variable = Get(VariableKind::StringVar, name);
  variable.set = true;
  // A new block, as an engine's string assignment would give: a filter that
  // kept the old pointer is caught by the sanitizers.
  variable.text = std::make_unique<std::string>(text);
}

const ScriptVariables::Variable* ScriptVariables::Find(VariableKind kind, intptr_t handle) const {
  auto it = variables_.find(handle);
  if (it == variables_.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}

const ScriptVariables::Variable* ScriptVariables::FindByName(VariableKind kind,
                                                             const std::string& name) const {
  auto found = handles_.find(std::make_pair(static_cast<int>(kind), name));
  return found == handles_.end() ? nullptr : Find(kind, found->second);
}

std::unique_ptr<ActiveArgList> MaterialiseArgs(const ArgList& list, ScriptVariables& variables) {
  auto active = std::make_unique<ActiveArgList>();
  active->nodes.reserve(list.Size());
  for (const ArgList::Item& item : list.Items()) {
    ScriptArg node{item.kind, item.value};
    if (!item.raw) {
      switch (item.kind) {
        case ArgString: {
          auto text = std::make_unique<char[]>(item.text.size() + 1);
          std::memcpy(text.get(), item.text.c_str(), item.text.size() + 1);
          node.value = reinterpret_cast<intptr_t>(text.get());
          active->texts.push_back(std::move(text));
          break;
        }
        case ArgNumberVar:
          node.value = variables.HandleFor(VariableKind::NumberVar, item.text);
          break;
        case ArgNumberRef:
          node.value = variables.HandleFor(VariableKind::NumberRef, item.text);
          break;
        case ArgStringVar:
          node.value = variables.HandleFor(VariableKind::StringVar, item.text);
          break;
        default:
          break;
      }
    }
    active->nodes.push_back(node);
  }
  return active;
}

}  // namespace vengine
