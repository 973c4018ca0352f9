// Every filter call leaves one line in the log, and nothing else does.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/call_log.h"
#include "engine/engine.h"

namespace {

using vengine::CallLog;
using vengine::Engine;

TEST(CallLog, CountsByOperationNameOnly) {
  CallLog log;
  log.Add("Random -1 0");
  log.Add("RandomSeed 1");
  log.Add("Random -1 0");
  log.Add("GetScreenSurface");
  EXPECT_EQ(log.Count("Random"), 2u);
  EXPECT_EQ(log.Count("Rand"), 0u);
  EXPECT_EQ(log.Count("GetScreenSurface"), 1u);
  EXPECT_EQ(log.IndexOf("Random -1 0"), 0u);
  EXPECT_EQ(log.IndexOf("Random -1 0", 1), 2u);
  EXPECT_FALSE(log.IndexOf("Random -1 0", 3).has_value());
  EXPECT_EQ(log.Text(), "Random -1 0\nRandomSeed 1\nRandom -1 0\nGetScreenSurface\n");
  log.Clear();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(vengine::OperationOf("PresentRect 1 2"), "PresentRect");
  EXPECT_EQ(vengine::OperationOf("WaitIdle"), "WaitIdle");
}

// Repeated lines are kept as counts; every query answers as if each line
// were stored, and a reference to Lines() follows the lines added later.
TEST(CallLog, RepeatsAnswerAsSeparateLines) {
  CallLog log;
  for (int i = 0; i < 3; ++i) log.Add("Random -1 0");
  log.Add("PresentRect 1 0 0 4 4 0 0 0");
  log.Add("Random -1 0");
  log.Add("Random -1 0");
  EXPECT_EQ(log.Size(), 6u);
  EXPECT_EQ(log.Count("Random"), 5u);
  EXPECT_EQ(log.LinesOf("Random"), std::vector<std::string>(5, "Random -1 0"));
  EXPECT_EQ(log.IndexOf("Random -1 0", 1), 1u);
  EXPECT_EQ(log.IndexOf("Random -1 0", 3), 4u);
  EXPECT_EQ(log.IndexOf("Random -1 0", 5), 5u);
  EXPECT_FALSE(log.IndexOf("Random -1 0", 6).has_value());
  EXPECT_EQ(log.IndexOf("PresentRect 1 0 0 4 4 0 0 0", 2), 3u);
  EXPECT_FALSE(log.IndexOf("PresentRect 1 0 0 4 4 0 0 0", 4).has_value());
  EXPECT_EQ(log.Text(), "Random -1 0\nRandom -1 0\nRandom -1 0\nPresentRect 1 0 0 4 4 0 0 0\nRandom -1 0\nRandom -1 0\n");
  const std::vector<std::string>& lines = log.Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "Random -1 0");
  EXPECT_EQ(lines[3], "PresentRect 1 0 0 4 4 0 0 0");
  log.Add("Random -1 0");
  log.Add("WaitIdle");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[7], "WaitIdle");
  log.Clear();
  EXPECT_TRUE(lines.empty());
  log.Add("WaitIdle");
  log.Add("WaitIdle");
  EXPECT_EQ(lines, std::vector<std::string>(2, "WaitIdle"));
  EXPECT_EQ(log.Size(), 2u);
}

int32_t SNOW_CDECL Tick(int32_t) { return TIMER_DONE; }

