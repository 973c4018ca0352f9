// A scene: what the previewer plays through the emulated engine and the
// filter module. It is plain data made by the scene parser; nothing in it
// has touched the engine yet.
//
// The steps run in file order. Settings that shape the engine itself (the
// screen size, the archive folder, the random seed) are not steps: the
// engine is built with them before the first step runs.
#ifndef SNOW_PREVIEW_SCENE_SCENE_H
#define SNOW_PREVIEW_SCENE_SCENE_H

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace preview {

// A token in the scene file: 1-based line and column, the column counted in
// bytes from the start of the line, and its length in bytes as written.
struct SourcePos {
  int line = 0;
  int column = 0;
  int length = 0;
};

// Largest screen and surface side the previewer accepts, and the most pixels
// that all surfaces of one scene (the screen included) may hold together.
constexpr int32_t kMaxSceneSide = 4096;
constexpr int64_t kMaxScenePixels = int64_t{64} << 20;
constexpr int32_t kDefaultScreenWidth = 640;
constexpr int32_t kDefaultScreenHeight = 480;
constexpr uint32_t kDefaultSeed = 1;
// The surface that the engine shows as its screen when the scene starts.
inline constexpr const char* kScreenSurfaceName = "screen";
// Number variables that hold the screen's size from the start of every
// scene, so that clips and surfaces written with them follow `screen`.
inline constexpr const char* kScreenWidthVariable = "screenWidth";
inline constexpr const char* kScreenHeightVariable = "screenHeight";

// One argument of a filter command, in the form the script wrote it.
enum class SceneArgKind {
  Number,     // 42, -1, 0x10: a number node
  Text,       // "flake16": a text node
  NumberVar,  // $count: a number variable node
  NumberRef,  // &speed: a number reference node
  StringVar,  // @name: a string variable node
  SurfaceId,  // mirror: the id of the named surface, as a number node
};

struct SceneArg {
  SceneArgKind kind = SceneArgKind::Number;
  int32_t number = 0;  // Number
  std::string text;    // Text: the text; every other kind but Number: the name
  SourcePos pos;
};

// A filter command: the command number node, then the arguments.
struct CommandStep {
  std::string name;  // "LoadFlakeImage", or "command 12" for a number with no name
  SceneArg command;  // a Number, NumberVar or NumberRef
  std::vector<SceneArg> args;
};

// set $n = 5, set &r = 5, set @s = "text"
struct SetVariableStep {
  SceneArgKind kind = SceneArgKind::NumberVar;  // NumberVar, NumberRef or StringVar
  std::string name;
  int32_t number = 0;
  std::string text;
  SourcePos value;  // the token of the value as written
};

// The PNG is drawn at 0, 0 into the engine's screen surface, which is
// cleared to black first.
struct BackgroundStep {
  std::string file;
};

enum class WaitUnit { Frames, Milliseconds };
struct WaitStep {
  int32_t amount = 0;
  WaitUnit unit = WaitUnit::Frames;
};

// Engine-side drawing. An empty surface means the surface that the engine
// holds as its screen at that moment (the plug-in's overlay never counts).
struct DrawImageStep {
  std::string file;
  int32_t x = 0;
  int32_t y = 0;
  std::string surface;
};

struct FillRectStep {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  std::string surface;
};

struct CreateSurfaceStep {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  int32_t originX = 0;
  int32_t originY = 0;
};

// The engine shows the named surface as its screen, from (x, y).
struct SwitchScreenStep {
  std::string surface;
  int32_t x = 0;
  int32_t y = 0;
};

using StepBody = std::variant<CommandStep, SetVariableStep, BackgroundStep, WaitStep, DrawImageStep,
                              FillRectStep, CreateSurfaceStep, SwitchScreenStep>;

struct Step {
  int line = 0;
  StepBody body;
};

struct Scene {
  std::string fileName;  // as given to the parser, for messages
  int32_t screenWidth = kDefaultScreenWidth;
  int32_t screenHeight = kDefaultScreenHeight;
  std::string archiveFolder;  // as written in the scene; empty: none given
  int archiveLine = 0;        // 0: none given
  std::optional<uint32_t> seed;
  std::vector<Step> steps;
};

// Every image file that a step draws, with the line that names it.
struct SceneImageUse {
  std::string file;
  int line = 0;
};
std::vector<SceneImageUse> ImagesDrawnBy(const Scene& scene);

// How many frames a wait lasts, a wait in milliseconds rounded up to whole
// frames of frameIntervalMs.
int64_t WaitInFrames(const WaitStep& wait, int32_t frameIntervalMs);

// The number of frames that the scene's waits add up to, with waits in
// milliseconds rounded up to whole frames of frameIntervalMs.
int64_t SceneLengthInFrames(const Scene& scene, int32_t frameIntervalMs);

}  // namespace preview

#endif
