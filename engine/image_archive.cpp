#include "engine/image_archive.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/archive_names.h"
#include "engine/image_record.h"
#include "engine/regular_file.h"

namespace vengine {

bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes, std::string* error) {
  std::string why;
  std::FILE* file = OpenRegularFile(path, &why);
  if (file == nullptr) {
    *error = why == kNotARegularFile ? path + ": " + kNotARegularFile : "cannot open " + path;
    return false;
  }
  bytes->clear();
  uint8_t chunk[65536];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (bytes->size() + got > limit) {
      *error = path + " is larger than " + std::to_string(limit) + " bytes";
      ok = false;
      break;
    }
    bytes->insert(bytes->end(), chunk, chunk + got);
    if (got < sizeof chunk) {
      if (std::ferror(file)) {
        *error = "cannot read " + path;
        ok = false;
      }
      break;
    }
  }
  std::fclose(file);
  return ok;
}

ImageArchive::ImageArchive() {
  AddFileType(".alpha", [](const std::string& path, std::vector<uint8_t>* record, std::string* error) {
    return ReadWholeFile(path, kMaxRecordFileSize, record, error);
  });
}

void ImageArchive::AddRecord(const std::string& name, std::vector<uint8_t> record) {
  memory_[name] = MemoryRecord{std::move(record), true};
}

void ImageArchive::AddUncheckedRecord(const std::string& name, std::vector<uint8_t> record) {
  if (record.size() < kRecordHeaderSize) record.resize(kRecordHeaderSize, 0);
  memory_[name] = MemoryRecord{std::move(record), false};
}

bool ImageArchive::RemoveRecord(const std::string& name) { return memory_.erase(name) != 0; }

void ImageArchive::AddFolder(const std::string& folder) { folders_.push_back(folder); }

void ImageArchive::AddFileType(const std::string& extension, ImageFileLoader loader) {
  fileTypes_.push_back(FileType{extension, std::move(loader)});
}

namespace {

// Whether a lookup stops at this path: a file that opens, or a path that
// is there but no regular file, which its loader then refuses by name
// instead of passing over it to the next folder.
bool FileExists(const std::string& path) {
  std::string why;
  std::FILE* file = OpenRegularFile(path, &why);
  if (file == nullptr) return why == kNotARegularFile;
  std::fclose(file);
  return true;
}

}  // namespace

const uint8_t* ImageArchive::HandOut(const std::string& name, const std::vector<uint8_t>& bytes) {
  LiveRecord live;
  live.name = name;
  live.size = bytes.size();
  live.bytes = std::make_unique<uint8_t[]>(bytes.size());
  std::memcpy(live.bytes.get(), bytes.data(), bytes.size());
  const uint8_t* pointer = live.bytes.get();
  live_.emplace(pointer, std::move(live));
  ++loads_;
  return pointer;
}

const uint8_t* ImageArchive::Load(const char* name, std::string* why) {
  std::string reason;
  if (!IsSafeImageName(name, &reason)) {
    *why = "refused image name \"" + PrintableName(name) + "\": " + reason;
    return nullptr;
  }
  auto inMemory = memory_.find(name);
  if (inMemory != memory_.end()) {
    const MemoryRecord& record = inMemory->second;
    if (record.checked && !ValidateRecord(record.bytes.data(), record.bytes.size(), &reason)) {
      *why = "broken image record \"" + std::string(name) + "\": " + reason;
      return nullptr;
    }
    return HandOut(name, record.bytes);
  }
  for (const std::string& folder : folders_) {
    for (const FileType& type : fileTypes_) {
      const std::string path = folder + "/" + name + type.extension;
      if (!FileExists(path)) continue;
      // The first file found is the image, broken or not: a broken file is a
      // miss rather than a reason to look further.
      std::vector<uint8_t> bytes;
      if (!type.loader(path, &bytes, &reason)) {
        // The PNG reader's reasons already start with the path.
        *why = "cannot load image file " + (reason.rfind(path, 0) == 0 ? reason : path + ": " + reason);
        return nullptr;
      }
      if (!ValidateRecord(bytes.data(), bytes.size(), &reason)) {
        *why = "broken image file " + path + ": " + reason;
        return nullptr;
      }
      return HandOut(name, bytes);
    }
  }
  *why = "no image named \"" + std::string(name) + "\"";
  return nullptr;
}

bool ImageArchive::Release(const void* record) { return live_.erase(record) != 0; }

const LiveRecord* ImageArchive::FindLive(const void* record) const {
  auto it = live_.find(record);
  return it == live_.end() ? nullptr : &it->second;
}

const LiveRecord* ImageArchive::FindByPackedData(const void* packed) const {
  for (const auto& entry : live_) {
    if (entry.second.bytes.get() + kRecordHeaderSize == packed) return &entry.second;
  }
  return nullptr;
}

}  // namespace vengine
