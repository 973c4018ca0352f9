// The engine's archive of image records.
//
// A name is looked up, in this order, among the records added in memory and
// then in each folder (in the order added) as NAME + extension for each file
// type (in the order added; ".alpha", a record file, is always there). What
// is found is checked with ValidateRecord, except for records added with
// AddUncheckedRecord, and handed out as a heap copy that lives until
// Release(). The archive keeps every live copy, so the decoder can tell which
// record a packed pointer belongs to and tests can see that none leak.
#ifndef SNOW_ENGINE_IMAGE_ARCHIVE_H
#define SNOW_ENGINE_IMAGE_ARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vengine {

// Reads the file at path and turns it into record bytes; false with a reason
// in error when it cannot.
using ImageFileLoader =
    std::function<bool(const std::string& path, std::vector<uint8_t>* record, std::string* error)>;

// Record files larger than this are refused unread.
constexpr size_t kMaxRecordFileSize = size_t{64} << 20;

// The bytes of a file, or false with a reason; refuses files larger than
// limit.
bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes, std::string* error);

struct LiveRecord {
  std::string name;
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

class ImageArchive {
 public:
  ImageArchive();

  void AddRecord(const std::string& name, std::vector<uint8_t> record);
  // Handed out as it stands, for tests that feed the filter broken records;
  // only a full 28-byte header is required (shorter records are padded with
  // zeros), since anything less would have the filter read past the record.
  void AddUncheckedRecord(const std::string& name, std::vector<uint8_t> record);
  bool RemoveRecord(const std::string& name);
  void AddFolder(const std::string& folder);
  // extension includes the dot, e.g. ".png".
  void AddFileType(const std::string& extension, ImageFileLoader loader);

  // A live copy of the named record, or null with the reason in why.
  const uint8_t* Load(const char* name, std::string* why);
  // False (nothing released) for a pointer that is not a live record.
  bool Release(const void* record);

  const LiveRecord* FindLive(const void* record) const;
  // The live record whose packed data starts at packed.
  const LiveRecord* FindByPackedData(const void* packed) const;
  size_t LiveCount() const { return live_.size(); }
  uint64_t LoadCount() const { return loads_; }

 private:
  struct MemoryRecord {
    std::vector<uint8_t> bytes;
    bool checked = true;
  };
  struct FileType {
    std::string extension;
    ImageFileLoader loader;
  };
  const uint8_t* HandOut(const std::string& name, const std::vector<uint8_t>& bytes);

  std::map<std::string, MemoryRecord> memory_;
  std::vector<std::string> folders_;
  std::vector<FileType> fileTypes_;
  std::map<const void*, LiveRecord> live_;
  uint64_t loads_ = 0;
};

}  // namespace vengine

#endif
