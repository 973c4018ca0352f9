#include "tools/preview/play/png_record_cache.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/png_images.h"
#include "tools/files/file_identity.h"

namespace preview {

namespace {

// Enough for the images of any scene being tuned; when a long session has
// seen more, the cache starts afresh rather than grow.
constexpr size_t kMaxCachedRecords = 64;

struct CachedRecord {
  tool_files::FileIdentity identity;
  std::vector<uint8_t> record;
};

std::mutex gCacheLock;
std::map<std::string, CachedRecord>& Cache() {
  static std::map<std::string, CachedRecord> cache;
  return cache;
}

bool LoadPngThroughCache(const std::string& path, std::vector<uint8_t>* record, std::string* error) {
  const tool_files::FileIdentity identity = tool_files::IdentityOf(path);
  {
    std::lock_guard<std::mutex> hold(gCacheLock);
    const auto found = Cache().find(path);
    if (identity.exists && found != Cache().end() && found->second.identity == identity) {
      *record = found->second.record;
      return true;
    }
  }
  if (!vengine::PackPngFile(path, record, error)) return false;
  // The file may have changed while it was read: keep the record only if
  // it is still the file whose identity was taken before.
  if (!identity.exists || tool_files::IdentityOf(path) != identity) return true;
  std::lock_guard<std::mutex> hold(gCacheLock);
  if (Cache().size() >= kMaxCachedRecords) Cache().clear();
  Cache()[path] = CachedRecord{identity, *record};
  return true;
}

}  // namespace

void AddCachedPngImages(vengine::ImageArchive& archive) { archive.AddFileType(".png", LoadPngThroughCache); }

}  // namespace preview
