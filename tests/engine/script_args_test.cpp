// Script argument lists as the filter walks and resolves them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

using vengine::ArgList;
using vengine::Engine;

// The filter sees the list only inside a call; the probes below run there
// and keep what they saw. Engine and probe results are reached through
// globals because a FilterFunc is a plain function pointer.
Engine* gEngine = nullptr;

// A copy of one node's kind and value. The probe copies them because a node can't be stepped from
// once its call has returned, while the tests read these entries afterwards.
struct SeenNode {
  int32_t kind;
  intptr_t value;
};
std::vector<SeenNode> gSeen;
// The head pointer exactly as the last walk received it. The tests only compare it with null and
// don't read through it, since the list belongs to a call that is already over.
const ScriptArg* gFirst = nullptr;

// Follows NextScriptArg from the head until null, copying each node on the way. Clearing gSeen
// first means it holds the latest walk alone, so a test that needs values from an earlier walk
// must copy them out before calling again. The count it returns becomes the result of Call.
int32_t SNOW_CDECL WalkAll(const ScriptArg* first) {
  gSeen.clear();
  gFirst = first;
  for (const ScriptArg* node = first; node != nullptr; node = gEngine->NextScriptArg(node)) {
    gSeen.push_back(SeenNode{node->kind, node->value});
  }
  return static_cast<int32_t>(gSeen.size());
}

class ScriptArgsTest : public ::testing::Test {
 protected:
  ScriptArgsTest() : engine(64, 48, 1) { gEngine = &engine; }
  // The body runs before the engine member is destroyed, so gEngine never points to a dead engine
  // between tests.
  ~ScriptArgsTest() override { gEngine = nullptr; }
  Engine engine;
};

TEST_F(ScriptArgsTest, WalkVisitsEveryNodeInOrderAndEndsWithNull) {
  engine.SetNumberVar("count", 7);
  // Only count has been set; r and s have not, yet they still get nodes of their own kind. Other
  // takes the kind and the value as raw numbers.
  const ArgList list = ArgList().Num(2).Str("flake").NumVar("count").NumRef("r").StrVar("s").Other(5, 99);
  EXPECT_EQ(engine.Call(WalkAll, list), 6);
  ASSERT_EQ(gSeen.size(), 6u);
  const int32_t kinds[] = {ArgNumber, ArgString, ArgNumberVar, ArgNumberRef, ArgStringVar, 5};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(gSeen[i].kind, kinds[i]) << "node " << i;
  EXPECT_EQ(gSeen[0].value, 2);
  EXPECT_EQ(gSeen[5].value, 99);
  // Walking logs one NextScriptArg per step, naming the node it starts from.
  EXPECT_EQ(engine.Log().LinesOf("NextScriptArg"),
            (std::vector<std::string>{"NextScriptArg 0", "NextScriptArg 1", "NextScriptArg 2",
                                      "NextScriptArg 3", "NextScriptArg 4", "NextScriptArg 5"}));
}

TEST_F(ScriptArgsTest, EmptyListHandsOverNull) {
  EXPECT_EQ(engine.Call(WalkAll, ArgList()), 0);
  EXPECT_EQ(gFirst, nullptr);
}

// The text is compared while the call is running and only the verdict, 1 or 0, leaves it, so no
// pointer into the list is kept.
int32_t SNOW_CDECL TextOfSecond(const ScriptArg* first) {
  const ScriptArg* second = gEngine->NextScriptArg(first);
  return second != nullptr && second->kind == ArgString &&
                 std::strcmp(reinterpret_cast<const char*>(second->value), "snow flake") == 0
             ? 1
             : 0;
}

TEST_F(ScriptArgsTest, TextNodePointsToItsText) {
  EXPECT_EQ(engine.Call(TextOfSecond, ArgList().Num(0).Str("snow flake")), 1);
}

// Steps from addresses that are not nodes of the list in use.
int32_t SNOW_CDECL StrayNodes(const ScriptArg* first) {
  // Equal in content to the first node but at another address, so a step from it succeeds only if
  // nodes were matched by content instead of by address.
  const ScriptArg copy = *first;
  // One byte into the first node: an address within the list's memory that is not the start of a
  // node.
  const ScriptArg* inside = reinterpret_cast<const ScriptArg*>(reinterpret_cast<const char*>(first) + 1);
  int32_t nonNull = 0;
  if (gEngine->NextScriptArg(&copy) != nullptr) ++nonNull;
  if (gEngine->NextScriptArg(inside) != nullptr) ++nonNull;
  if (gEngine->NextScriptArg(nullptr) != nullptr) ++nonNull;
  if (gEngine->NextScriptArg(first + 2) != nullptr) ++nonNull;  // one past the last node
  return nonNull;
}

