#include "tools/preview/tuning/preset_images.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "tools/files/hidden_temp_file.h"
#include "tools/files/whole_file.h"

namespace preview {

namespace fs = std::filesystem;

namespace {

// Flake records and their pictures are small; a file of an image's name
// larger than this is not read to be compared.
constexpr size_t kMaxImageFileBytes = size_t{16} << 20;

// The extensions of an image's files, the record first: the engine reads
// NAME.alpha, and the previewer NAME.png where there is no record.
constexpr const char* kImageExtensions[] = {".alpha", ".png"};

// A file's bytes; nullopt when there is no file of that name; false with
// the reason when there is one that cannot be read.
bool ReadIfThere(const std::string& path, std::optional<std::string>* bytes, std::string* why) {
  std::error_code ec;
  // A link that leads nowhere is a file of that name too: it is read, and
  // fails, rather than written over.
  if (!fs::exists(fs::symlink_status(path, ec))) {
    bytes->reset();
    return true;
  }
  tool_files::WholeFile file = tool_files::ReadWholeFile(path, kMaxImageFileBytes);
  if (file.fault != tool_files::ReadFault::None) {
    *why = "cannot read " + path +
           (file.fault == tool_files::ReadFault::TooLarge ? std::string(": larger than 16 MiB") : ": " + file.reason);
    return false;
  }
  *bytes = std::move(file.bytes);
  return true;
}

}  // namespace

bool PlanPresetImages(const std::vector<std::string>& names, const std::string& fromFolder,
                      const std::string& toFolder, PresetImagePlan* plan, std::string* why) {
  PresetImagePlan made;
  for (const std::string& name : names) {
    std::vector<PresetImagePlan::Copy> copies;
    bool presetHasIt = false;
    for (const char* extension : kImageExtensions) {
      const std::string from = (fs::path(fromFolder) / (name + extension)).string();
      const std::string to = (fs::path(toFolder) / (name + extension)).string();
      std::optional<std::string> ours, theirs;
      if (!ReadIfThere(from, &ours, why) || !ReadIfThere(to, &theirs, why)) return false;
      presetHasIt = presetHasIt || ours.has_value();
      if (theirs && (!ours || *ours != *theirs)) {
        *why = "the scene's archive folder has its own " + name + extension + " (" + to + "), " +
               (ours ? "which differs from the preset's" : "which the preset does not have") +
               "; rename one of them to apply the preset";
        return false;
      }
      if (ours && !theirs) copies.push_back({from, to, std::nullopt});
    }
    if (!presetHasIt) {
      *why = "the preset's image " + name + " is not in " + fromFolder + " (neither " + name + ".alpha nor " + name +
             ".png)";
      return false;
    }
    if (copies.empty()) made.alreadyThere.push_back(name);
    made.copies.insert(made.copies.end(), copies.begin(), copies.end());
  }
  *plan = std::move(made);
  return true;
}

bool PlanImageFiles(const std::vector<ImageFileBytes>& files, const std::string& whose, PresetImagePlan* plan,
                    std::string* why) {
  PresetImagePlan made;
  for (const ImageFileBytes& file : files) {
    std::optional<std::string> theirs;
    if (!ReadIfThere(file.to, &theirs, why)) return false;
    if (theirs && *theirs != file.bytes) {
      *why = "the scene's archive folder has its own " + fs::path(file.to).filename().string() + " (" + file.to +
             "), which differs from " + whose + "; rename it to use " + whose;
      return false;
    }
    if (theirs)
      made.alreadyThere.push_back(file.to);
    else
      made.copies.push_back({"", file.to, file.bytes});
  }
  *plan = std::move(made);
  return true;
}

bool CopyPresetImages(const PresetImagePlan& plan, std::vector<std::string>* placed, std::string* why) {
  placed->clear();
  for (const PresetImagePlan::Copy& copy : plan.copies) {
    std::optional<std::string> bytes = copy.bytes;
    std::string temp, error;
    if (!bytes && (!ReadIfThere(copy.from, &bytes, &error) || !bytes)) {
      if (error.empty()) error = copy.from + " is gone";
    } else if (tool_files::WriteHiddenTempFile(copy.to, bytes->data(), bytes->size(), &temp, &error) &&
               tool_files::PlaceTempFile(temp, copy.to, &error)) {
      placed->push_back(copy.to);
      continue;
    }
    *why = (copy.bytes ? "cannot write " : "cannot copy the preset's image to ") + copy.to + ": " + error;
    RemovePlacedImages(*placed);
    placed->clear();
    return false;
  }
  return true;
}

void RemovePlacedImages(const std::vector<std::string>& placed) {
  std::error_code ec;
  for (const std::string& path : placed) fs::remove(path, ec);
}

}  // namespace preview
