/*
 * Works out which images and background files a scene uses, and prepares the new text or the new
 * files when the author picks another. The text functions read a const SceneTuning and return a
 * whole edited text through an out parameter; the caller puts it into the tuning. The file
 * functions plan their writes first and copy only if the plan is accepted, listing what was
 * written in placed so that the caller can remove it should the text be refused. Names are checked
 * before they go into a text or a path. No state is kept between calls.
 */
#include "tools/preview/tuning/image_choices.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "engine/alpha_codec.h"
#include "engine/archive_names.h"
#include "engine/image_record.h"
#include "engine/png_images.h"
#include "snow/host_interface.h"
#include "tools/files/whole_file.h"
#include "tools/flakes/flake_files.h"
#include "tools/preview/tuning/preset_images.h"
#include "tools/preview/tuning/snow_lines.h"

namespace preview {

namespace fs = std::filesystem;

namespace {

// The sizes the panel offers each shape at: the usual flakes of the
// recipes, small to large.
constexpr int32_t kFlakeChoiceSizes[] = {8, 16, 24, 32};

// A record or a PNG of an image is small; one larger is not read.
constexpr size_t kMaxImageBytes = size_t{16} << 20;

// A name the engine accepts may still hold a double quote, which would end the quoted token it is
// written into. In that case reason is empty, and the message supplies its own.
bool UsableName(const std::string& name, std::string* why) {
  std::string reason;
  if (!vengine::IsSafeImageName(name.c_str(), &reason) || name.find('"') != std::string::npos) {
    *why = "\"" + name + "\" cannot be an image name: " + (reason.empty() ? "it holds a double quote" : reason);
    return false;
  }
  return true;
}

}  // namespace

std::optional<SlotImage> SlotImageOfGroup(const SceneTuning& tuning, int groupLine) {
  std::map<int32_t, SlotImage> loaded;
  std::optional<SlotImage> found;
  WalkCommands(tuning.CurrentScene(), [&](const Step& step, const CommandStep& command, int32_t number,
                                          const SceneVariables& variables) {
    // Loads below the group do not count for it, and the size check guards args[1], the slot in
    // both commands looked at here.
    if (found || step.line > groupLine || command.args.size() < 2) return;
    const std::optional<int32_t> slot = variables.Number(command.args[1]);
    if (!slot) return;
    if (number == CommandLoadFlakeImage)
      loaded[*slot] = {*slot, variables.Text(command.args[0]).value_or(""), step.line};
    if (number == CommandAddFlakeGroup && step.line == groupLine) {
      const auto image = loaded.find(*slot);
      // loadLine 0 tells SlotImageText that there is no line to rewrite. A load whose name cannot
      // be resolved still has its line number, with an empty name.
      found = image != loaded.end() ? image->second : SlotImage{*slot, "", 0};
    }
  });
  return found;
}

bool SlotImageText(const SceneTuning& tuning, int groupLine, const std::string& name, std::string* text,
                   std::string* why) {
  if (!UsableName(name, why)) return false;
  const std::optional<SlotImage> image = SlotImageOfGroup(tuning, groupLine);
  if (!image) {
    *why = "line " + std::to_string(groupLine) + " is no AddFlakeGroup with a slot";
    return false;
  }
  TextEdits edits(tuning.Text());
  if (image->loadLine == 0) {
    const size_t at = edits.LineStart(groupLine);
    edits.Replace(at, at,
                  "LoadFlakeImage \"" + name + "\" " + std::to_string(image->slot) + LineEnding(tuning.Text()));
    *text = edits.Result();
    return true;
  }
  // Goes through the steps as written rather than WalkCommands, because the edit needs the
  // argument's place in the text, not its resolved value.
  for (const Step& step : tuning.CurrentScene().steps) {
    const auto* command = std::get_if<CommandStep>(&step.body);
    if (step.line != image->loadLine || command == nullptr || command->args.empty()) continue;
    const SceneArg& arg = command->args[0];
    // The name comes from a variable that other lines may read too, so the token is not
    // overwritten; the author is pointed to the set line.
    if (arg.kind != SceneArgKind::Text) {
      *why = "line " + std::to_string(step.line) + " loads the image through @" + arg.text +
             "; change its set line to change the image";
      return false;
    }
    edits.Replace(edits.TokenStart(arg), edits.TokenEnd(arg), "\"" + name + "\"");
    *text = edits.Result();
    return true;
  }
  *why = "line " + std::to_string(image->loadLine) + " is no LoadFlakeImage";
  return false;
}

std::map<int, std::string> RegionImageNames(const SceneTuning& tuning) {
  std::map<int, std::string> names;
  WalkCommands(tuning.CurrentScene(), [&](const Step& step, const CommandStep& command, int32_t number,
                                          const SceneVariables& variables) {
    if (number != CommandSetLayerRegion || command.args.size() < 2) return;
    const SceneArg& arg = command.args[1];
    // Arguments of other kinds name no image. A variable that gives no text is left out too.
    if (arg.kind != SceneArgKind::Text && arg.kind != SceneArgKind::StringVar) return;
    if (std::optional<std::string> name = variables.Text(arg)) names[step.line] = *name;
  });
  return names;
}

std::vector<std::string> ArchiveImageNames(const std::string& folder) {
  // The set sorts the names and merges pairs: crystal16.alpha and crystal16.png give one
  // "crystal16".
  std::set<std::string> names;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string extension = entry.path().extension().string();
    std::string why;
    // Names that SlotImageText would refuse are left out, so they are not offered. The extensions
    // are compared exactly; ".PNG" is not matched.
    if ((extension == ".alpha" || extension == ".png") && entry.is_regular_file(ec) &&
        UsableName(entry.path().stem().string(), &why))
      names.insert(entry.path().stem().string());
  }
  return {names.begin(), names.end()};
}

