/*
 * Replays a scene's filter commands on a mirror of the filter's state, to explain refusals and to
 * collect warnings. Command picks the step for a command number; the methods behind it check the
 * arguments in order, change slots, layers or wind, and hand back a reason, empty when they expect
 * success. Command then weighs that reason against the filter's own answer and, while snow runs,
 * has CheckVisibility judge the state left behind. Warnings go through Warn, which holds back
 * repeats, and wait for TakeWarnings. Each command builds on the state of those before it, so they
 * must arrive in the order the scene sends them.
 */
#include "tools/preview/check/filter_account.h"

#include <algorithm>
#include <utility>

#include "snow/filter_limits.h"
#include "snow/flake_blend.h"
#include "tools/preview/scene/filter_commands.h"
#include "tools/preview/check/account_words.h"
#include "tools/preview/check/clip_check.h"
#include "tools/preview/check/start_check.h"
#include "tools/preview/check/wind_check.h"

namespace preview {

using account_words::N;
using account_words::Plural;
using account_words::Rect;

namespace {

// "1,048,576"
std::string Grouped(int64_t value) {
  std::string digits = N(value);
  // Working from the right keeps the places still to come valid: 1048576 becomes 1048,576 and then
  // 1,048,576.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

bool IsNumber(const std::vector<FilterArg>& args, size_t i) {
  return i < args.size() && args[i].kind == FilterArg::Number;
}

// As an unsigned number a negative value becomes very large (-1 is 4294967295), so one comparison
// rejects both ends.
bool InRange(int32_t value, int count) { return static_cast<uint32_t>(value) < static_cast<uint32_t>(count); }

// "layer 16 is outside 0 to 15"
std::string OutOfRange(const std::string& what, int32_t value, int count) {
  return what + " " + N(value) + " is outside 0 to " + N(count - 1);
}

// Why argument i cannot be read as a number: missing or not a number.
std::string NotANumber(const std::vector<FilterArg>& args, size_t i, const std::string& what) {
  // Callers come here only after IsNumber has failed, so an argument that exists is a text.
  if (i >= args.size()) return "the " + what + " is missing";
  return "the " + what + " must be a number, found the text \"" + args[i].text + "\"";
}

// An empty answer means that argument i exists and is a valid index into layers_. The command
// methods index only after it.
std::string LayerProblem(const std::vector<FilterArg>& args, size_t i) {
  if (!IsNumber(args, i)) return NotANumber(args, i, "layer");
  if (!InRange(args[i].number, kLayerCount)) return OutOfRange("layer", args[i].number, kLayerCount);
  return "";
}

std::string OpacityTooHigh(int32_t opacity) {
  // Searches downwards for the highest alpha whose product still fits in a byte. For opacity 300
  // that is 218, since 218 x 300 >> 8 is 255 and 219 x 300 >> 8 is 256. The product is made in 64
  // bits because the opacity can be any int32.
  int32_t soundAlpha = 255;
  while (soundAlpha > 0 && ((int64_t{soundAlpha} * opacity) >> 8) > 255) --soundAlpha;
  // What a fully opaque pixel reaches at this opacity: 298 for opacity 300. It is less than the
  // opacity itself, so it fits 32 bits again.
  const int32_t full = static_cast<int32_t>((int64_t{255} * opacity) >> 8);
  const uint32_t onBlack = BlendTowardsWhite(0, full) & 0xFFu;
  return "opacity " + N(opacity) + " is above 256: where alpha x " + N(opacity) +
         " / 256 passes 255 (alpha above " + N(soundAlpha) +
         ") the blend towards white wraps, so the flakes' most opaque pixels draw darker instead of brighter (alpha "
         "255 lifts black to " + N(onBlack) + " of 255, where 256 lifts it to 255); 256 shows the image as it is";
}

}  // namespace

FilterAccount::FilterAccount(int32_t screenWidth, int32_t screenHeight, ArchiveLookup lookup)
    : width_(screenWidth), height_(screenHeight), lookup_(std::move(lookup)) {}

// Empties the queue but leaves active_ alone, so a warning already handed out is not given again
// while its key is held.
std::vector<AccountWarning> FilterAccount::TakeWarnings() { return std::exchange(pending_, {}); }

// The key alone decides what counts as a repeat: a new text under a key still held is dropped. A
// state that may be reported again needs a Clear first, or a key that carries what changed.
void FilterAccount::Warn(const std::string& key, int line, const std::string& text) {
  if (!active_.insert(key).second) return;
  pending_.push_back({line, text});
}

// Only lets the key warn again; a warning already queued stays in pending_.
void FilterAccount::Clear(const std::string& key) { active_.erase(key); }

std::string FilterAccount::Command(int32_t number, const std::vector<FilterArg>& args, int line,
                                  bool filterAccepted) {
  // The mirror runs the command before the two answers are compared, because its reason has to
  // describe the state as the command found it.
  std::string reason;
  switch (number) {
    case CommandLoadFlakeImage:
      reason = LoadFlakeImage(args, line);
      break;
    case CommandSetLayerRegion:
      reason = SetLayerRegion(args, line);
      break;
    case CommandAddFlakeGroup:
      reason = AddFlakeGroup(args, line);
      break;
    case CommandShowLayers:
      reason = ShowLayers(args, line);
      break;
    case CommandSetLayerClip:
      reason = SetLayerClip(args, line);
      break;
    case CommandBindMirrorSurface:
      reason = BindMirrorSurface(args);
      break;
    case CommandStartSnow:
      reason = StartSnow();
      // StartSnow has already marked the snow as running by its own rules. The filter's refusal
      // overrides that here, which also keeps CheckVisibility below from judging snow that does
      // not run.
      if (!filterAccepted && reason.empty()) {
        running_ = false;
        reason = "the engine did not give the filter what the snow needs: a screen surface with pixels, "
                 "pixels for the overlay and a timer (see the engine's notes)";
      }
      break;
    case CommandTogglePause:
      if (running_) paused_ = !paused_;
      break;
    case CommandStopSnow:
      StopSnow(line);
      break;
    case CommandSetWind:
      reason = SetWind(args, line);
      break;
    default:
      break;  // not a command: the filter does nothing
  }
  // Both answers are needed here: with a reason of its own the mirror can explain the refusal,
  // without one it can only say that it did not expect it.
  if (!filterAccepted && reason.empty())
    reason = "the filter refused it where the previewer expected it to succeed (the engine's notes may say why)";
  if (running_)
    CheckVisibility(line, number == CommandStartSnow && filterAccepted, number == CommandShowLayers && filterAccepted);
  // An accepted command returns an empty text even where the mirror found a reason against it.
  return filterAccepted ? std::string() : reason;
}

std::string FilterAccount::LoadFlakeImage(const std::vector<FilterArg>& args, int) {
  if (args.empty()) return "the image name is missing";
  if (args[0].kind != FilterArg::Text)
    return "the first argument must be the image name (a text), found the number " + N(args[0].number);
  if (!IsNumber(args, 1)) return NotANumber(args, 1, "slot");
  if (!InRange(args[1].number, kFlakeImageSlots)) return OutOfRange("slot", args[1].number, kFlakeImageSlots);
  Slot& slot = slots_[args[1].number];
  // The slot is emptied before the lookup, so a failed load loses the old image but keeps its size
  // and name, which AddFlakeGroup still reads. Failures above this point leave the slot as it was.
  slot.loaded = false;
  std::string why;
  const std::optional<ArchiveImage> image = lookup_(args[0].text, &why);
  if (!image) return why + "; slot " + N(args[1].number) + " is now empty";
  slot = Slot{true, image->width, image->height, args[0].text};
  return "";
}

// Leaves clipLine to the caller, which needs the old line for its warning. The opacity of 256 is
// the stored form of a script's 255, and the clip becomes the whole screen.
void FilterAccount::ResetRegion(Layer& layer) {
  layer.region = Region::Reset;
  layer.maskStamped = false;
  layer.maskFullyTransparent = false;
  layer.maskName.clear();
  layer.regionX = layer.regionY = 0;
  layer.regionWidth = width_;
  layer.regionHeight = height_;
  layer.regionOpacity = 256;
  layer.clipLeft = layer.clipTop = 0;
  layer.clipRight = width_;
  layer.clipBottom = height_;
}

std::string FilterAccount::SetLayerRegion(const std::vector<FilterArg>& args, int line) {
  if (std::string problem = LayerProblem(args, 0); !problem.empty()) return problem;
  const int32_t k = args[0].number;
  Layer& layer = layers_[k];
  const std::string key = "region " + N(k);
  // Opacity is held as the script's value plus one, so 255 becomes 256 and works as a full factor
  // with >> 8, while 0 stays 0. The unsigned sum lets the largest int32 wrap without undefined
  // behaviour.
  auto storedOpacity = [](int32_t value) { return value == 0 ? 0 : static_cast<int32_t>(uint32_t(value) + 1u); };
  const bool textFollows = args.size() > 1 && args[1].kind == FilterArg::Text;
  const int ownClipLine = layer.clipLine;
  auto warnIfClipReplaced = [&] {
    if (ownClipLine != 0)
      Warn("clip replaced " + N(k), line,
           "SetLayerRegion resets layer " + N(k) + "'s clip to the whole screen, replacing the clip set on line " +
               N(ownClipLine) + " (set the clip after the region)");
    layer.clipLine = 0;
  };
  // The short forms: the layer alone asks for the default full-screen region, and a layer with a
  // number sets only the opacity. Asking again for a default region that is already there changes
  // nothing, so a clip set since then survives.
  if (args.size() <= 2 && !textFollows) {
    if (args.size() == 1 && layer.region != Region::Default) {
      ResetRegion(layer);
      warnIfClipReplaced();
      layer.region = Region::Default;
      // The default region starts at opacity 0. A second call such as SetLayerRegion 2 255 is what
      // makes it cover anything.
      layer.regionOpacity = 0;
      Clear(key);
    }
    if (args.size() == 2) layer.regionOpacity = storedOpacity(args[1].number);
    return "";
  }
  // The reset comes before the remaining arguments are looked at, so each failure below leaves the
  // layer without its earlier region and clip.
  ResetRegion(layer);
  warnIfClipReplaced();
  Clear(key);
  if (!textFollows)
    return "the argument after the layer must be an image name (a text) when more arguments follow; layer " +
           N(k) + " was reset";
  std::string why;
  const std::optional<ArchiveImage> mask = lookup_(args[1].text, &why);
  if (!mask) return why + "; layer " + N(k) + " stays reset, with no region";
  layer.region = Region::Named;
  layer.maskName = args[1].text;
  layer.regionWidth = mask->width;
  layer.regionHeight = mask->height;
  layer.maskFullyTransparent = mask->fullyTransparent;
  // What is left after the name decides its meaning: one value is the opacity, two are x and y,
  // three are x, y and opacity. The opacity stays at 256 when it is not given.
  size_t next = 2;
  if (args.size() - next > 1) {
    if (!IsNumber(args, next)) return NotANumber(args, next, "x of the mask");
    layer.regionX = args[next++].number;
    if (!IsNumber(args, next)) return NotANumber(args, next, "y of the mask");
    layer.regionY = args[next++].number;
  }
  if (args.size() - next == 1) {
    if (!IsNumber(args, next)) return NotANumber(args, next, "opacity");
    layer.regionOpacity = storedOpacity(args[next].number);
  }
  // Set only once the arguments have been read without a failure. A bad position returns earlier
  // and leaves a named region whose mask does not count as placed.
  layer.maskStamped = true;
  const std::string where = "the mask \"" + layer.maskName + "\" of layer " + N(k);
  if (layer.maskFullyTransparent)
    Warn(key, line, where + " is fully transparent: the region hides nothing");
  else if (int64_t{layer.regionX} >= width_ || int64_t{layer.regionY} >= height_ ||
           int64_t{layer.regionX} + layer.regionWidth <= 0 || int64_t{layer.regionY} + layer.regionHeight <= 0)
    Warn(key, line,
         where + " at " + N(layer.regionX) + ", " + N(layer.regionY) + " lies off the " + N(width_) + " x " +
             N(height_) + " screen: the region hides nothing");
  else if (layer.regionOpacity == 0)
    Warn(key, line, where + " has opacity 0: the region hides nothing");
  return "";
}

std::string FilterAccount::AddFlakeGroup(const std::vector<FilterArg>& args, int line) {
  if (std::string problem = LayerProblem(args, 0); !problem.empty()) return problem;
  const int32_t k = args[0].number;
  Layer& layer = layers_[k];
  if (layer.groups.size() >= static_cast<size_t>(kGroupsPerLayer))
    return "layer " + N(k) + " already has " + N(kGroupsPerLayer) + " groups, the most a layer holds";
  static const char* const kFields[] = {"image slot", "flake count", "opacity"};
  for (size_t i = 1; i <= 3; ++i)
    if (!IsNumber(args, i)) return NotANumber(args, i, kFields[i - 1]);
  if (args.size() > 4 && !IsNumber(args, 4)) return NotANumber(args, 4, "fromTop flag");
  const Group group{args[1].number, args[2].number, args[3].number, line};
  const bool fromTop = args.size() > 4 && args[4].number != 0;
  if (!InRange(group.slot, kFlakeImageSlots)) return OutOfRange("image slot", group.slot, kFlakeImageSlots);
  if (group.count < 1 || group.count > kMaxGroupFlakes)
    return "a group holds 1 to " + Grouped(kMaxGroupFlakes) + " flakes, not " + Grouped(group.count);
  // Adding a group starts the layer's earlier groups anew, so their images are measured again too.
  // A larger image loaded since into the slot of group 1 can therefore make the adding of group 2
  // fail.
  std::vector<Group> all = layer.groups;
  all.push_back(group);
  for (const Group& g : all) {
    // The size is tested whether or not the slot is loaded: a failed load keeps the old size, and
    // a slot that never held an image has size 0 and passes.
    const Slot& slot = slots_[g.slot];
    const std::string image = "the image in slot " + N(g.slot) + (slot.name.empty() ? "" : " (\"" + slot.name + "\")");
    const std::string whose = &g == &all.back() ? "" : " (of an earlier group of layer " + N(k) + ", which starts anew)";
    if (slot.width >= width_)
      return image + whose + " is " + N(slot.width) + " px wide on a " + N(width_) +
             " px wide screen: a flake must be narrower than the screen";
    if (!fromTop && slot.height >= height_)
      return image + whose + " is " + N(slot.height) + " px high on a " + N(height_) +
             " px high screen: flakes that start on the screen must be lower than it (fromTop 1 lets them start "
             "above it)";
  }
  // Nothing was changed up to here, so a refused group leaves the layer and the totals as they
  // were.
  layer.groups.push_back(group);
  layer.flakes += group.count;
  totalFlakes_ += group.count;
  if (firstGroupLine_ == 0) firstGroupLine_ = line;
  // Every flake of the layer starts anew, as this call says.
  layer.fromTopLine = fromTop ? line : 0;
  layer.framesSinceFromTop = 0;
  // Comes after the push, since CheckWindCover looks the group up by its index. Only the new group
  // is passed on.
  CheckWindCover(line, {{k, layer.groups.size() - 1}});
  // The group's number, counted from 1, is part of the key, so each group of a layer can have its
  // own warning.
  const std::string key = "group " + N(k) + " " + N(static_cast<int64_t>(layer.groups.size()));
  if (!slots_[group.slot].loaded)
    Warn(key, line,
         "image slot " + N(group.slot) + " holds no image (no LoadFlakeImage into it has succeeded): the " +
             Plural(group.count, "flake", "flakes") + " of this group are never drawn");
  else if (group.opacity <= 0)
    Warn(key, line, "opacity " + N(group.opacity) + ": the " + Plural(group.count, "flake", "flakes") +
                        " of this group are never seen (256 shows the image as it is)");
  else if (group.opacity > kHighestSoundOpacity)
    Warn(key, line, OpacityTooHigh(group.opacity));
  return "";
}

// Meant for when totalFlakes_ is 0: a StopSnow that emptied the layers is named as the cause
// before the plain case of no groups yet.
std::string FilterAccount::NoFlakesReason() const {
  if (stopLine_ != 0) return "the layers were emptied by StopSnow on line " + N(stopLine_) + "; add flake groups again";
  return "no flakes have been added yet (AddFlakeGroup comes first)";
}

std::string FilterAccount::ShowLayers(const std::vector<FilterArg>& args, int line) {
  if (totalFlakes_ == 0) return NoFlakesReason();
  // Pairs take effect as they are read. ShowLayers 0 1 16 1 shows layer 0 and then fails on layer
  // 16, with layer 0 still shown.
  for (size_t i = 0; i < args.size(); i += 2) {
    if (std::string problem = LayerProblem(args, i); !problem.empty()) return problem;
    if (i + 1 >= args.size())
      return "layer " + N(args[i].number) + " has no shown value after it (ShowLayers takes pairs: layer, shown)";
    if (!IsNumber(args, i + 1)) return NotANumber(args, i + 1, "shown value of layer " + N(args[i].number));
    Layer& layer = layers_[args[i].number];
    layer.shown = args[i + 1].number != 0;
    const std::string key = "shown empty " + N(args[i].number);
    // A layer without flakes can still be worth showing for its region, so only one that has
    // neither is warned about.
    if (layer.shown && layer.flakes == 0 && !HasRegion(layer))
      Warn(key, line,
           "layer " + N(args[i].number) + " is shown but has no flakes yet: it draws nothing until a group is added "
           "to it");
    else
      Clear(key);
  }
  return "";
}

// Blank (never set) and Reset (cleared, with a clip of the whole screen) both count as having no
// region.
bool FilterAccount::HasRegion(const Layer& layer) {
  return layer.region == Region::Default || layer.region == Region::Named;
}

std::string FilterAccount::SetLayerClip(const std::vector<FilterArg>& args, int line) {
  for (size_t i = 0; i < args.size(); i += 5) {
    if (std::string problem = LayerProblem(args, i); !problem.empty()) return problem;
    Layer& layer = layers_[args[i].number];
    // The numbers go straight into the layer, so those read before a bad one are kept. Width and
    // height sit in clipRight and clipBottom only until the sums below turn them into edges: 40
    // 100 200 200 ends as right 240 and bottom 300.
    int32_t* fields[4] = {&layer.clipLeft, &layer.clipTop, &layer.clipRight, &layer.clipBottom};
    static const char* const kNames[4] = {"left", "top", "width", "height"};
    for (size_t f = 0; f < 4; ++f) {
      if (!IsNumber(args, i + 1 + f))
        return NotANumber(args, i + 1 + f, std::string(kNames[f]) + " of layer " + N(args[i].number) + "'s clip");
      *fields[f] = args[i + 1 + f].number;
    }
    layer.clipRight = static_cast<int32_t>(uint32_t(layer.clipRight) + uint32_t(layer.clipLeft));
    layer.clipBottom = static_cast<int32_t>(uint32_t(layer.clipBottom) + uint32_t(layer.clipTop));
    layer.clipLine = line;
    // This clip comes after the region, which is what the warning asked for, so a later
    // replacement may be reported again.
    Clear("clip replaced " + N(args[i].number));
    // A clip whose size the author named is taken as meant.
    if (std::none_of(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                     args.begin() + static_cast<std::ptrdiff_t>(i) + 5, [](const FilterArg& a) { return a.fromVariable; })) {
      const std::string problem = OldScreenClipProblem(
          args[i].number, {layer.clipLeft, layer.clipTop, layer.clipRight, layer.clipBottom}, width_, height_);
      // The line is part of the key, so a clip command that runs many times in a loop is reported
      // once.
      if (!problem.empty()) Warn("old screen clip " + N(args[i].number) + " " + N(line), line, problem);
    }
  }
  return "";
}

// Only explains a refusal; the account keeps nothing about mirror surfaces.
std::string FilterAccount::BindMirrorSurface(const std::vector<FilterArg>& args) {
  if (args.empty()) return "";
  if (!IsNumber(args, 0)) return NotANumber(args, 0, "mirror surface");
  if (args.size() < 2)
    return "a mirror surface needs a mode after it (0 copy and exclude, 1 copy and un-exclude, 2 exclude only, 3 "
           "un-exclude only), or give no argument to unbind";
  if (!IsNumber(args, 1)) return NotANumber(args, 1, "mode");
  return "";
}

std::string FilterAccount::StartSnow() {
  // A second start while the snow runs succeeds and changes nothing, so paused snow stays paused.
  if (running_) return "";
  if (totalFlakes_ == 0) return NoFlakesReason();
  bool anyShown = false;
  // One shown layer is enough, even without flakes. Layers with flakes that are not shown are left
  // to CheckVisibility.
  for (const Layer& layer : layers_) anyShown = anyShown || layer.shown;
  if (!anyShown) {
    if (stopLine_ != 0) return "no layer is shown: StopSnow on line " + N(stopLine_) + " hid them all (ShowLayers again)";
    return "no layer is shown (ShowLayers comes before StartSnow)";
  }
  running_ = true;
  paused_ = false;
  everStarted_ = true;
  return "";
}

std::string FilterAccount::SetWind(const std::vector<FilterArg>& args, int line) {
  if (args.empty()) {
    Clear(windKey_);
    windSpread_ = kDefaultWindSpread;
    windFall_ = kDefaultWindFall;
    return "";
  }
  if (!IsNumber(args, 0)) return NotANumber(args, 0, "wind spread");
  if (args.size() < 2) return "SetWind takes a spread and a fall, or nothing for the defaults (found one value)";
  if (!IsNumber(args, 1)) return NotANumber(args, 1, "fall");
  if (args[1].number == -1) return "a fall of -1 would make the fall speed 0; the spread was stored";
  // Each new wind that hides the snow is worth its own word.
  Clear(windKey_);
  windKey_ = "wind " + N(args[0].number) + " " + N(args[1].number);
  // Stored before the checks because CheckWindCover reads the wind from these members.
  windSpread_ = args[0].number;
  windFall_ = args[1].number;
  const std::string problem = WindProblem(args[0].number, args[1].number, width_, height_);
  // A wind that already has a problem on its own gets that one warning; the groups are not judged
  // under it as well.
  if (!problem.empty()) {
    Warn(windKey_, line, problem);
    return "";
  }
  // The flakes of every group take this wind as they start again.
  std::vector<std::pair<int32_t, size_t>> groups;
  for (int32_t k = 0; k < kLayerCount; ++k)
    for (size_t g = 0; g < layers_[k].groups.size(); ++g) groups.emplace_back(k, g);
  CheckWindCover(line, groups);
  return "";
}

void FilterAccount::StopSnow(int line) {
  if (!running_) return;
  // Must come before the layers are emptied: it reads their flake counts, fromTopLine and waited
  // frames.
  CheckLateStarts("StopSnow on line " + N(line) + " empties the layers");
  windSpread_ = kDefaultWindSpread;
  windFall_ = kDefaultWindFall;
  running_ = false;
  paused_ = false;
  stopLine_ = line;
  totalFlakes_ = 0;
  // A region that was set goes back to Reset, not Blank, because the layer keeps its clip and
  // CheckVisibility takes Blank without a clip line as an empty clip. The image slots are not
  // touched, so loaded images can be used again after a stop.
  for (Layer& layer : layers_) {
    layer.groups.clear();
    layer.flakes = 0;
    layer.shown = false;
    layer.fromTopLine = 0;
    // The mask and the map are freed; the rectangle, opacity and clip stay.
    if (layer.region == Region::Default || layer.region == Region::Named) layer.region = Region::Reset;
    layer.maskStamped = false;
  }
  // Warnings about the layers that are now gone may come again.
  active_.clear();
}

}  // namespace preview
