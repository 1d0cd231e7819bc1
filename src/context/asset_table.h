#pragma once

// The embedded web assets: every file of the page build under its absolute path ("/settings.html",
// "/backgrounds/forest.jpg"), stored Brotli-compressed in the executable's read-only data and found
// through a perfect-hash map. The table only refers to that data; nothing is copied at start-up, and
// every get decompresses afresh into a buffer that the caller owns.
//
// The window shell uses it through four operations, in this order of use: setup() once during its own
// set-up, get() per request (usually through resolve_asset_request() in asset_request.h), entries() to
// iterate over the stored (still compressed) files, and csp_hashes() for an HTML page.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "context/perfect_hash.h"

namespace halcyra::context {

struct AssetEntry {
  std::string_view path;
  const unsigned char* data = nullptr;  // Brotli-compressed bytes
  std::size_t size = 0;
  std::size_t unpacked_size = 0;

  std::span<const unsigned char> compressed() const { return {data, size}; }
};

enum class HashKind : std::uint8_t { Script, Style };

// A content-security-policy source, "'sha256-<Base64 of the SHA-256 of the bytes>'".
struct CspHash {
  HashKind kind = HashKind::Script;
  std::string_view text;
  bool operator==(const CspHash&) const = default;
};

// The hashes of one HTML page's inline scripts and styles.
struct PageHashes {
  std::string_view path;
  std::span<const CspHash> hashes;
};

// Views of the constant data that the asset generator emits.
struct AssetTableData {
  std::uint64_t hash_key = 0;
  std::span<const Displacement> displacements;
  std::span<const AssetEntry> entries;  // each at the index its path hashes to
  std::span<const CspHash> script_hashes;
  // Per-page hashes share the hash key; the page build inlines nothing that needs them, so the
  // generator leaves this map empty.
  std::span<const Displacement> page_displacements;
  std::span<const PageHashes> page_hashes;
};

class AssetTable {
 public:
  explicit AssetTable(AssetTableData data) : m_data(data) {}

  // Called once by the window shell during its set-up. The table needs no preparation.
  void setup() const {}

  // The stored entry under exactly this path (byte for byte), or nullptr. Allocates nothing.
  const AssetEntry* find(std::string_view path) const;

  // The uncompressed bytes under exactly this path, or nothing when no entry has the path or its bytes
  // do not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;

  // Every stored entry with its compressed bytes, in table order.
  std::span<const AssetEntry> entries() const { return m_data.entries; }

  // The table's script hashes followed by the page's own (none are recorded per page).
  std::vector<CspHash> csp_hashes(std::string_view page_path) const;

  std::span<const CspHash> script_hashes() const { return m_data.script_hashes; }
  const AssetTableData& data() const { return m_data; }

 private:
  AssetTableData m_data;
};

// Decompresses one Brotli stream whose uncompressed size is known; nothing when the bytes are not a
// valid stream of exactly that size.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const unsigned char> compressed,
                                                           std::size_t unpacked_size);

}  // namespace halcyra::context