std::optional<ImageAlpha> ReadImageAlpha(const std::string& folder, const std::string& name, std::string* why) {
  if (!UsableName(name, why)) return std::nullopt;
  const std::string record = (fs::path(folder) / (name + ".alpha")).string();
  std::error_code ec;
  // A record that exists decides the outcome: if it cannot be read or decoded, the call fails and
  // does not fall back to the PNG.
  if (fs::exists(record, ec)) {
    tool_files::WholeFile file = tool_files::ReadWholeFile(record, kMaxImageBytes);
    if (file.fault != tool_files::ReadFault::None) {
      *why = "cannot read " + record;
      return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.bytes->data());
    const std::optional<vengine::ImageRecordHeader> header = vengine::ReadRecordHeader(bytes, file.bytes->size());
    std::optional<std::vector<uint8_t>> alpha = vengine::DecodeAlphaRecord(bytes, file.bytes->size(), why);
    // The size comes from the header and the pixels from the decoder, so both must succeed.
    if (!header || !alpha) return std::nullopt;
    return ImageAlpha{header->width, header->height, std::move(*alpha)};
  }
  const std::string png = (fs::path(folder) / (name + ".png")).string();
  const std::optional<vengine::PngImage> picture = vengine::ReadPngFile(png, why);
  if (!picture) return std::nullopt;
  std::optional<std::vector<uint8_t>> alpha = vengine::AlphaFromPng(*picture, vengine::AlphaSource::Auto, why);
  if (!alpha) return std::nullopt;
  return ImageAlpha{picture->width, picture->height, std::move(*alpha)};
}

// Three shapes at four sizes give twelve choices, grouped by shape and rising in size.
std::vector<FlakeChoice> FlakeChoices() {
  std::vector<FlakeChoice> choices;
  for (packer::FlakeShape shape : {packer::FlakeShape::Round, packer::FlakeShape::Soft, packer::FlakeShape::Crystal})
    for (int32_t size : kFlakeChoiceSizes)
      choices.push_back({packer::FlakeName(shape, size), packer::FlakeShapeName(shape), size});
  return choices;
}

bool MakeFlakeInto(const std::string& folder, const FlakeChoice& flake, std::vector<std::string>* placed,
                   std::string* why) {
  const std::optional<packer::FlakeShape> shape = packer::ParseFlakeShape(flake.shape);
  const std::optional<vengine::EncodedAlphaImage> encoded =
      shape ? packer::EncodeFlake(*shape, flake.size) : std::nullopt;
  // Covers both an unknown shape word and a size the encoder does not take.
  if (!encoded) {
    *why = "no " + flake.shape + " flake of " + std::to_string(flake.size) + " px can be made";
    return false;
  }
  const std::optional<std::vector<uint8_t>> png = packer::FlakePngBytes(*encoded, flake.size, why);
  if (!png) return false;
  const std::string stem = (fs::path(folder) / flake.name).string();
  // Both files come from the same encoding, so they show the same flake, and they are planned
  // together: if either is refused, neither is copied.
  const std::vector<ImageFileBytes> files = {
      {stem + ".alpha", std::string(encoded->record.begin(), encoded->record.end())},
      {stem + ".png", std::string(png->begin(), png->end())}};
  PresetImagePlan plan;
  return PlanImageFiles(files, "the " + flake.name + " flake made", &plan, why) &&
         CopyPresetImages(plan, placed, why);
}

