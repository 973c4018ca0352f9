#include "tools/preview/scene/scene_parser.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "snow/filter_timing.h"
#include "tools/files/whole_file.h"
#include "tools/preview/scene/filter_commands.h"
#include "tools/preview/scene/scene_tokens.h"
#include "tools/preview/scene/scene_walk.h"
#include "tools/preview/scene/scene_words.h"

namespace preview {

namespace {

constexpr int32_t kMaxWaitAmount = 10'000'000;

constexpr const char* kTooLarge = "the scene is larger than 4 MiB";

// Thrown inside the parser only, caught by ParseScene: the first fault ends
// the parse, and unwinding is the plainest way back from deep in a line.
struct ParseFault {
  int column = 0;
  std::string message;
};

struct SurfaceInfo {
  int32_t width = 0;
  int32_t height = 0;
  int line = 0;
};

class SceneParser {
 public:
  explicit SceneParser(const std::string& fileName) { scene_.fileName = fileName; }

  // Parses one line; throws ParseFault.
  void ParseLine(int lineNumber, std::string_view line) {
    line_ = lineNumber;
    LineTokens lexed = TokenizeLine(line);
    if (lexed.error) throw ParseFault{lexed.error->column, lexed.error->message};
    tokens_ = std::move(lexed.tokens);
    next_ = 0;
    lineEndColumn_ = static_cast<int>(line.size()) + 1;
    if (tokens_.empty()) return;

    const Token& first = tokens_[0];
    if (first.kind == TokenKind::Word && IsStepWord(first.text)) {
      ++next_;
      ParseStepWord(first);
    } else if (first.kind == TokenKind::Word && FilterCommandByName(first.text) != nullptr) {
      ++next_;
      const FilterCommandInfo* info = FilterCommandByName(first.text);
      SceneArg command;
      command.kind = SceneArgKind::Number;
      command.number = info->number;
      command.pos = PosOf(first);
      ParseCommand(std::string(info->name), command);
    } else if (first.kind == TokenKind::Number ||
               (first.kind == TokenKind::Variable && (first.sigil == '$' || first.sigil == '&'))) {
      SceneArg command = ParseArgument("a command number");
      std::string name;
      if (command.kind == SceneArgKind::Number) {
        const FilterCommandInfo* info = FilterCommandByNumber(command.number);
        name = info != nullptr ? std::string(info->name) : "command " + std::to_string(command.number);
      } else {
        name = "command " + std::string(1, first.sigil) + first.text;
      }
      ParseCommand(name, command);
    } else {
      throw ParseFault{first.column, NotAStep(first)};
    }
  }

  Scene TakeScene() { return std::move(scene_); }

 private:
  // ----- token cursor -----

  bool AtLineEnd() const { return next_ >= tokens_.size(); }

  [[noreturn]] void FailHere(const std::string& expected) {
    if (AtLineEnd()) throw ParseFault{lineEndColumn_, "expected " + expected + ", found the end of the line"};
    throw ParseFault{tokens_[next_].column, "expected " + expected + ", found " + DescribeToken(tokens_[next_])};
  }

  const Token& Take() { return tokens_[next_++]; }

  SourcePos PosOf(const Token& token) const {
    return SourcePos{line_, token.column, static_cast<int>(token.spelling.size())};
  }

  void ExpectLineEnd(const std::string& after) {
    if (!AtLineEnd())
      throw ParseFault{tokens_[next_].column, "expected the end of the line after " + after + ", found " +
                                                  DescribeToken(tokens_[next_])};
  }

  // A number written out, or a number variable ($name) set above: its
  // value is known here, since `set` takes only numbers written out.
  int64_t ExpectNumber(const std::string& what, int64_t min, int64_t max) {
    if (AtLineEnd()) FailHere(what);
    const Token& token = tokens_[next_];
    int64_t value = token.number;
    if (token.kind == TokenKind::Variable && token.sigil == '$') {
      RequireSet(SceneArgKind::NumberVar, token, "number variable", "5");
      value = *variables_.Number(SceneArgKind::NumberVar, token.text);
    } else if (token.kind != TokenKind::Number) {
      FailHere(what);
    }
    if (value < min || value > max)
      throw ParseFault{token.column, "expected " + what + " from " + std::to_string(min) + " to " +
                                         std::to_string(max) + ", found " + DescribeToken(token) +
                                         (token.kind == TokenKind::Variable ? " = " + std::to_string(value) : "")};
    ++next_;
    return value;
  }

