/*
 * Takes the snow of a recipe scene over into the scene being tuned, as edits to that scene's text.
 * The recipe is read up to its first StartSnow, scaled to the scene's screen and matched line by
 * line with the scene's own commands. Lines with no counterpart collect in one added block. The
 * block's place is settled first, since it decides which loaded images can be shared, then the
 * image slots, since group lines are written with them. ApplyPreset copies images before it hands
 * the text to the model, and takes them back if the model refuses.
 */
#include "tools/preview/tuning/scene_presets.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "snow/filter_limits.h"
#include "snow/host_interface.h"
#include "snow/wind_steps.h"
#include "tools/preview/scene/scene_walk.h"
#include "tools/preview/tuning/preset_images.h"
#include "tools/preview/tuning/snow_lines.h"

namespace preview {

namespace fs = std::filesystem;

namespace {

// A clip holds five values and a group four, or five when its last argument is given. ReadRecipe
// stores a line once it has read at least these, so values[0] exists whenever Layer() is called.
struct RecipeLine {
  enum Kind { Clip, Group } kind = Group;
  std::vector<WrittenNumber> values;  // the command's arguments, the layer first
  int32_t Layer() const { return values[0].number; }
};

struct RecipeSnow {
  // Empty when the recipe sets no wind, and then the scene's SetWind lines are left alone.
  std::optional<std::vector<WrittenNumber>> wind;  // spread and fall, as the last SetWind before StartSnow
  std::map<int32_t, std::string> slotImages;     // slot: image name
  std::vector<RecipeLine> lines;                 // clips and groups in order
  // Read by ScaleRecipe, which may have to give such a layer a clip, since regions themselves are
  // not taken over.
  std::set<int32_t> regionLayers;                // layers given a region
};

// An argument of the recipe as the preset reads it: its number, and the
// screen's variable when it is written with one.
std::optional<WrittenNumber> RecipeValue(const SceneArg& arg, const SceneVariables& variables) {
  // An argument without a number makes the caller drop the clip, group or wind it belongs to,
  // instead of writing a made-up value into the scene.
  const std::optional<int32_t> number = variables.Number(arg);
  if (!number) return std::nullopt;
  WrittenNumber value{*number, ""};
  // Other variables are reduced to their number, because the scene may not set them, or may set
  // them to something else.
  if (arg.kind == SceneArgKind::NumberVar && (arg.text == kScreenWidthVariable || arg.text == kScreenHeightVariable))
    value.spelling = "$" + arg.text;
  return value;
}

// The snow of the recipe up to its first StartSnow.
RecipeSnow ReadRecipe(const Scene& recipe) {
  RecipeSnow snow;
  bool started = false;
  WalkCommands(recipe, [&](const Step&, const CommandStep& step, int32_t command, const SceneVariables& variables) {
    // The walk goes on to the end of the recipe, so this flag is what keeps later commands out of
    // the result.
    if (started) return;
    // Appends count arguments to out. After a failure out may hold the first few of them, so a
    // caller that asks for several must use out only when this returns true.
    auto values = [&](size_t from, size_t count, std::vector<WrittenNumber>* out) {
      for (size_t i = from; i < from + count; ++i) {
        const std::optional<WrittenNumber> value = i < step.args.size() ? RecipeValue(step.args[i], variables) : std::nullopt;
        if (!value) return false;
        out->push_back(*value);
      }
      return true;
    };
    std::vector<WrittenNumber> got;
    switch (command) {
      case CommandStartSnow: started = true; break;
      case CommandSetWind:
        // SetWind with no arguments stands for the default spread and fall. A later SetWind
        // replaces an earlier one, but one whose numbers can't be read leaves the earlier wind
        // standing.
        if (step.args.empty()) snow.wind = std::vector<WrittenNumber>{{kDefaultWindSpread, ""}, {kDefaultWindFall, ""}};
        else if (values(0, 2, &got)) snow.wind = got;
        break;
      case CommandLoadFlakeImage: {
        if (step.args.size() < 2) break;
        const std::optional<std::string> name = variables.Text(step.args[0]);
        // A slot that can't be read becomes -1 and fails the test below. A second load into the
        // same slot replaces the first name.
        const int32_t slot = variables.Number(step.args[1]).value_or(-1);
        if (name && !name->empty() && slot >= 0) snow.slotImages[slot] = *name;
        break;
      }
      case CommandSetLayerClip:
        // One command can carry several clips, five arguments each. With 12 arguments, at takes
        // the values 0 and 5, and the last two arguments are passed over.
        for (size_t at = 0; at + 5 <= step.args.size(); at += 5) {
          got.clear();
          // This leaves the inner loop: clips already read from the command are kept, and the rest
          // of the command is skipped.
          if (!values(at, 5, &got)) break;
          snow.lines.push_back({RecipeLine::Clip, got});
        }
        break;
      case CommandAddFlakeGroup:
        if (values(0, 4, &got)) {
          // The result may be ignored here: a single value is asked for, so a failure adds nothing
          // and the group stays at four values.
          if (step.args.size() >= 5) values(4, 1, &got);
          snow.lines.push_back({RecipeLine::Group, got});
        }
        break;
      case CommandSetLayerRegion:
        if (!step.args.empty())
          if (auto layer = variables.Number(step.args[0])) snow.regionLayers.insert(*layer);
        break;
      default: break;
    }
  });
  return snow;
}

// Integer division cuts toward zero, so half the divisor is added first, on the size without its
// sign. Scaled(5, 1, 2) is (5 + 1) / 2 = 3, and Scaled(-5, 1, 2) is -3. The divisor must be above
// zero.
int64_t Scaled(int64_t value, int64_t to, int64_t from) {
  // Rounded to the nearest, halves away from zero.
  const int64_t product = value * to;
  return product >= 0 ? (product + from / 2) / from : -((-product + from / 2) / from);
}

// The recipe's lines in the scene's terms: clips scaled to its screen,
// counts to its area, and what became of the counts.
struct ScaledRecipe {
  std::vector<RecipeLine> lines;
  // The ratio of the two screen areas, for the summary's text. The counts themselves are scaled in
  // whole numbers.
  double countScale = 1;
  bool countHeld = false;  // a count held at the filter's limits
};

ScaledRecipe ScaleRecipe(const RecipeSnow& recipe, const SceneSnow& snow, const Scene& scene, const Scene& from) {
  const int64_t width = scene.screenWidth, height = scene.screenHeight;
  const int64_t recipeWidth = from.screenWidth, recipeHeight = from.screenHeight;
  ScaledRecipe scaled;
  // From 640 x 480 to 1920 x 1080 this is 2073600 / 307200 = 6.75, and a group of 200 flakes
  // becomes one of 1350.
  scaled.countScale = static_cast<double>(width * height) / static_cast<double>(recipeWidth * recipeHeight);
  // Filled in a pass of its own, so that a clip written after its layer's group in the recipe
  // counts too.
  std::set<int32_t> clipped;
  for (const RecipeLine& line : recipe.lines)
    if (line.kind == RecipeLine::Clip) clipped.insert(line.Layer());
  // A screen variable stays one where the scene leaves it the screen's size.
  auto scale = [&](WrittenNumber value, int64_t to, int64_t fromSize) {
    value.number = static_cast<int32_t>(Scaled(value.number, to, fromSize));
    // Once the scene sets a screen variable itself, its name may give another value than the
    // scaled number, so the number is written out. Otherwise the two agree: $screenWidth at 640
    // scales to 1920, which is the variable's value in a scene 1920 wide.
    if (snow.screenVariablesSet) value.spelling.clear();
    return value;
  };
  for (const RecipeLine& line : recipe.lines) {
    RecipeLine out = line;
    if (line.kind == RecipeLine::Clip) {
      // Left and width follow the screens' widths, top and height their heights, so a clip keeps
      // its share of the screen even where the proportions differ.
      out.values[1] = scale(out.values[1], width, recipeWidth);
      out.values[2] = scale(out.values[2], height, recipeHeight);
      out.values[3] = scale(out.values[3], width, recipeWidth);
      out.values[4] = scale(out.values[4], height, recipeHeight);
      scaled.lines.push_back(out);
      continue;
    }
    const int32_t layer = line.Layer();
    // A layer that had its clip from a region in the recipe gets the whole
    // screen, unless the scene gives it a region or a clip of its own.
    if (!clipped.count(layer) && recipe.regionLayers.count(layer) && !snow.regionLayers.count(layer) &&
        !snow.clips.count(layer)) {
      const std::string w = snow.screenVariablesSet ? "" : std::string("$") + kScreenWidthVariable;
      const std::string h = snow.screenVariablesSet ? "" : std::string("$") + kScreenHeightVariable;
      scaled.lines.push_back({RecipeLine::Clip,
                              {{layer, ""}, {0, ""}, {0, ""}, {static_cast<int32_t>(width), w},
                               {static_cast<int32_t>(height), h}}});
      // Keeps a second group on the same layer from adding the clip again.
      clipped.insert(layer);
    }
    // As many flakes for the screen's area as the recipe has for its own.
    const int64_t count = Scaled(out.values[2].number, width * height, recipeWidth * recipeHeight);
    // Held while still 64 bits wide, before the cast below. Going from 1920 x 1080 to 640 x 480, 3
    // flakes scale to 0 and are held at 1, which the summary then mentions.
    const int64_t held = std::clamp<int64_t>(count, 1, kMaxGroupFlakes);
    scaled.countHeld = scaled.countHeld || held != count;
    // The new count loses any variable spelling, as it no longer equals that variable. The group's
    // other values go over unscaled.
    out.values[2] = {static_cast<int32_t>(held), ""};
    scaled.lines.push_back(out);
  }
  return scaled;
}

// The scene's lines the preset replaces, by kind and layer, in order.
std::vector<std::pair<int, size_t>> LinesAbout(const ScaledRecipe& scaled, const RecipeSnow& recipe,
                                               const SceneSnow& snow) {
  // Not sorted, and a command with several clips can appear more than once. BlockLine takes the
  // smallest line, so neither matters there.
  std::vector<std::pair<int, size_t>> about;  // line, command
  if (recipe.wind)
    for (size_t index : snow.winds) about.push_back({snow.commands[index].line, index});
  // Layers are taken from the scaled lines, so scene lines on layers the recipe doesn't use have
  // no say in where the block goes.
  std::set<int32_t> clipLayers, groupLayers;
  for (const RecipeLine& line : scaled.lines)
    (line.kind == RecipeLine::Clip ? clipLayers : groupLayers).insert(line.Layer());
  for (int32_t layer : clipLayers)
    if (auto clips = snow.clips.find(layer); clips != snow.clips.end())
      for (const SceneClip& clip : clips->second) about.push_back({snow.commands[clip.command].line, clip.command});
  for (int32_t layer : groupLayers)
    if (auto groups = snow.groups.find(layer); groups != snow.groups.end())
      for (size_t index : groups->second) about.push_back({snow.commands[index].line, index});
  return about;
}

// Where the block of added lines goes: before the first line the preset
// replaces and the comment lines just above it, or before StartSnow.
int BlockLine(const std::vector<std::pair<int, size_t>>& about, const SceneSnow& snow, const std::string& text,
              const std::vector<SceneLine>& lines) {
  // With nothing to replace, the block goes just before StartSnow, or before the comments directly
  // above it.
  int line = snow.startLine;
  for (const auto& [aboutLine, index] : about) line = std::min(line, aboutLine);
  while (line > 1) {
    std::string_view above = LineBytes(text, lines[static_cast<size_t>(line - 2)]);
    const size_t first = above.find_first_not_of(" \t");
    if (first == std::string_view::npos || above[first] != '#') break;
    --line;
  }
  return line;
}

// Each image of the recipe's groups: a slot of the scene that loads it
// above the block already, else a slot no line of the scene loads. The
// LoadFlakeImage lines for free slots go into the block.
bool SlotsForRecipeImages(const RecipeSnow& recipe, SceneSnow* snow, int blockLine, std::map<int32_t, int32_t>* slotFor,
                          std::vector<std::string>* names, std::string* block, const std::string& eol,
                          std::string* why) {
  for (const RecipeLine& line : recipe.lines) {
    const int32_t slot = line.kind == RecipeLine::Group ? line.values[1].number : -1;
    // A slot shared by several groups is mapped once, so its image gets one LoadFlakeImage line at
    // most.
    if (slot < 0 || slotFor->count(slot)) continue;
    const auto image = recipe.slotImages.find(slot);
    if (image == recipe.slotImages.end()) {
      (*slotFor)[slot] = slot;
      // The recipe loads no image into this slot, so the group keeps the slot number it has.
      continue;
    }
    // Listed even if the scene loads the image already, so that ApplyPreset can still plan a copy
    // of its files.
    names->push_back(image->second);
    // The pair holds the slot and the line of the load. A load at or below the block would come
    // after the groups written there, so it can't serve them.
    if (auto loaded = snow->loadedImages.find(image->second);
        loaded != snow->loadedImages.end() && loaded->second.second < blockLine) {
      (*slotFor)[slot] = loaded->second.first;
      continue;
    }
    int32_t free = 0;
    while (free < kFlakeImageSlots && snow->usedSlots.count(free)) ++free;
    if (free == kFlakeImageSlots) {
      *why = "every image slot of the scene is loaded, so the preset's image " + image->second + " has none";
      return false;
    }
    // Marks the slot in the caller's SceneSnow, so the next image looks further and takes a
    // different one.
    snow->usedSlots.insert(free);
    (*slotFor)[slot] = free;
    *block += "LoadFlakeImage \"" + image->second + "\" " + std::to_string(free) + eol;
  }
  return true;
}

// The recipe's lines matched with the scene's of the same kind and layer:
// a pair rewritten, a scene line left over removed, a recipe line left
// over added to the block. The layers that got groups.
std::set<int32_t> MatchLines(const ScaledRecipe& scaled, const SceneSnow& snow,
                             const std::map<int32_t, int32_t>& slotFor, TextEdits* edits, std::string* block,
                             const std::string& eol) {
  // How many recipe lines of a layer have been met so far: the nth of them is paired with the
  // scene's nth line of that kind and layer.
  std::map<int32_t, size_t> clipsUsed, groupsUsed;
  std::set<int32_t> groupLayers;
  std::map<size_t, size_t> clipsLeft;  // command: its clips not removed
  // Counted over all layers, because one SetLayerClip may clip several. The command's line can go
  // only when none of its clips is left.
  for (const auto& [layer, clips] : snow.clips)
    for (const SceneClip& clip : clips) ++clipsLeft[clip.command];
  for (const RecipeLine& line : scaled.lines) {
    std::vector<WrittenNumber> values = line.values;
    const int32_t layer = line.Layer();
    if (line.kind == RecipeLine::Group) {
      values[1].number = slotFor.at(values[1].number);
      groupLayers.insert(layer);
      const auto groups = snow.groups.find(layer);
      // Counted even when the scene has no line to pair, so the clean-up below starts after the
      // last pair.
      const size_t used = groupsUsed[layer]++;
      if (groups != snow.groups.end() && used < groups->second.size()) {
        const SceneCommand& command = snow.commands[groups->second[used]];
        const size_t count = command.numbers.size();
        if (count > values.size()) values.push_back({0, ""});  // the fromTop the filter takes without one
        edits->Rewrite(command, 0, count, values);
        continue;
      }
      *block += "AddFlakeGroup";
    } else {
      const auto clips = snow.clips.find(layer);
      const size_t used = clipsUsed[layer]++;
      if (clips != snow.clips.end() && used < clips->second.size()) {
        const SceneClip& clip = clips->second[used];
        // Rewrites five arguments from firstArg on, so other clips in the same command keep their
        // text.
        edits->Rewrite(snow.commands[clip.command], clip.firstArg, 5, values);
        continue;
      }
      *block += "SetLayerClip";
    }
    for (const WrittenNumber& value : values) *block += " " + Spelled(value);
    *block += eol;
  }
  // What the recipe does not have as many of goes.
  for (const auto& [layer, used] : groupsUsed)
    if (auto groups = snow.groups.find(layer); groups != snow.groups.end())
      for (size_t i = used; i < groups->second.size(); ++i) edits->RemoveLine(snow.commands[groups->second[i]].line);
  // Only layers for which the recipe has clips are in this map, so clips on other layers stay.
  for (const auto& [layer, used] : clipsUsed) {
    const auto clips = snow.clips.find(layer);
    if (clips == snow.clips.end()) continue;
    for (size_t i = used; i < clips->second.size(); ++i) {
      const SceneClip& clip = clips->second[i];
      const SceneCommand& command = snow.commands[clip.command];
      if (--clipsLeft[clip.command] == 0) {
        edits->RemoveLine(command.line);
        continue;
      }
      const std::vector<SceneArg>& args = command.step->args;
      // The cut starts where the token before the clip ends, so the blanks between them go too.
      // For a clip with firstArg 5 it runs from the end of args[4] to the end of args[9]; for the
      // first clip it starts after the command's name.
      const size_t start = clip.firstArg == 0 ? edits->TokenEnd(command.step->command)
                                              : edits->TokenEnd(args[clip.firstArg - 1]);
      edits->Replace(start, edits->TokenEnd(args[clip.firstArg + 4]), "");
    }
  }
  return groupLayers;
}

// Two decimals without closing zeros: 6.75 stays, 1.50 becomes 1.5 and 10.00 becomes 10. The point
// stops the loop, so zeros before it are kept.
std::string ScaleText(double scale) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", scale);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string Summary(const std::string& name, const ScaledRecipe& scaled, const Scene& scene) {
  int groups = 0;
  for (const RecipeLine& line : scaled.lines) groups += line.kind == RecipeLine::Group;
  std::string summary = name + ": " + std::to_string(groups) + (groups == 1 ? " group" : " groups");
  // Compares the rounded text, so a ratio such as 1.004 counts as no scaling and isn't mentioned.
  if (groups > 0 && ScaleText(scaled.countScale) != "1")
    summary += ", counts scaled \u00d7" + ScaleText(scaled.countScale) + " for " + std::to_string(scene.screenWidth) +
               "\u00d7" + std::to_string(scene.screenHeight);
  if (scaled.countHeld) summary += " (held within 1 to " + std::to_string(kMaxGroupFlakes) + ")";
  return summary;
}

}  // namespace

