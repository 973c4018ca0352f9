// The filter's pace: how often it runs a frame, and the period it asks of
// the engine's timer, from whose calls the frames come.
#ifndef SNOW_FILTER_TIMING_H
#define SNOW_FILTER_TIMING_H

#include <cstdint>

// A frame runs from a timer call once this many milliseconds have passed
// since the last one began (about 24 frames a second).
constexpr int32_t kFrameIntervalMs = 42;

// The period StartSnow hands to HostServices::AddTimer; the engine then
// calls the timer about every 15 ms, so a frame comes from the first call
// at or after its due time.
constexpr int32_t kTimerPeriod = -15;

#endif