  int32_t ExpectInt32(const std::string& what) {
    return static_cast<int32_t>(ExpectNumber(what, INT32_MIN, INT32_MAX));
  }

  std::string ExpectText(const std::string& what) {
    if (AtLineEnd() || tokens_[next_].kind != TokenKind::Text) FailHere(what);
    const Token& token = Take();
    if (token.text.empty()) throw ParseFault{token.column, "expected " + what + ", found an empty text"};
    return token.text;
  }

  std::string ExpectSurfaceName(const std::string& what) {
    if (AtLineEnd() || tokens_[next_].kind != TokenKind::Word) FailHere(what);
    const Token& token = tokens_[next_];
    if (!IsSurface(token.text))
      throw ParseFault{token.column, "expected " + what + ", found the word '" + token.text +
                                         "', which names no surface (make one with 'surface " + token.text +
                                         " WIDTH HEIGHT' first)"};
    ++next_;
    return token.text;
  }

  // "into NAME" at the end of a drawing step; empty when absent.
  std::string OptionalInto(const std::string& after) {
    if (AtLineEnd()) return "";
    const Token& token = tokens_[next_];
    if (token.kind != TokenKind::Word || token.text != "into")
      throw ParseFault{token.column, "expected 'into SURFACE' or the end of the line after " + after +
                                         ", found " + DescribeToken(token)};
    ++next_;
    std::string name = ExpectSurfaceName("a surface name after 'into'");
    ExpectLineEnd("'into " + name + "'");
    return name;
  }

  bool IsSurface(const std::string& name) const {
    return name == kScreenSurfaceName || surfaces_.count(name) != 0;
  }

  SurfaceInfo SurfaceNamed(const std::string& name) const {
    if (name == kScreenSurfaceName) return SurfaceInfo{scene_.screenWidth, scene_.screenHeight, 0};
    return surfaces_.at(name);
  }

  // ----- settings that must precede every step -----

  void CheckSetting(const Token& keyword, int* seenLine) {
    if (*seenLine != 0)
      throw ParseFault{keyword.column, "expected each setting once: '" + keyword.text +
                                           "' was already given on line " + std::to_string(*seenLine)};
    if (firstStepLine_ != 0)
      throw ParseFault{keyword.column, "expected '" + keyword.text +
                                           "' before the first step (line " + std::to_string(firstStepLine_) +
                                           "): the engine is built with it before anything runs"};
    *seenLine = line_;
  }

  void ParseScreen(const Token& keyword) {
    CheckSetting(keyword, &screenLine_);
    const auto width = static_cast<int32_t>(ExpectNumber("a screen width", 1, kMaxSceneSide));
    const auto height = static_cast<int32_t>(ExpectNumber("a screen height", 1, kMaxSceneSide));
    ExpectLineEnd("the screen size");
    scene_.screenWidth = width;
    scene_.screenHeight = height;
    variables_.SetScreen(width, height);
  }

  void ParseArchive(const Token& keyword) {
    CheckSetting(keyword, &scene_.archiveLine);
    scene_.archiveFolder = ExpectText("the archive folder as a quoted text");
    ExpectLineEnd("the archive folder");
  }

  void ParseSeed(const Token& keyword) {
    CheckSetting(keyword, &seedLine_);
    scene_.seed = static_cast<uint32_t>(ExpectNumber("a random seed", 0, UINT32_MAX));
    ExpectLineEnd("the seed");
  }

  // ----- steps -----

  void ParseStepWord(const Token& keyword) {
    if (keyword.text == "screen") return ParseScreen(keyword);
    if (keyword.text == "archive") return ParseArchive(keyword);
    if (keyword.text == "seed") return ParseSeed(keyword);
    if (firstStepLine_ == 0) firstStepLine_ = line_;
    if (keyword.text == "set") return ParseSet();
    if (keyword.text == "background") return ParseBackground();
    if (keyword.text == "wait") return ParseWait();
    if (keyword.text == "draw") return ParseDraw();
    if (keyword.text == "fill") return ParseFill();
    if (keyword.text == "surface") return ParseSurface(keyword);
    ParseSwitch();
  }

  void Add(StepBody body) { scene_.steps.push_back(Step{line_, std::move(body)}); }

