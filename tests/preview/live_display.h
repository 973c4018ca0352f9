// The virtual X display that the previewer's live window runs under in
// tests (the program itself is run by RunProgram).
#ifndef SNOW_TESTS_PREVIEW_LIVE_DISPLAY_H
#define SNOW_TESTS_PREVIEW_LIVE_DISPLAY_H

#include <cstdlib>
#include <string>

#include "preview/preview_test_support.h"

namespace preview_test {

inline bool HaveXvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

// The live window runs under a virtual X display. In sanitizer builds leak
// checks are off for these runs only: SDL, X and D-Bus keep blocks for the
// life of the process in libraries that SDL unloads before the check can
// name them. screen is the virtual display's size, WIDTHxHEIGHTxDEPTH.
inline std::string LiveRunPrefix(const std::string& screen = "1280x1024x24") {
  return "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" timeout 120 sh " SNOW_PREVIEW_TEST_FOLDER
         "/with_xvfb.sh " +
         screen + " ";
}

// A shell command run in the background once the window's first
// screenshot is in shots (a minute at most), for an edit on disk that must
// land after the window has shown the scene rather than at a fixed time.
inline std::string AfterTheFirstShot(const std::string& shots, const std::string& command) {
  return "(for i in $(seq 600); do ls " + Quote(shots) + "/*.png >/dev/null 2>&1 && break; sleep 0.1; done; " +
         command + ") & ";
}

}  // namespace preview_test

#endif