// One call of each operation, and the line it must leave.
TEST(CallLog, EachOperationLeavesItsLine) {
  Engine engine(64, 48, 1);
  int32_t id = -1;
  engine.AllocSurfaceId(&id);
  engine.Images().AddUncheckedRecord("img", std::vector<uint8_t>(40, 0));
  engine.Log().Clear();
  const std::string n = std::to_string(id);

  struct Case {
    std::function<void()> call;
    std::string line;
  };
  SurfacePoint point{};
  SurfaceSize size{};
  int32_t number = 0;
  const char* text = nullptr;
  uintptr_t timer = 0;
  const void* record = nullptr;
  const Case cases[] = {
      {[&] { engine.GetScreenSurface(); }, "GetScreenSurface"},
      {[&] { engine.GetSurfaceBits(id); }, "GetSurfaceBits " + n},
      {[&] { engine.GetSurfaceOrigin(&point, id); }, "GetSurfaceOrigin " + n},
      {[&] { engine.GetSurfaceSize(&size, id); }, "GetSurfaceSize " + n},
      {[&] { engine.AllocSurfaceBits(id, 64, 48); }, "AllocSurfaceBits " + n + " 64 48"},
      {[&] { engine.SetScreenSurface(id, 1, -2); }, "SetScreenSurface " + n + " 1 -2"},
      {[&] { engine.PresentRect(id, 0, 8, 64, 40, 0, 8, 0); }, "PresentRect " + n + " 0 8 64 40 0 8 0"},
      {[&] { engine.FreeSurfaceBits(id); }, "FreeSurfaceBits " + n},
      {[&] { engine.ResolveNumberVar(1, &number); }, "ResolveNumberVar ?1"},
      {[&] { engine.ResolveNumberRef(2, &number); }, "ResolveNumberRef ?2"},
      {[&] { engine.ResolveStringVar(3, &text); }, "ResolveStringVar ?3"},
      {[&] { engine.NextScriptArg(nullptr); }, "NextScriptArg ?"},
      {[&] { record = engine.Archive->LoadImage("img", 0, 0, 0); }, "LoadImage img 0 0 0"},
      {[&] { engine.Decoder->Unpack(nullptr, static_cast<const uint8_t*>(record) + 28, 12, 0); },
       "Unpack img 12 0"},
      {[&] { engine.FreeImageRecord(record); }, "FreeImageRecord img"},
      {[&] { engine.Decoder->WaitIdle(); }, "WaitIdle"},
      {[&] { timer = engine.AddTimer(Tick, -15, 0); }, "AddTimer -15 0"},
      {[&] { engine.RemoveTimer(timer); }, "RemoveTimer " + std::to_string(vengine::TimerTable::kFirstTimerHandle)},
      {[&] { engine.Random(-1, 0); }, "Random -1 0"},
      {[&] { engine.AllocSurfaceId(&number); }, "AllocSurfaceId"},
      {[&] { engine.FreeSurfaceId(id); }, "FreeSurfaceId " + n},
  };
  for (const Case& c : cases) {
    engine.Log().Clear();
    c.call();
    EXPECT_EQ(engine.Log().Lines(), std::vector<std::string>{c.line});
  }
  // Switched off, every call leaves nothing, and the lines before stay.
  engine.Log().SetRecording(false);
  for (const Case& c : cases) c.call();
  EXPECT_EQ(engine.Log().Lines(), std::vector<std::string>{cases[std::size(cases) - 1].line});
}

// A log switched off changes nothing but the log: the calls answer as
// before, Random with the same numbers in the same order.
TEST(CallLog, SwitchedOffTheCallsAnswerAsBefore) {
  Engine logged(64, 48, 7);
  Engine quiet(64, 48, 7);
  quiet.Log().SetRecording(false);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(logged.Random(-1, 0), quiet.Random(-1, 0)) << "call " << i;
  EXPECT_EQ(quiet.RandomCalls(), logged.RandomCalls());
  EXPECT_EQ(logged.Log().Count("Random"), 1000u);
  EXPECT_EQ(quiet.Log().Size(), 0u);
  quiet.Log().SetRecording(true);
  quiet.Random(-1, 0);
  EXPECT_EQ(quiet.Log().Lines(), std::vector<std::string>{"Random -1 0"});
}

TEST(CallLog, EngineSideActionsAreNotLogged) {
  Engine engine(64, 48, 1);
  const int32_t id = engine.CreateSurface(64, 48);
  engine.SwitchScreen(id, 0, 0);
  engine.DrawFilledRect(id, 0, 0, 8, 8, vengine::Rgb{1, 2, 3});
  engine.SetNumberVar("x", 1);
  engine.ReplayRandom({1});
  engine.FireTimers();
  engine.PixelAt(id, 0, 0);
  EXPECT_TRUE(engine.Log().Lines().empty()) << engine.Log().Text();
}

}  // namespace
