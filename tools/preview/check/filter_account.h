// The previewer's own account of what the filter holds, kept from the
// commands a scene sends and the answers the filter gives, so that it can
// say why a command failed and warn where the snow cannot be seen.
//
// The filter reports nothing but FILTER_OK and FILTER_ERROR, and a layer
// with flakes but no clip, or a region whose mask is empty, draws nothing
// without a word. The mirror follows the filter's rules for every command
// (which values it reads in which order, what a failure keeps, what
// StopSnow empties) and judges the state it arrives at. The filter's answer
// is the truth: the mirror only explains it.
#ifndef SNOW_PREVIEW_CHECK_FILTER_ACCOUNT_H
#define SNOW_PREVIEW_CHECK_FILTER_ACCOUNT_H

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "snow/filter_limits.h"
#include "snow/wind_steps.h"

namespace preview {

// The previewer's own bound, not a limit of the filter's (which draws any
// opacity): above it, alpha x opacity >> 8 passes 255 for an alpha of 255,
// and the blend towards white, made for 0 to 255, wraps. The check warns
// of it and the panel holds typed values to it.
constexpr int32_t kHighestSoundOpacity = 257;

// One argument of a command as the filter reads it: a number (number,
// number variable or reference, surface id), a text, or nothing.
struct FilterArg {
  enum Kind { Number, Text };
  Kind kind = Number;
  int32_t number = 0;
  std::string text;
  // Written as a variable or a reference rather than as a number: a value
  // the author named.
  bool fromVariable = false;
};

// An image of the archive as the filter would load it.
struct ArchiveImage {
  int32_t width = 0;
  int32_t height = 0;
  bool fullyTransparent = false;
};
// Looks a name up in the archive; nullopt with the reason when the filter
// would not get an image from it.
using ArchiveLookup = std::function<std::optional<ArchiveImage>(const std::string& name, std::string* why)>;

struct AccountWarning {
  int line = 0;
  std::string text;
};

class FilterAccount {
 public:
  FilterAccount(int32_t screenWidth, int32_t screenHeight, ArchiveLookup lookup);

  // Runs the command (args after the command number) on the mirror and
  // returns why the filter refuses it, or an empty text when the mirror
  // expects FILTER_OK. filterAccepted is the filter's own answer: where the
  // two disagree (the engine refused something the mirror cannot see), the
  // mirror follows the filter.
  std::string Command(int32_t number, const std::vector<FilterArg>& args, int line, bool filterAccepted);

  // Warnings found since the last call, each once until what it says is
  // no longer so.
  std::vector<AccountWarning> TakeWarnings();
  // A wait of the scene, in frames: flakes that wait unstarted are worth a
  // word at the end.
  void Waited(int64_t frames);
  // At the end of the scene: flakes that were never started, and flakes
  // from the top most of which had not started yet.
  void SceneEnded(int lastLine);

  bool Running() const { return running_; }
  // The flakes that a layer holds (0 for a layer outside 0 to 15), and
  // whether it is shown, as the filter has them now.
  int64_t LayerFlakes(int32_t layer) const;
  bool LayerShown(int32_t layer) const;
  // The width and height of the layer's named region mask (0, 0 when it
  // has none), for drawing where it lies.
  std::pair<int32_t, int32_t> LayerMaskSize(int32_t layer) const;
  bool Paused() const { return paused_; }
  // How many of a layer's flakes are inside its clip at a time, on average
  // (flakes fall over the whole screen whatever the clip; see
  // ClipShowsShare); nullopt for a layer outside 0 to 15, or one without
  // flakes or without a clip.
  struct ClipShare {
    int64_t inside = 0;
    int64_t flakes = 0;
  };
  std::optional<ClipShare> LayerClipShare(int32_t layer) const;
  // Adds a warning of the previewer's own, given once for each key.
  void WarnOnce(const std::string& key, int line, const std::string& text) { Warn(key, line, text); }

 private:
  struct Slot {
    bool loaded = false;
    int32_t width = 0;  // kept when a later load fails, as the filter does
    int32_t height = 0;
    std::string name;
  };
  struct Group {
    int32_t slot = 0;
    int32_t count = 0;
    int32_t opacity = 0;
    int line = 0;  // its AddFlakeGroup
  };
  enum class Region { Blank, Reset, Default, Named };
  struct Layer {
    Region region = Region::Blank;
    bool maskStamped = false;  // a named mask that was loaded and placed
    bool maskFullyTransparent = false;
    std::string maskName;
    int32_t regionX = 0, regionY = 0, regionWidth = 0, regionHeight = 0;
    int32_t regionOpacity = 0;  // as stored: script value + 1, 0 stays 0
    int32_t clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    int clipLine = 0;  // the SetLayerClip that set the clip, 0 if none
    std::vector<Group> groups;
    int64_t flakes = 0;
    bool shown = false;
    // The AddFlakeGroup that last spawned the layer's flakes from the top
    // (0: its flakes start on the screen), and the frames the layer has
    // run since.
    int fromTopLine = 0;
    int64_t framesSinceFromTop = 0;
  };

  std::string LoadFlakeImage(const std::vector<FilterArg>& args, int line);
  std::string SetLayerRegion(const std::vector<FilterArg>& args, int line);
  std::string AddFlakeGroup(const std::vector<FilterArg>& args, int line);
  std::string ShowLayers(const std::vector<FilterArg>& args, int line);
  std::string SetLayerClip(const std::vector<FilterArg>& args, int line);
  std::string BindMirrorSurface(const std::vector<FilterArg>& args);
  std::string StartSnow();
  std::string SetWind(const std::vector<FilterArg>& args, int line);
  void StopSnow(int line);
  // Warnings of the wind in force for these groups, given on line.
  void CheckWindCover(int line, const std::vector<std::pair<int32_t, size_t>>& groups);
  // Layers most of whose flakes from the top have not started by `end`.
  void CheckLateStarts(const std::string& end);
  void ResetRegion(Layer& layer);
  // starting: StartSnow has just succeeded (layers with flakes that are
  // not shown are then worth a word).
  // showing: a ShowLayers has just succeeded (a mask on a layer that is
  // not shown is then worth a word).
  void CheckVisibility(int line, bool starting, bool showing);
  static bool HasRegion(const Layer& layer);
  std::string NoFlakesReason() const;
  void Warn(const std::string& key, int line, const std::string& text);
  void Clear(const std::string& key);

  int32_t width_;
  int32_t height_;
  ArchiveLookup lookup_;
  Slot slots_[kFlakeImageSlots];
  Layer layers_[kLayerCount];
  int64_t totalFlakes_ = 0;
  bool running_ = false;
  bool paused_ = false;
  bool everStarted_ = false;
  int stopLine_ = 0;        // the StopSnow that last emptied the layers
  int firstGroupLine_ = 0;  // the first AddFlakeGroup that succeeded
  int64_t framesWithoutStart_ = 0;  // waited with flakes, before any StartSnow
  std::string windKey_;  // the warning key of the last SetWind
  int32_t windSpread_ = kDefaultWindSpread;  // the wind in force
  int32_t windFall_ = kDefaultWindFall;
  std::set<std::string> active_;
  std::vector<AccountWarning> pending_;
};

}  // namespace preview

#endif