std::vector<BackgroundLine> BackgroundLines(const SceneTuning& tuning) {
  std::vector<BackgroundLine> lines;
  for (const Step& step : tuning.CurrentScene().steps)
    if (const auto* background = std::get_if<BackgroundStep>(&step.body))
      lines.push_back({step.line, background->file});
  return lines;
}

std::vector<std::string> PngFilesIn(const std::vector<std::string>& folders) {
  std::vector<std::string> files;
  // Shared by all the folders, so a file reached twice, as when the scene's folder is also the
  // screenshot folder, is listed only under the first.
  std::set<std::string> seen;
  for (const std::string& folder : folders) {
    std::vector<std::string> here;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
      if (entry.path().extension() == ".png" && entry.is_regular_file(ec)) {
        // Different spellings of one path, such as through "." or a link, become the same key; the
        // list itself keeps the path as found.
        const std::string canonical = fs::weakly_canonical(entry.path(), ec).string();
        if (seen.insert(canonical).second) here.push_back(entry.path().string());
      }
    // Sorted per folder, which keeps the folders in the order given.
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
  }
  return files;
}

bool PlaceBackgroundPicture(const std::string& path, const std::string& archiveFolder, std::string* file,
                            std::vector<std::string>* placed, std::string* why) {
  // An empty list on success tells the caller that nothing was copied.
  placed->clear();
  const std::string name = fs::path(path).filename().string();
  // why has to come in empty: a wrong extension skips UsableName, and the empty text then selects
  // the "no PNG file" message.
  if (fs::path(path).extension() != ".png" || !UsableName(name, why)) {
    if (why->empty()) *why = path + " is no PNG file";
    else *why = path + ": " + *why;
    return false;
  }
  // Decoded only as a check, so that a file merely named .png is not copied; the bytes are copied
  // unchanged below.
  const std::optional<vengine::PngImage> picture = vengine::ReadPngFile(path, why);
  if (!picture) return false;
  *file = name;
  std::error_code ec;
  const fs::path target = fs::path(archiveFolder) / name;
  // The picture already is the archive's file, so there is nothing to copy. A target that does not
  // exist also gives false here, and the copy goes ahead.
  if (fs::equivalent(path, target, ec)) return true;
  tool_files::WholeFile bytes = tool_files::ReadWholeFile(path, kMaxImageBytes);
  if (bytes.fault != tool_files::ReadFault::None) {
    *why = "cannot read " + path;
    return false;
  }
  PresetImagePlan plan;
  return PlanImageFiles({{target.string(), *bytes.bytes}}, path, &plan, why) && CopyPresetImages(plan, placed, why);
}

bool BackgroundText(const SceneTuning& tuning, int line, const std::string& file, std::string* text,
                    std::string* why) {
  if (!UsableName(file, why)) return false;
  TextEdits edits(tuning.Text());
  const std::vector<BackgroundLine> lines = BackgroundLines(tuning);
  // This check also makes the index below valid: scene lines count from 1, the list of lines from
  // 0.
  const bool isBackground =
      std::any_of(lines.begin(), lines.end(), [&](const BackgroundLine& one) { return one.line == line; });
  if (!isBackground) {
    *why = "line " + std::to_string(line) + " is no background line";
    return false;
  }
  const SceneLine& bytes = edits.Lines()[static_cast<size_t>(line - 1)];
  const std::string_view written = LineBytes(tuning.Text(), bytes);
  // The file is taken as what stands between the line's first two quotes. With quotes at 11 and
  // 19, bytes 12 to 18 are replaced and the quotes stay, so file goes in bare, unlike the name in
  // SlotImageText.
  const size_t open = written.find('"');
  const size_t close = open == std::string_view::npos ? open : written.find('"', open + 1);
  if (close == std::string_view::npos) {
    *why = "line " + std::to_string(line) + " has no quoted file";
    return false;
  }
  edits.Replace(bytes.start + open + 1, bytes.start + close, file);
  *text = edits.Result();
  return true;
}

}  // namespace preview