  void ParseSet() {
    if (AtLineEnd() || tokens_[next_].kind != TokenKind::Variable)
      FailHere("a variable to set ($number, &reference or @text)");
    const Token& variable = Take();
    if (AtLineEnd() || tokens_[next_].kind != TokenKind::Equals)
      FailHere("'=' after " + std::string(1, variable.sigil) + variable.text);
    ++next_;
    SetVariableStep step;
    step.name = variable.text;
    if (variable.sigil == '@') {
      step.kind = SceneArgKind::StringVar;
      if (AtLineEnd() || tokens_[next_].kind != TokenKind::Text)
        FailHere("a quoted text for the string variable @" + variable.text);
      step.value = PosOf(tokens_[next_]);
      step.text = Take().text;
    } else {
      step.kind = variable.sigil == '$' ? SceneArgKind::NumberVar : SceneArgKind::NumberRef;
      const std::string what = std::string(variable.sigil == '$' ? "a number for the number variable $"
                                                                 : "a number for the number reference &") +
                               variable.text;
      if (variable.sigil == '$' && (step.name == kScreenWidthVariable || step.name == kScreenHeightVariable))
        throw ParseFault{variable.column, "expected a variable of the scene's own: $" + step.name +
                                              " holds the screen's size, which 'screen' sets"};
      if (!AtLineEnd()) step.value = PosOf(tokens_[next_]);
      step.number = static_cast<int32_t>(static_cast<uint32_t>(ExpectNumber(what, INT32_MIN, UINT32_MAX)));
    }
    ExpectLineEnd("the value");
    variables_.Set(step);
    Add(std::move(step));
  }

  void ParseBackground() {
    BackgroundStep step;
    step.file = ExpectText("the background's PNG file as a quoted text");
    ExpectLineEnd("the background file");
    Add(std::move(step));
  }

  void ParseWait() {
    WaitStep step;
    const int amountColumn = AtLineEnd() ? lineEndColumn_ : tokens_[next_].column;
    step.amount = static_cast<int32_t>(ExpectNumber("how long to wait", 0, kMaxWaitAmount));
    const std::string units = "a unit after the amount ('frames', 'ms', 's', 'seconds' or 'minutes')";
    if (AtLineEnd() || tokens_[next_].kind != TokenKind::Word) FailHere(units);
    const Token& unit = tokens_[next_];
    const WaitUnitWord* known = FindWaitUnit(unit.text);
    if (known == nullptr) FailHere(units);
    if (known->milliseconds == 0) {
      step.unit = WaitUnit::Frames;
      // One wait lasts at most kMaxWaitAmount ms, in frames as in time.
      constexpr int32_t kMaxWaitFrames = kMaxWaitAmount / kFrameIntervalMs;
      if (step.amount > kMaxWaitFrames)
        throw ParseFault{amountColumn, "expected a wait of at most " + std::to_string(kMaxWaitFrames) +
                                            " frames (" + std::to_string(kMaxWaitAmount) + " ms), found " +
                                            std::to_string(step.amount) + " frames"};
    } else {
      step.unit = WaitUnit::Milliseconds;
      const int64_t ms = int64_t{step.amount} * known->milliseconds;
      if (ms > kMaxWaitAmount)
        throw ParseFault{amountColumn, "expected a wait of at most " + std::to_string(kMaxWaitAmount) +
                                            " ms, found " + std::to_string(ms) + " ms"};
      step.amount = static_cast<int32_t>(ms);
    }
    ++next_;
    ExpectLineEnd("the unit");
    Add(step);
  }

  void ParseDraw() {
    DrawImageStep step;
    step.file = ExpectText("the PNG file to draw as a quoted text");
    step.x = ExpectInt32("the x position");
    step.y = ExpectInt32("the y position");
    step.surface = OptionalInto("the position");
    Add(std::move(step));
  }

  void ParseFill() {
    FillRectStep step;
    step.x = ExpectInt32("the rectangle's x");
    step.y = ExpectInt32("the rectangle's y");
    step.width = static_cast<int32_t>(ExpectNumber("the rectangle's width", 0, INT32_MAX));
    step.height = static_cast<int32_t>(ExpectNumber("the rectangle's height", 0, INT32_MAX));
    step.red = static_cast<uint8_t>(ExpectNumber("the red value", 0, 255));
    step.green = static_cast<uint8_t>(ExpectNumber("the green value", 0, 255));
    step.blue = static_cast<uint8_t>(ExpectNumber("the blue value", 0, 255));
    step.surface = OptionalInto("the colour");
    Add(std::move(step));
  }

  // The screen's size is final by now: settings precede every step.
  void AddPixels(int column, int64_t pixels) {
    surfacePixels_ += pixels;
    const int64_t total = surfacePixels_ + int64_t{scene_.screenWidth} * scene_.screenHeight;
    if (total > kMaxScenePixels)
      throw ParseFault{column, "expected the screen and the scene's surfaces to hold at most " +
                                   std::to_string(kMaxScenePixels) + " pixels together; this one brings them to " +
                                   std::to_string(total)};
  }

