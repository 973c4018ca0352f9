#include "tools/preview/tuning/scene_presets.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "snow/filter_limits.h"
#include "snow/host_interface.h"
#include "tools/preview/tuning/scene_save.h"

namespace preview {

namespace fs = std::filesystem;

namespace {

// The numbers of a scene's commands, variables read as they stand at each
// line.
class CommandWalk {
 public:
  explicit CommandWalk(const Scene& scene) : scene_(scene) {}

  // Calls visit(step, command number, resolved numbers (nullopt: not a
  // number)) for each command in order.
  template <typename Visit>
  void Run(Visit visit) {
    // The screen's size is a variable of every scene from the start.
    std::map<std::string, int32_t> vars = {{Key(SceneArgKind::NumberVar, kScreenWidthVariable), scene_.screenWidth},
                                           {Key(SceneArgKind::NumberVar, kScreenHeightVariable), scene_.screenHeight}};
    std::map<std::string, std::string> strings;
    for (const Step& step : scene_.steps) {
      if (const auto* set = std::get_if<SetVariableStep>(&step.body)) {
        if (set->kind == SceneArgKind::StringVar)
          strings[set->name] = set->text;
        else
          vars[Key(set->kind, set->name)] = set->number;
        continue;
      }
      const auto* command = std::get_if<CommandStep>(&step.body);
      if (command == nullptr) continue;
      auto number = [&](const SceneArg& arg) -> std::optional<int32_t> {
        if (arg.kind == SceneArgKind::Number) return arg.number;
        if (arg.kind != SceneArgKind::NumberVar && arg.kind != SceneArgKind::NumberRef) return std::nullopt;
        auto it = vars.find(Key(arg.kind, arg.text));
        return it == vars.end() ? std::nullopt : std::optional<int32_t>(it->second);
      };
      const auto commandNumber = number(command->command);
      if (!commandNumber) continue;
      std::vector<std::optional<int32_t>> numbers;
      std::vector<std::string> texts;
      for (const SceneArg& arg : command->args) {
        numbers.push_back(number(arg));
        if (arg.kind == SceneArgKind::Text) texts.push_back(arg.text);
        else if (arg.kind == SceneArgKind::StringVar && strings.count(arg.text)) texts.push_back(strings[arg.text]);
        else texts.emplace_back();
      }
      visit(step, *commandNumber, numbers, texts);
    }
  }

 private:
  static std::string Key(SceneArgKind kind, const std::string& name) {
    return (kind == SceneArgKind::NumberRef ? "&" : "$") + name;
  }
  const Scene& scene_;
};

struct RecipeSnow {
  std::optional<std::vector<int32_t>> wind;        // the last SetWind before StartSnow
  std::map<int32_t, std::string> slotImages;       // slot: image name
  struct Line {
    enum Kind { Clip, Group } kind = Group;
    std::vector<int32_t> numbers;
  };
  std::vector<Line> lines;                         // clips and groups in order
  std::set<int32_t> regionLayers;                  // layers given a region
};

// The snow of the recipe up to its first StartSnow.
RecipeSnow ReadRecipe(const Scene& recipe) {
  RecipeSnow snow;
  bool started = false;
  CommandWalk(recipe).Run([&](const Step&, int32_t command, const std::vector<std::optional<int32_t>>& numbers,
                              const std::vector<std::string>& texts) {
    if (started) return;
    auto all = [&](size_t from, size_t count, std::vector<int32_t>* out) {
      for (size_t i = from; i < from + count; ++i) {
        if (i >= numbers.size() || !numbers[i]) return false;
        out->push_back(*numbers[i]);
      }
      return true;
    };
    std::vector<int32_t> got;
    switch (command) {
      case CommandStartSnow: started = true; break;
      case CommandSetWind:
        if (numbers.empty()) snow.wind = std::vector<int32_t>{};
        else if (all(0, 2, &got)) snow.wind = got;
        break;
      case CommandLoadFlakeImage:
        if (texts.size() >= 2 && !texts[0].empty() && numbers[1]) snow.slotImages[*numbers[1]] = texts[0];
        break;
      case CommandSetLayerClip:
        for (size_t at = 0; at + 5 <= numbers.size(); at += 5) {
          got.clear();
          if (!all(at, 5, &got)) break;
          snow.lines.push_back({RecipeSnow::Line::Clip, got});
        }
        break;
      case CommandAddFlakeGroup:
        if (all(0, 4, &got)) {
          if (numbers.size() >= 5 && numbers[4]) got.push_back(*numbers[4]);
          snow.lines.push_back({RecipeSnow::Line::Group, got});
        }
        break;
      case CommandSetLayerRegion:
        if (!numbers.empty() && numbers[0]) snow.regionLayers.insert(*numbers[0]);
        break;
      default: break;
    }
  });
  return snow;
}

struct TextLineRange {
  size_t start = 0;  // the line's first byte
  size_t end = 0;    // after its line end
};

std::vector<TextLineRange> LineRanges(const std::string& text) {
  std::vector<TextLineRange> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back({start, end});
    start = end;
  }
  return lines;
}

int64_t Scaled(int64_t value, int64_t to, int64_t from) {
  // Rounded to the nearest, halves away from zero.
  const int64_t product = value * to;
  return product >= 0 ? (product + from / 2) / from : -((-product + from / 2) / from);
}

std::string Numbers(const std::vector<int32_t>& numbers) {
  std::string text;
  for (int32_t number : numbers) text += " " + std::to_string(number);
  return text;
}

}  // namespace