TEST_F(ScriptArgsTest, UnknownNodesGiveNull) {
  // The list must have exactly two nodes, because StrayNodes takes first + 2 as the address just
  // past the end.
  EXPECT_EQ(engine.Call(StrayNodes, ArgList().Num(1).Num(2)), 0);
  // All four refused steps are logged too, with a question mark in place of an index when the
  // address is no node of the list.
  EXPECT_EQ(engine.Log().Count("NextScriptArg"), 4u);
  EXPECT_TRUE(engine.Log().Contains("NextScriptArg ?"));
  EXPECT_TRUE(engine.HasMessageContaining("NextScriptArg"));
}

// Outlives its call on purpose, and is then used only as an address to hand to NextScriptArg.
const ScriptArg* gKeptNode = nullptr;
int32_t SNOW_CDECL KeepFirst(const ScriptArg* first) {
  gKeptNode = first;
  return 0;
}

TEST_F(ScriptArgsTest, ListIsGoneAfterTheCall) {
  engine.Call(KeepFirst, ArgList().Num(1).Num(2));
  ASSERT_NE(gKeptNode, nullptr);
  EXPECT_EQ(engine.NextScriptArg(gKeptNode), nullptr);
}

// A command that runs another command: each list walks on its own.
int32_t SNOW_CDECL Outer(const ScriptArg* first) {
  // The inner call starts and finishes before the outer list is walked, so the loop below works
  // only if ending the inner call brings the outer list back into use. Stepping through the outer
  // list first would not show that.
  const int32_t inner = gEngine->Call(WalkAll, ArgList().Num(10).Num(11).Num(12));
  int32_t outer = 0;
  for (const ScriptArg* node = first; node != nullptr; node = gEngine->NextScriptArg(node)) ++outer;
  // Puts the two counts in separate decimal digits: 3 inner nodes and 2 outer ones give 3 * 10 + 2
  // = 32, so a wrong result tells which walk went astray.
  return inner * 10 + outer;
}

TEST_F(ScriptArgsTest, NestedCallsKeepTheirLists) {
  EXPECT_EQ(engine.Call(Outer, ArgList().Num(1).Num(2)), 32);
}

// ---- Resolve operations ----

TEST_F(ScriptArgsTest, VariableNodesResolveToCurrentValues) {
  engine.SetNumberVar("count", 40);
  engine.SetNumberRef("count", -3);  // same name, other kind: a separate variable
  engine.SetStringVar("name", "flake2");
  engine.Call(WalkAll, ArgList().NumVar("count").NumRef("count").StrVar("name"));
  ASSERT_EQ(gSeen.size(), 3u);
  EXPECT_NE(gSeen[0].value, gSeen[1].value);

  int32_t number = 0;
  // Resolving happens here after the call has ended: the handles stay usable although the nodes
  // that carried them do not.
  EXPECT_EQ(engine.ResolveNumberVar(gSeen[0].value, &number), 0);
  EXPECT_EQ(number, 40);
  EXPECT_EQ(engine.ResolveNumberRef(gSeen[1].value, &number), 0);
  EXPECT_EQ(number, -3);
  const char* text = nullptr;
  EXPECT_EQ(engine.ResolveStringVar(gSeen[2].value, &text), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "flake2");

  // A later assignment is what the next resolve sees.
  engine.SetNumberVar("count", 41);
  // The handle was taken while the variable held 40 and now reads 41, so it stands for the
  // variable and not for a value captured when the list was built.
  EXPECT_EQ(engine.ResolveNumberVar(gSeen[0].value, &number), 0);
  EXPECT_EQ(number, 41);

  EXPECT_EQ(engine.Log().Count("ResolveNumberVar"), 2u);
  EXPECT_TRUE(engine.Log().Contains("ResolveNumberRef count"));
  EXPECT_TRUE(engine.Log().Contains("ResolveStringVar name"));
}