  void ParseSurface(const Token& keyword) {
    if (AtLineEnd() || tokens_[next_].kind != TokenKind::Word) FailHere("a name for the new surface");
    const Token& name = Take();
    if (name.text == kScreenSurfaceName)
      throw ParseFault{name.column, "expected a new surface name; 'screen' is the engine's own screen surface"};
    if (auto it = surfaces_.find(name.text); it != surfaces_.end())
      throw ParseFault{name.column, "expected a new surface name; '" + name.text + "' was made on line " +
                                        std::to_string(it->second.line)};
    if (name.text == "into")
      throw ParseFault{name.column, "expected a surface name other than 'into', which ends drawing steps"};
    CreateSurfaceStep step;
    step.name = name.text;
    step.width = static_cast<int32_t>(ExpectNumber("the surface's width", 1, kMaxSceneSide));
    step.height = static_cast<int32_t>(ExpectNumber("the surface's height", 1, kMaxSceneSide));
    if (!AtLineEnd()) {
      step.originX = static_cast<int32_t>(ExpectNumber("the origin's x", 0, kMaxSceneSide));
      step.originY = static_cast<int32_t>(ExpectNumber("the origin's y", 0, kMaxSceneSide));
    }
    ExpectLineEnd("the surface's size and origin");
    // The filter reads a screen-sized rectangle from the origin of any
    // surface it is shown or bound as mirror, so each surface must hold one.
    if (int64_t{step.originX} + scene_.screenWidth > step.width ||
        int64_t{step.originY} + scene_.screenHeight > step.height)
      throw ParseFault{keyword.column, "expected a surface that holds the " + std::to_string(scene_.screenWidth) +
                                           " x " + std::to_string(scene_.screenHeight) +
                                           " screen from its origin " + std::to_string(step.originX) + ", " +
                                           std::to_string(step.originY) + "; " + std::to_string(step.width) +
                                           " x " + std::to_string(step.height) + " does not"};
    AddPixels(keyword.column, int64_t{step.width} * step.height);
    surfaces_[step.name] = SurfaceInfo{step.width, step.height, line_};
    Add(std::move(step));
  }

  void ParseSwitch() {
    SwitchScreenStep step;
    step.surface = ExpectSurfaceName("the surface to show as the screen");
    const SurfaceInfo info = SurfaceNamed(step.surface);
    const int32_t maxX = info.width - scene_.screenWidth;
    const int32_t maxY = info.height - scene_.screenHeight;
    if (!AtLineEnd()) {
      step.x = static_cast<int32_t>(ExpectNumber("the x from which the surface is shown", 0, maxX));
      step.y = static_cast<int32_t>(ExpectNumber("the y from which the surface is shown", 0, maxY));
    }
    ExpectLineEnd("the surface");
    Add(std::move(step));
  }

  // One argument of a filter command.
  SceneArg ParseArgument(const std::string& what) {
    if (AtLineEnd()) FailHere(what);
    const Token& token = tokens_[next_];
    SceneArg arg;
    arg.pos = PosOf(token);
    switch (token.kind) {
      case TokenKind::Number:
        // Numbers up to 0xFFFFFFFF are allowed and go in as their 32-bit
        // pattern, as a script engine would hand them over.
        if (token.number < INT32_MIN || token.number > int64_t{UINT32_MAX})
          throw ParseFault{token.column, "expected a 32-bit number (-2147483648 to 4294967295), found " +
                                             DescribeToken(token)};
        arg.kind = SceneArgKind::Number;
        arg.number = static_cast<int32_t>(static_cast<uint32_t>(token.number));
        break;
      case TokenKind::Text:
        arg.kind = SceneArgKind::Text;
        arg.text = token.text;
        break;
      case TokenKind::Variable:
        arg.text = token.text;
        if (token.sigil == '$') {
          arg.kind = SceneArgKind::NumberVar;
          RequireSet(arg.kind, token, "number variable", "5");
        } else if (token.sigil == '&') {
          arg.kind = SceneArgKind::NumberRef;
          RequireSet(arg.kind, token, "number reference", "5");
        } else {
          arg.kind = SceneArgKind::StringVar;
          RequireSet(arg.kind, token, "string variable", "\"text\"");
        }
        break;
      case TokenKind::Word:
        if (!IsSurface(token.text))
          throw ParseFault{token.column,
                           "expected " + what + ": a number, a \"text\", $variable, &reference, @text or "
                           "a surface name, found the word '" + token.text +
                           "', which names no surface (texts go in double quotes)"};
        arg.kind = SceneArgKind::SurfaceId;
        arg.text = token.text;
        break;
      case TokenKind::Equals:
        FailHere(what + ": a number, a \"text\", $variable, &reference, @text or a surface name");
    }
    ++next_;
    return arg;
  }

