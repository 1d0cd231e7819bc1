#pragma once

// Building an asset table: compressing files, hashing scripts and laying out the perfect-hash map. The
// asset generator (tools/embed) uses it at build time to emit the embedded table; tests use it to build
// small tables of their own through OwnedAssetTable.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_table.h"

namespace halcyra::context {

struct SourceAsset {
  std::string path;   // absolute, "/" separated
  std::string bytes;  // uncompressed
};

struct BuiltAsset {
  std::string path;
  std::string compressed;
  std::size_t unpacked_size = 0;
};

struct BuiltAssetTable {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;
  std::vector<BuiltAsset> entries;         // in index order
  std::vector<std::string> script_hashes;  // in the order of the sources given
};

// Every file under `folder`, recursively, keyed by its path relative to the folder with "/" separators
// and a leading "/", sorted by key so that the generated table does not depend on directory order.
[[nodiscard]] std::expected<std::vector<SourceAsset>, std::string> collect_assets(
    const std::filesystem::path& folder);

// Whether a path names a script asset, whose hash the table records.
bool is_script_asset(std::string_view path);

// "'sha256-" + Base64 (standard alphabet, padded) of the SHA-256 of the bytes + "'".
std::string csp_source_hash(std::string_view bytes);

// Brotli-compresses every asset (whatever the gain), hashes the scripts and lays out the map. Fails only
// for repeated paths.
[[nodiscard]] std::expected<BuiltAssetTable, std::string> build_asset_table(std::vector<SourceAsset> assets);

// A built table that owns its bytes and offers the same AssetTable view as the embedded one.
class OwnedAssetTable {
 public:
  [[nodiscard]] static std::expected<OwnedAssetTable, std::string> create(std::vector<SourceAsset> assets);

  const AssetTable& table() const { return m_storage->table; }
  const BuiltAssetTable& built() const { return m_storage->built; }

 private:
  // Heap storage keeps the views valid when the OwnedAssetTable moves.
  struct Storage {
    BuiltAssetTable built;
    std::vector<AssetEntry> entries;
    std::vector<CspHash> hashes;
    AssetTable table{AssetTableData{}};
  };
  std::unique_ptr<Storage> m_storage;
};

}  // namespace halcyra::context