// Handles belong to the variable's kind and name, not to a list or a position in it. The first one
// is copied out because the second walk replaces gSeen.
TEST_F(ScriptArgsTest, SameNameGivesSameHandleAcrossCalls) {
  engine.Call(WalkAll, ArgList().NumVar("x"));
  const intptr_t first = gSeen.at(0).value;
  engine.Call(WalkAll, ArgList().NumVar("x").NumVar("y"));
  EXPECT_EQ(gSeen.at(0).value, first);
  EXPECT_NE(gSeen.at(1).value, first);
}

TEST_F(ScriptArgsTest, UnsetVariablesReadZeroAndEmpty) {
  engine.Call(WalkAll, ArgList().NumVar("never").StrVar("blank"));
  // Starts at a value other than zero, so the 0 read below must have been written by the resolve.
  // An unset variable counts as a success, unlike a foreign handle, and leaves a message.
  int32_t number = 123;
  EXPECT_EQ(engine.ResolveNumberVar(gSeen.at(0).value, &number), 0);
  EXPECT_EQ(number, 0);
  const char* text = nullptr;
  engine.ResolveStringVar(gSeen.at(1).value, &text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(engine.HasMessageContaining("never was never set"));
}

// A handle of one kind given to another kind's resolve, or one that no
// variable has: nothing is written.
TEST_F(ScriptArgsTest, ForeignHandlesWriteNothing) {
  engine.SetNumberVar("n", 5);
  engine.SetNumberRef("r", 6);
  engine.SetStringVar("s", "t");
  engine.Call(WalkAll, ArgList().NumVar("n").NumRef("r").StrVar("s"));
  const intptr_t var = gSeen.at(0).value, ref = gSeen.at(1).value, str = gSeen.at(2).value;

  struct Case {
    const char* what;
    intptr_t handle;
  };
  for (const Case& c : {Case{"ref as var", ref}, Case{"str as var", str}, Case{"bogus", 12345}}) {
    // The marker shows whether a refused resolve touched its output; the result alone would not
    // reveal that.
    int32_t out = -77;
    EXPECT_NE(engine.ResolveNumberVar(c.handle, &out), 0) << c.what;
    EXPECT_EQ(out, -77) << c.what;
  }
  for (const Case& c : {Case{"var as ref", var}, Case{"str as ref", str}, Case{"bogus", 0}}) {
    int32_t out = -77;
    EXPECT_NE(engine.ResolveNumberRef(c.handle, &out), 0) << c.what;
    EXPECT_EQ(out, -77) << c.what;
  }
  for (const Case& c : {Case{"var as str", var}, Case{"ref as str", ref}, Case{"bogus", -1}}) {
    const char* out = "unchanged";
    EXPECT_NE(engine.ResolveStringVar(c.handle, &out), 0) << c.what;
    EXPECT_STREQ(out, "unchanged") << c.what;
  }
  EXPECT_TRUE(engine.Log().Contains("ResolveNumberVar ?12345"));
}

TEST_F(ScriptArgsTest, OtherNodesCarryTheirValueUntranslated) {
  // The kind says number variable, but the value stays the raw 12345: Other neither looks up a
  // variable nor makes a handle.
  engine.Call(WalkAll, ArgList().Other(ArgNumberVar, 12345).Other(6, -1));
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].kind, ArgNumberVar);
  EXPECT_EQ(gSeen[0].value, 12345);
  EXPECT_EQ(gSeen[1].kind, 6);
  EXPECT_EQ(gSeen[1].value, -1);
}

TEST_F(ScriptArgsTest, CallReturnsTheFunctionsResult) {
  EXPECT_EQ(engine.Call(WalkAll, ArgList().Num(1).Num(1).Num(1).Num(1)), 4);
  // A null function is not called; -1 comes back in place of a result.
  EXPECT_EQ(engine.Call(nullptr, ArgList().Num(1)), -1);
}

TEST_F(ScriptArgsTest, NumberVarReportsOnlySetVariables) {
  EXPECT_FALSE(engine.NumberVar("a").has_value());
  engine.SetNumberVar("a", 9);
  EXPECT_EQ(engine.NumberVar("a"), 9);
  // Setting the variable leaves the reference of the same name unset, as the two kinds are stored
  // apart.
  EXPECT_FALSE(engine.NumberRef("a").has_value());
}

}  // namespace