std::vector<PresetFile> ListPresets(const std::string& folder) {
  std::vector<PresetFile> presets;
  std::error_code ec;
  // With the error code passed, a folder that can't be opened gives an empty list instead of an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".scene" || !entry.is_regular_file(ec)) continue;
    PresetFile preset;
    preset.name = entry.path().stem().string();
    preset.path = entry.path().string();
    std::string error;
    // A file that can't be read is still listed, with an empty summary.
    if (auto text = ReadSceneText(preset.path, &error)) {
      const size_t hash = text->find('#');
      if (hash != std::string::npos) {
        size_t end = text->find_first_of("\r\n", hash);
        std::string line = text->substr(hash + 1, end == std::string::npos ? std::string::npos : end - hash - 1);
        // For a comment of blanks alone the search gives npos, and the erase then empties the
        // line.
        line.erase(0, line.find_first_not_of(" \t"));
        preset.summary = line;
      }
    }
    presets.push_back(std::move(preset));
  }
  // Directory order is unspecified, so sorting gives a steady list.
  std::sort(presets.begin(), presets.end(), [](const PresetFile& a, const PresetFile& b) { return a.name < b.name; });
  return presets;
}

bool PresetSceneText(const SceneTuning& tuning, const std::string& recipeText, const std::string& recipeName,
                     PresetText* out, std::string* why) {
  ParseOutcome parsed = ParseScene(recipeText, recipeName);
  if (parsed.error) {
    *why = FormatSceneError(*parsed.error);
    return false;
  }
  const std::string name = fs::path(recipeName).stem().string();
  const RecipeSnow recipe = ReadRecipe(*parsed.scene);
  const Scene& scene = tuning.CurrentScene();
  const std::string& text = tuning.Text();
  // Not const, because SlotsForRecipeImages marks the slots it hands out.
  SceneSnow snow = ReadSceneSnow(scene);
  if (snow.startLine == 0) {
    *why = "the scene has no StartSnow to put the preset's snow before";
    return false;
  }
  const std::string eol = LineEnding(text);
  const ScaledRecipe scaled = ScaleRecipe(recipe, snow, scene, *parsed.scene);
  // Line numbers and offsets used from here on refer to this unedited text; the edits take effect
  // in Result().
  TextEdits edits(text);
  const int blockLine = BlockLine(LinesAbout(scaled, recipe, snow), snow, text, edits.Lines());

  std::string block;
  if (recipe.wind) {
    // Each of these SetWind lines gets the recipe's wind, so whichever runs last before StartSnow
    // sets it.
    for (size_t index : snow.winds) {
      const SceneCommand& wind = snow.commands[index];
      edits.Rewrite(wind, 0, wind.numbers.size(), *recipe.wind);
    }
    if (snow.winds.empty()) block += "SetWind " + Spelled((*recipe.wind)[0]) + " " + Spelled((*recipe.wind)[1]) + eol;
  }
  std::map<int32_t, int32_t> slotFor;
  PresetText result;
  // The result is built in a local, so a refusal here leaves *out as it was.
  if (!SlotsForRecipeImages(recipe, &snow, blockLine, &slotFor, &result.imageNames, &block, eol, why)) return false;
  // Runs after the slots are mapped, since it writes the mapped numbers, and since its group lines
  // must follow the LoadFlakeImage lines in the block.
  const std::set<int32_t> groupLayers = MatchLines(scaled, snow, slotFor, &edits, &block, eol);
  ShowLayersBeforeStart(groupLayers, snow, &edits, eol);
  if (!block.empty()) {
    // An empty range at the line's start makes this an insertion. When every recipe line found a
    // partner, the block is empty and no heading is added either.
    const size_t at = edits.LineStart(blockLine);
    edits.Replace(at, at,
                  "# The preset \"" + name + "\", for the " + std::to_string(scene.screenWidth) + " x " +
                      std::to_string(scene.screenHeight) + " screen" + eol + block);
  }
  result.text = edits.Result();
  result.summary = Summary(name, scaled, scene);
  *out = std::move(result);
  return true;
}

