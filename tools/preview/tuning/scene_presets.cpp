#include "tools/preview/tuning/scene_presets.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "snow/filter_limits.h"
#include "snow/host_interface.h"
#include "tools/preview/scene/scene_walk.h"

namespace preview {

namespace fs = std::filesystem;

namespace {

// A command's arguments as the filter reads them at its line: each one's
// number (nullopt: not a number) and text (empty: not a text).
struct ResolvedArgs {
  std::vector<std::optional<int32_t>> numbers;
  std::vector<std::string> texts;
};

ResolvedArgs Resolve(const CommandStep& command, const SceneVariables& variables) {
  ResolvedArgs resolved;
  for (const SceneArg& arg : command.args) {
    resolved.numbers.push_back(variables.Number(arg));
    resolved.texts.push_back(variables.Text(arg).value_or(""));
  }
  return resolved;
}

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
  WalkCommands(recipe, [&](const Step&, const CommandStep& commandStep, int32_t command, const SceneVariables& variables) {
    if (started) return;
    const ResolvedArgs resolved = Resolve(commandStep, variables);
    const auto& numbers = resolved.numbers;
    const auto& texts = resolved.texts;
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

// What the scene has before its first StartSnow, and the lines that the
// preset replaces.
struct SceneSnow {
  int startLine = 0;
  std::set<int> replaced;
  std::map<std::string, int32_t> loadedSlots;  // image name: a slot that loads it before StartSnow
  std::set<int32_t> usedSlots;                 // slots that any line loads
  std::set<int32_t> shownLayers, regionLayers;
};

SceneSnow ReadSceneSnow(const Scene& scene) {
  SceneSnow snow;
  WalkCommands(scene, [&](const Step& step, const CommandStep& commandStep, int32_t command,
                           const SceneVariables& variables) {
    const ResolvedArgs resolved = Resolve(commandStep, variables);
    const auto& numbers = resolved.numbers;
    const auto& texts = resolved.texts;
    const bool before = snow.startLine == 0;
    switch (command) {
      case CommandStartSnow:
        if (before) snow.startLine = step.line;
        break;
      case CommandSetWind:
      case CommandSetLayerClip:
      case CommandAddFlakeGroup:
        if (before) snow.replaced.insert(step.line);
        break;
      case CommandLoadFlakeImage:
        if (numbers.size() >= 2 && numbers[1]) {
          snow.usedSlots.insert(*numbers[1]);
          if (before && !texts[0].empty()) snow.loadedSlots[texts[0]] = *numbers[1];
        }
        break;
      case CommandShowLayers:
        // Shown again after the preset's groups: the filter refuses to show
        // layers while it holds no flakes at all.
        if (before) snow.replaced.insert(step.line);
        if (before)
          for (size_t at = 0; at + 2 <= numbers.size(); at += 2)
            if (numbers[at] && numbers[at + 1]) {
              if (*numbers[at + 1] != 0) snow.shownLayers.insert(*numbers[at]);
              else snow.shownLayers.erase(*numbers[at]);
            }
        break;
      case CommandSetLayerRegion:
        if (before && !numbers.empty() && numbers[0]) snow.regionLayers.insert(*numbers[0]);
        break;
      default: break;
    }
  });
  return snow;
}

// The preset's lines as they are written, and the screens they are scaled
// between.
struct PresetBlock {
  std::string text;
  std::string eol;
  int64_t width = 0, height = 0;              // the scene's screen
  int64_t recipeWidth = 0, recipeHeight = 0;  // the recipe's
};

// Each image of the recipe's groups: a slot of the scene that loads it
// already, else a slot no line of the scene loads, else its own. The
// LoadFlakeImage lines for free slots go into the block.
std::map<int32_t, int32_t> SlotsForRecipeImages(const RecipeSnow& recipe, SceneSnow* snow, PresetBlock* block) {
  std::map<int32_t, int32_t> slotFor;
  for (const RecipeSnow::Line& line : recipe.lines) {
    if (line.kind != RecipeSnow::Line::Group || slotFor.count(line.numbers[1])) continue;
    const int32_t slot = line.numbers[1];
    const auto image = recipe.slotImages.find(slot);
    if (image == recipe.slotImages.end()) {
      slotFor[slot] = slot;
      continue;
    }
    if (auto loaded = snow->loadedSlots.find(image->second); loaded != snow->loadedSlots.end()) {
      slotFor[slot] = loaded->second;
      continue;
    }
    int32_t free = slot;
    for (int32_t candidate = 0; candidate < kFlakeImageSlots; ++candidate)
      if (!snow->usedSlots.count(candidate)) {
        free = candidate;
        break;
      }
    snow->usedSlots.insert(free);
    slotFor[slot] = free;
    block->text += "LoadFlakeImage \"" + image->second + "\" " + std::to_string(free) + block->eol;
  }
  return slotFor;
}

// The recipe's clips and groups, scaled to the scene's screen; the layers
// that got groups.
std::set<int32_t> AddClipsAndGroups(const RecipeSnow& recipe, const SceneSnow& snow,
                                    const std::map<int32_t, int32_t>& slotFor, PresetBlock* block) {
  const int64_t width = block->width, height = block->height;
  const int64_t recipeWidth = block->recipeWidth, recipeHeight = block->recipeHeight;
  const std::string& eol = block->eol;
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
      block->text += "SetLayerClip" + Numbers(numbers) + eol;
      continue;
    }
    const int32_t layer = numbers[0];
    // A layer that had its clip from a region in the recipe gets the whole
    // screen, unless the scene gives it a region of its own.
    if (!clipped.count(layer) && recipe.regionLayers.count(layer) && !snow.regionLayers.count(layer)) {
      block->text += "SetLayerClip " + std::to_string(layer) + " 0 0 " + std::to_string(width) + " " +
                     std::to_string(height) + eol;
      clipped.insert(layer);
    }
    numbers[1] = slotFor.at(numbers[1]);
    // As many flakes for the screen's area as the recipe has for its own.
    numbers[2] = static_cast<int32_t>(
        std::clamp<int64_t>(Scaled(numbers[2], width * height, recipeWidth * recipeHeight), 1, kMaxGroupFlakes));
    block->text += "AddFlakeGroup" + Numbers(numbers) + eol;
    groupLayers.insert(layer);
  }
  return groupLayers;
}

// The scene's text, less the replaced lines, with the block before
// StartSnow's line; a byte order mark stays at the very start.
std::string WithBlock(const std::string& text, const SceneSnow& snow, const std::string& block) {
  const std::vector<SceneLine> lines = SplitSceneLines(text);
  std::string result = text.substr(0, lines.front().start);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    if (line == snow.startLine) result += block;
    if (snow.replaced.count(line)) continue;
    result.append(text, lines[i].start, lines[i].next - lines[i].start);
  }
  return result;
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
    if (auto text = ReadSceneText(preset.path, &error)) {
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
  SceneSnow snow = ReadSceneSnow(scene);
  if (snow.startLine == 0) {
    *why = "the scene has no StartSnow to put the preset's snow before";
    return false;
  }
  PresetBlock block;
  block.eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  block.width = scene.screenWidth;
  block.height = scene.screenHeight;
  block.recipeWidth = parsed.scene->screenWidth;
  block.recipeHeight = parsed.scene->screenHeight;
  block.text = "# The preset \"" + fs::path(recipeName).stem().string() + "\", for the " +
               std::to_string(block.width) + " x " + std::to_string(block.height) + " screen" + block.eol;
  if (recipe.wind) block.text += "SetWind" + Numbers(*recipe.wind) + block.eol;
  const std::map<int32_t, int32_t> slotFor = SlotsForRecipeImages(recipe, &snow, &block);
  const std::set<int32_t> groupLayers = AddClipsAndGroups(recipe, snow, slotFor, &block);
  // The layers the scene showed that still draw something (flakes or a
  // region in front), and the preset's.
  std::set<int32_t> layersToShow = groupLayers;
  for (int32_t layer : snow.shownLayers)
    if (snow.regionLayers.count(layer)) layersToShow.insert(layer);
  std::string show;
  for (int32_t layer : layersToShow) show += " " + std::to_string(layer) + " 1";
  if (!show.empty()) block.text += "ShowLayers" + show + block.eol;
  *out = WithBlock(text, snow, block.text);
  return true;
}

bool ApplyPreset(SceneTuning& tuning, const std::string& recipeText, const std::string& recipeName,
                 std::string* why) {
  std::string text;
  if (!PresetSceneText(tuning, recipeText, recipeName, &text, why)) return false;
  return tuning.ReplaceText(std::move(text), why);
}

}  // namespace preview
