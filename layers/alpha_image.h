// Alpha images from the host's packed image records.
#ifndef SNOW_LAYERS_ALPHA_IMAGE_H
#define SNOW_LAYERS_ALPHA_IMAGE_H

#include <cstdint>

// The 100 alpha levels that a 9-bit code can name.
extern const uint8_t AlphaRamp[100];

// The alpha byte of a 7-bit ramp index. Indices 100 to 127 lie beyond the
// ramp; they give 255, the top of the ramp.
inline uint8_t RampAlpha(uint32_t index) { return index < 100 ? AlphaRamp[index] : 255; }

// Loads the named image: stores a new block of width x height alpha bytes
// into *alpha and the size into *width and *height, and returns 0. Returns
// -1, writing none of the three, when the archive holds no such image or
// the record cannot give a sound image (a size of 0 or below, a pixel count
// beyond 32 bits, or a block the heap cannot serve).
int32_t LoadAlphaImage(const char* name, uint8_t** alpha, int32_t* width, int32_t* height);

// Decodes count alpha bytes from a bit stream of streamBytes bytes; bits
// past the end of the stream read as 0.
void DecodeAlphaStream(const uint8_t* stream, uint32_t streamBytes, uint8_t* alpha, uint32_t count);

#endif