std::vector<PresetFile> ListPresets(const std::string& folder) {
  std::vector<PresetFile> presets;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".scene" || !entry.is_regular_file(ec)) continue;
    PresetFile preset;
    preset.name = entry.path().stem().string();
    preset.path = entry.path().string();
    std::string error;
    if (auto text = ReadWholeFile(preset.path, &error)) {
      const size_t hash = text->find('#');
      if (hash != std::string::npos) {
        size_t end = text->find_first_of("\r\n", hash);
        std::string line = text->substr(hash + 1, end == std::string::npos ? std::string::npos : end - hash - 1);
        line.erase(0, line.find_first_not_of(" \t"));
        preset.summary = line;
      }
    }
    presets.push_back(std::move(preset));
  }
  std::sort(presets.begin(), presets.end(), [](const PresetFile& a, const PresetFile& b) { return a.name < b.name; });
  return presets;
}

bool PresetSceneText(const SceneTuning& tuning, const std::string& recipeText, const std::string& recipeName,
                     std::string* out, std::string* why) {
  ParseOutcome parsed = ParseScene(recipeText, recipeName);
  if (parsed.error) {
    *why = FormatSceneError(*parsed.error);
    return false;
  }
  const RecipeSnow recipe = ReadRecipe(*parsed.scene);
  const Scene& scene = tuning.CurrentScene();
  const std::string& text = tuning.Text();

  // What the scene has before its first StartSnow, and the lines that the
  // preset replaces.
  int startLine = 0;
  std::set<int> replaced;
  std::map<std::string, int32_t> loadedSlots;  // image name: a slot that loads it before StartSnow
  std::set<int32_t> usedSlots;                 // slots that any line loads
  std::set<int32_t> shownLayers, regionLayers;
  CommandWalk(scene).Run([&](const Step& step, int32_t command, const std::vector<std::optional<int32_t>>& numbers,
                             const std::vector<std::string>& texts) {
    const bool before = startLine == 0;
    switch (command) {
      case CommandStartSnow:
        if (before) startLine = step.line;
        break;
      case CommandSetWind:
      case CommandSetLayerClip:
      case CommandAddFlakeGroup:
        if (before) replaced.insert(step.line);
        break;
      case CommandLoadFlakeImage:
        if (numbers.size() >= 2 && numbers[1]) {
          usedSlots.insert(*numbers[1]);
          if (before && !texts[0].empty()) loadedSlots[texts[0]] = *numbers[1];
        }
        break;
      case CommandShowLayers:
        // Shown again after the preset's groups: the filter refuses to show
        // layers while it holds no flakes at all.
        if (before) replaced.insert(step.line);
        if (before)
          for (size_t at = 0; at + 2 <= numbers.size(); at += 2)
            if (numbers[at] && numbers[at + 1]) {
              if (*numbers[at + 1] != 0) shownLayers.insert(*numbers[at]);
              else shownLayers.erase(*numbers[at]);
            }
        break;
      case CommandSetLayerRegion:
        if (before && !numbers.empty() && numbers[0]) regionLayers.insert(*numbers[0]);
        break;
      default: break;
    }
  });
  if (startLine == 0) {
    *why = "the scene has no StartSnow to put the preset's snow before";
    return false;
  }

  const int64_t width = scene.screenWidth, height = scene.screenHeight;
  const int64_t recipeWidth = parsed.scene->screenWidth, recipeHeight = parsed.scene->screenHeight;
  const bool crlf = text.find("\r\n") != std::string::npos;
  const std::string eol = crlf ? "\r\n" : "\n";

  std::string block = "# The preset \"" + fs::path(recipeName).stem().string() + "\", for the " + std::to_string(width) +
                      " x " + std::to_string(height) + " screen" + eol;
  if (recipe.wind) block += "SetWind" + Numbers(*recipe.wind) + eol;
  // Each image of the recipe's groups: a slot of the scene that loads it
  // already, else a slot no line of the scene loads, else its own.
  std::map<int32_t, int32_t> slotFor;
  for (const RecipeSnow::Line& line : recipe.lines) {
    if (line.kind != RecipeSnow::Line::Group || slotFor.count(line.numbers[1])) continue;
    const int32_t slot = line.numbers[1];
    const auto image = recipe.slotImages.find(slot);
    if (image == recipe.slotImages.end()) {
      slotFor[slot] = slot;
      continue;
    }
    if (auto loaded = loadedSlots.find(image->second); loaded != loadedSlots.end()) {
      slotFor[slot] = loaded->second;
      continue;
    }
    int32_t free = slot;
    for (int32_t candidate = 0; candidate < kFlakeImageSlots; ++candidate)
      if (!usedSlots.count(candidate)) {
        free = candidate;
        break;
      }
    usedSlots.insert(free);
    slotFor[slot] = free;
    block += "LoadFlakeImage \"" + image->second + "\" " + std::to_string(free) + eol;
  }
  std::set<int32_t> clipped, groupLayers;
  for (const RecipeSnow::Line& line : recipe.lines)
    if (line.kind == RecipeSnow::Line::Clip) clipped.insert(line.numbers[0]);
  for (const RecipeSnow::Line& line : recipe.lines) {
    std::vector<int32_t> numbers = line.numbers;
    if (line.kind == RecipeSnow::Line::Clip) {
      numbers[1] = static_cast<int32_t>(Scaled(numbers[1], width, recipeWidth));
      numbers[2] = static_cast<int32_t>(Scaled(numbers[2], height, recipeHeight));
      numbers[3] = static_cast<int32_t>(Scaled(numbers[3], width, recipeWidth));
      numbers[4] = static_cast<int32_t>(Scaled(numbers[4], height, recipeHeight));
      block += "SetLayerClip" + Numbers(numbers) + eol;
      continue;
    }
    const int32_t layer = numbers[0];
    // A layer that had its clip from a region in the recipe gets the whole
    // screen, unless the scene gives it a region of its own.
    if (!clipped.count(layer) && recipe.regionLayers.count(layer) && !regionLayers.count(layer)) {
      block += "SetLayerClip " + std::to_string(layer) + " 0 0 " + std::to_string(width) + " " +
               std::to_string(height) + eol;
      clipped.insert(layer);
    }
    numbers[1] = slotFor[numbers[1]];
    // As many flakes for the screen's area as the recipe has for its own.
    numbers[2] = static_cast<int32_t>(
        std::clamp<int64_t>(Scaled(numbers[2], width * height, recipeWidth * recipeHeight), 1, kMaxGroupFlakes));
    block += "AddFlakeGroup" + Numbers(numbers) + eol;
    groupLayers.insert(layer);
  }
  // The layers the scene showed that still draw something (flakes or a
  // region in front), and the preset's.
  std::set<int32_t> layersToShow = groupLayers;
  for (int32_t layer : shownLayers)
    if (regionLayers.count(layer)) layersToShow.insert(layer);
  std::string show;
  for (int32_t layer : layersToShow) show += " " + std::to_string(layer) + " 1";
  if (!show.empty()) block += "ShowLayers" + show + eol;

  // The scene's text, less the replaced lines, with the block before
  // StartSnow's line.
  const std::vector<TextLineRange> ranges = LineRanges(text);
  std::string result;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    if (line == startLine) result += block;
    if (replaced.count(line)) continue;
    result.append(text, ranges[i].start, ranges[i].end - ranges[i].start);
  }
  *out = std::move(result);
  return true;
}

bool ApplyPreset(SceneTuning& tuning, const std::string& recipeText, const std::string& recipeName,
                 std::string* why) {
  std::string text;
  if (!PresetSceneText(tuning, recipeText, recipeName, &text, why)) return false;
  return tuning.ReplaceText(std::move(text), why);
}

}  // namespace preview
