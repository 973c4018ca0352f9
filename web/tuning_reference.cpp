// The native tuning model's answers for the page's browser test: the
// description the page's panel reads (tuning_json.h) on the first line,
// then the scene's text after the edits given, as the native studio would
// save it.
//
//   snow-web-tuning-reference SCENE [INDEX=NUMBER ...]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "tools/preview/scene/scene_parser.h"
#include "tools/preview/tuning/scene_tuning.h"
#include "web/tuning_json.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: snow-web-tuning-reference SCENE [INDEX=NUMBER ...]\n";
    return 2;
  }
  std::string why;
  std::optional<std::string> text = preview::ReadSceneText(argv[1], &why);
  if (!text) {
    std::cerr << why << '\n';
    return 1;
  }
  preview::SceneError error;
  std::optional<preview::SceneTuning> tuning = preview::SceneTuning::FromText(std::move(*text), argv[1], &error);
  if (!tuning) {
    std::cerr << preview::FormatSceneError(error) << '\n';
    return 1;
  }
  const std::string description = snow_web::DescribeTuning(*tuning);
  for (int i = 2; i < argc; ++i) {
    const std::string edit = argv[i];
    const size_t equals = edit.find('=');
    if (equals == std::string::npos) {
      std::cerr << "expected INDEX=NUMBER, found '" << edit << "'\n";
      return 2;
    }
    const size_t index = std::strtoul(edit.substr(0, equals).c_str(), nullptr, 10);
    const auto number = static_cast<int32_t>(std::strtol(edit.substr(equals + 1).c_str(), nullptr, 10));
    if (!tuning->Set(index, number, &why)) {
      std::cerr << why << '\n';
      return 1;
    }
  }
  std::cout << description << '\n' << tuning->Text();
  return 0;
}
