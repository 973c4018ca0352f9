// The rules that the filter's records keep after every command, timer call
// and drawing hook, checked from the records themselves:
//
//  * shownLayerCount is the number of set bits of shownLayers, and only
//    bits 0 to 15 are ever set;
//  * a layer's flakeCount is the sum of its groups' sizes, totalFlakes the
//    sum over all layers; every group in use holds at least one flake and
//    points to a block of exactly groupSize flakes;
//  * overlayBits is held exactly while timerHandle is nonzero;
//  * a mask, a flake image and the coverage map are blocks of the size
//    their records give;
//  * with a coverage map, layer k's bit is set exactly where layer k's mask
//    is nonzero inside its region rectangle and on the screen, and nowhere
//    else (no bit k at all for a layer without a mask); bits 16 to 30 are 0;
//    a layer with a mask implies the map;
//  * the coverage summary's cells hold exactly the OR of their words, and
//    it is held only with the map.
//
// One state is legitimate although it breaks the coverage rule: a named
// region whose x, y or opacity could not be read keeps its freshly loaded
// mask, unstamped, so the mask holds no bit in the map. Only a failed
// command leaves that state, so the checker allows it only for the masks
// that an UnstampedMasks record saw right after a failed command.
//
// For tests, fuzzers and the soak; nothing here changes the filter.
#ifndef SNOW_TESTS_SUPPORT_FILTER_INVARIANTS_H
#define SNOW_TESTS_SUPPORT_FILTER_INVARIANTS_H

#include <cstdint>
#include <string>

#include "plugin/filter_state.h"

// The masks left unstamped by failed commands.
class UnstampedMasks {
 public:
  // Call after every FilterFunc call that returned FILTER_ERROR (before
  // the next check): each layer that then holds a mask without a single bit
  // in the coverage map is remembered with its mask and rectangle.
  void NoteFailedCommand();

  // Whether the layer still holds the very mask, at the very rectangle,
  // that a failed command left unstamped.
  bool MayBeUnstamped(int32_t layer) const;

  void Forget();

 private:
  struct Remembered {
    const uint8_t* mask = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
  };
  Remembered layers_[kLayerCount];
};

// The first broken rule as a sentence, or an empty string when every rule
// holds. Without an UnstampedMasks record every mask must be stamped.
std::string CheckFilterInvariants(const UnstampedMasks* unstamped = nullptr);

#endif
