// Script argument lists and the script variables they name.
//
// An ArgList describes one script command's arguments, e.g.
//   ArgList().Num(2).Str("flake").NumVar("count").NumRef("r").StrVar("s")
// It holds names and values only; Engine::Call turns it into ScriptArg nodes
// for the length of one call. Nodes of kinds 2, 1 and 7 then carry a handle
// of the named variable, which the engine's resolve operations map back to
// its current value.
#ifndef SNOW_ENGINE_SCRIPT_ARGS_H
#define SNOW_ENGINE_SCRIPT_ARGS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "snow/host_interface.h"

namespace vengine {

class ArgList {
 public:
  struct Item {
    int32_t kind = 0;
    intptr_t value = 0;  // the number (kind 4) or a raw value (Other)
    std::string text;    // the text (kind 3) or the variable's name (kinds 2, 1, 7)
    bool raw = false;    // Other(): kind and value go into the node as they stand
  };

  ArgList& Num(int32_t value);
  ArgList& Str(std::string text);
  ArgList& NumVar(std::string name);
  ArgList& NumRef(std::string name);
  ArgList& StrVar(std::string name);
  // A node with this kind and value exactly, e.g. Other(5, 0) for a kind the
  // filter does not know, or Other(ArgNumberVar, 12345) for a handle that no
  // variable has.
  ArgList& Other(int32_t kind, intptr_t value);

  const std::vector<Item>& Items() const { return items_; }
  size_t Size() const { return items_.size(); }

 private:
  std::vector<Item> items_;
};

// Variables of the three kinds, by name. Each name gets a handle on first
// use; handles are never reused, and each kind has its own range so that a
// handle of one kind is unknown to the other kinds' resolve operations.
enum class VariableKind { NumberVar, NumberRef, StringVar };

class ScriptVariables {
 public:
  struct Variable {
    VariableKind kind;
    std::string name;
    bool set = false;
    int32_t number = 0;
    std::unique_ptr<std::string> text;  // a stable address for the filter to read
  };

  intptr_t HandleFor(VariableKind kind, const std::string& name);
  void SetNumber(VariableKind kind, const std::string& name, int32_t value);
  void SetText(const std::string& name, const std::string& text);
  // Null for a handle that no variable of that kind has.
  const Variable* Find(VariableKind kind, intptr_t handle) const;
  const Variable* FindByName(VariableKind kind, const std::string& name) const;

 private:
  Variable& Get(VariableKind kind, const std::string& name);
  std::map<intptr_t, Variable> variables_;
  std::map<std::pair<int, std::string>, intptr_t> handles_;
  intptr_t nextIndex_ = 1;
};

// The ScriptArg nodes of one list in the middle of a call. Texts live in
// blocks of their own so their addresses stay put.
struct ActiveArgList {
  std::vector<ScriptArg> nodes;
  std::vector<std::unique_ptr<char[]>> texts;
};
std::unique_ptr<ActiveArgList> MaterialiseArgs(const ArgList& list, ScriptVariables& variables);

}  // namespace vengine

#endif