bool ApplyPreset(SceneTuning& tuning, const std::string& recipeText, const std::string& recipeName,
                 const PresetImageFolders& images, PresetApplied* applied, std::string* why) {
  PresetText preset;
  if (!PresetSceneText(tuning, recipeText, recipeName, &preset, why)) return false;
  PresetImagePlan plan;
  std::string imagesSaid;
  // Without a folder function or images the plan stays empty, and so does the text about copies.
  if (images.recipeFolder && !preset.imageNames.empty()) {
    // The same text parsed in PresetSceneText just above, so the scene is there to dereference.
    ParseOutcome recipe = ParseScene(recipeText, recipeName);
    const std::string from = images.recipeFolder(*recipe.scene);
    if (!PlanPresetImages(preset.imageNames, from, images.sceneFolder, &plan, why)) return false;
    // A set of stems, so an image copied as several files is named once. The loop below goes
    // through imageNames to keep the recipe's order.
    std::set<std::string> copiedNames;
    for (const PresetImagePlan::Copy& copy : plan.copies) copiedNames.insert(fs::path(copy.to).stem().string());
    std::string copied;
    for (const std::string& name : preset.imageNames)
      if (copiedNames.count(name)) copied += (copied.empty() ? "" : ", ") + name;
    if (!copied.empty()) imagesSaid = "; " + copied + " copied into " + images.sceneFolder;
  }
  std::vector<std::string> placed;
  if (!CopyPresetImages(plan, &placed, why)) return false;
  // The model is changed last, as the one step after the copying that can refuse. Its refusal
  // removes the files placed just before.
  if (!tuning.ReplaceText(std::move(preset.text), why)) {
    RemovePlacedImages(placed);
    return false;
  }
  // Written only on success; preset.summary is still whole, since only the text was moved away.
  applied->summary = preset.summary + imagesSaid;
  applied->copiedFiles = std::move(placed);
  return true;
}

bool ApplyPreset(SceneTuning& tuning, const std::string& recipeText, const std::string& recipeName,
                 std::string* why) {
  PresetApplied applied;
  // The default folders hold an empty recipeFolder, which skips the image planning.
  return ApplyPreset(tuning, recipeText, recipeName, PresetImageFolders{}, &applied, why);
}

}  // namespace preview
