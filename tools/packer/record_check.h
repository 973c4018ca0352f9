// --check: loads a record through the filter itself, as a script's
// LoadFlakeImage would, and compares what the filter decodes with the alpha
// that the packer meant to store.
#ifndef SNOW_PACKER_RECORD_CHECK_H
#define SNOW_PACKER_RECORD_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

namespace packer {

// True when the record is an image of width x height whose alpha, as the
// filter's LoadFlakeImage decodes it into a slot, equals expectedAlpha byte
// for byte. The header's size and the record's length are checked first, so
// that a record that lies never reaches the filter. False with the reason.
//
// The filter is one per process: this runs CreateFilter and DeleteFilter
// on an engine of its own and refuses to run while a filter is live.
bool CheckRecordThroughFilter(const std::vector<uint8_t>& record, int32_t width, int32_t height,
                              const std::vector<uint8_t>& expectedAlpha, std::string* error);

}  // namespace packer

#endif