  void RequireSet(SceneArgKind variableKind, const Token& token, const std::string& kind,
                  const std::string& example) {
    if (variables_.IsSet(variableKind, token.text)) return;
    const std::string spelled = std::string(1, token.sigil) + token.text;
    throw ParseFault{token.column, "expected a " + kind + " that has been set; " + spelled +
                                       " is not set (add 'set " + spelled + " = " + example + "' above this line)"};
  }

  void ParseCommand(std::string name, SceneArg command) {
    if (firstStepLine_ == 0) firstStepLine_ = line_;
    CommandStep step;
    step.name = std::move(name);
    step.command = std::move(command);
    while (!AtLineEnd())
      step.args.push_back(ParseArgument("an argument of " + step.name));
    Add(std::move(step));
  }

  Scene scene_;
  std::vector<Token> tokens_;
  size_t next_ = 0;
  int line_ = 0;
  int lineEndColumn_ = 1;
  int firstStepLine_ = 0;
  int screenLine_ = 0;
  int seedLine_ = 0;
  SceneVariables variables_{kDefaultScreenWidth, kDefaultScreenHeight};  // as set so far
  std::map<std::string, SurfaceInfo> surfaces_;
  int64_t surfacePixels_ = 0;  // of the surfaces made by steps
};

}  // namespace

std::string FormatSceneError(const SceneError& error) {
  std::string where = error.file;
  if (error.line > 0) where += ':' + std::to_string(error.line);
  if (error.line > 0 && error.column > 0) where += ':' + std::to_string(error.column);
  return where + ": error: " + error.message;
}

ParseOutcome ParseScene(std::string_view text, const std::string& fileName) {
  ParseOutcome outcome;
  if (text.size() > kMaxSceneFileSize) {
    outcome.error = SceneError{fileName, 0, 0, kTooLarge};
    return outcome;
  }
  SceneParser parser(fileName);
  int lineNumber = 0;
  try {
    for (const SceneLine& line : SplitSceneLines(text)) parser.ParseLine(++lineNumber, LineBytes(text, line));
  } catch (const ParseFault& fault) {
    outcome.error = SceneError{fileName, lineNumber, fault.column, fault.message};
    return outcome;
  }
  outcome.scene = parser.TakeScene();
  return outcome;
}

std::optional<SceneError> ReadSceneFile(const std::string& path, std::string* text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return SceneError{path, 0, 0, std::filesystem::is_directory(path, ec) ? "is a folder"
                                  : std::filesystem::exists(path, ec) ? "not a regular file"
                                                                     : "no such scene file"};
  tool_files::WholeFile file = tool_files::ReadWholeFile(path, kMaxSceneFileSize);
  switch (file.fault) {
    case tool_files::ReadFault::None: *text = std::move(*file.bytes); return std::nullopt;
    case tool_files::ReadFault::CannotOpen: return SceneError{path, 0, 0, "cannot open the scene file"};
    case tool_files::ReadFault::TooLarge: return SceneError{path, 0, 0, kTooLarge};
    case tool_files::ReadFault::CannotRead: return SceneError{path, 0, 0, "cannot read the scene file"};
  }
  return std::nullopt;
}

ParseOutcome LoadSceneFile(const std::string& path) {
  std::string text;
  ParseOutcome unread;
  unread.error = ReadSceneFile(path, &text);
  return unread.error ? unread : ParseScene(text, path);
}

std::optional<std::string> ReadSceneText(const std::string& path, std::string* error) {
  tool_files::WholeFile file = tool_files::ReadWholeFile(path, kMaxSceneFileSize);
  switch (file.fault) {
    case tool_files::ReadFault::None: return std::move(file.bytes);
    case tool_files::ReadFault::CannotOpen: *error = "cannot open " + path + ": " + file.reason; break;
    case tool_files::ReadFault::TooLarge: *error = FormatSceneError(SceneError{path, 0, 0, kTooLarge}); break;
    case tool_files::ReadFault::CannotRead: *error = "cannot read " + path + ": " + file.reason; break;
  }
  return std::nullopt;
}

}  // namespace preview
