/*
 * Turns a folder of files into a compressed table that can be searched by path. collect_assets()
 * reads the files, build_asset_table() lays out the perfect hash and then compresses each asset
 * into its slot, and OwnedAssetTable::create() wraps the outcome in the views an AssetTable reads.
 * Errors travel up as text, and the first one ends the work.
 */
#include "context/asset_builder.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace halcyra::context {
namespace {

bool ends_with_any(std::string_view path, std::initializer_list<std::string_view> suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view s) { return path.ends_with(s); });
}

// Pictures and web fonts are compressed already: a fast setting gains as little as the slowest would,
// while text gets the best compression Brotli has.
int brotli_quality_for(std::string_view path) {
  // The match is case-sensitive: "/backgrounds/forest.jpg" gets quality 5, while "/app.js" or a
  // path ending in ".JPG" gets 11.
  return ends_with_any(path, {".jpg", ".jpeg", ".png", ".webp", ".gif", ".woff2", ".woff", ".ico"}) ? 5 : 11;
}

std::optional<std::string> brotli_compress(std::string_view bytes, int quality) {
  // Reserves the worst-case size up front, so one call can finish the stream. Brotli returns 0
  // here when that size would overflow, which the empty check below turns into a failure.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t out_size = out.size();
  // out_size goes in as the buffer's capacity and comes back as the number of bytes written, to
  // which the string is then cut.
  if (out.empty() || !BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                            reinterpret_cast<const uint8_t*>(bytes.data()), &out_size,
                                            reinterpret_cast<uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(out_size);
  return out;
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::unexpected("cannot read " + path.string());
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!in && !in.eof()) {
    return std::unexpected("cannot read " + path.string());
  }
  return std::move(buffer).str();
}

}  // namespace

std::expected<std::vector<SourceAsset>, std::string> collect_assets(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return std::unexpected("asset folder " + folder.string() + " does not exist");
  }
  std::vector<SourceAsset> assets;
  // The error_code overloads end the loop on a listing error instead of throwing; the check after
  // the loop then tells a failed walk from a finished one, so a partial list is not returned.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) {
      continue;
    }
    auto bytes = read_whole_file(it->path());
    if (!bytes) {
      return std::unexpected(bytes.error());
    }
    // With the folder "dist", the file "dist/backgrounds/forest.jpg" gets the key
    // "/backgrounds/forest.jpg".
    const std::string relative = std::filesystem::relative(it->path(), folder).generic_string();
    assets.push_back(SourceAsset{"/" + relative, std::move(*bytes)});
  }
  if (error) {
    return std::unexpected("cannot list " + folder.string() + ": " + error.message());
  }
  std::sort(assets.begin(), assets.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return assets;
}

bool is_script_asset(std::string_view path) {
  return path.ends_with(".js");
}

std::string csp_source_hash(std::string_view bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The length includes the terminating NUL, on which the std::string conversion below relies: 32
  // digest bytes give 44 Base64 characters, so the array holds 45.
  std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)>
      encoded{};
  sodium_bin2base64(encoded.data(), encoded.size(), digest.data(), digest.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(encoded.data()) + "'";
}

std::expected<BuiltAssetTable, std::string> build_asset_table(std::vector<SourceAsset> assets) {
  // These views point into the paths of assets, so the layout must be computed before the loop
  // below moves any path away.
  std::vector<std::string_view> keys;
  keys.reserve(assets.size());
  for (const auto& asset : assets) {
    keys.push_back(asset.path);
  }
  auto layout = build_perfect_hash(keys);
  if (!layout) {
    return std::unexpected(layout.error());
  }

  BuiltAssetTable table;
  table.hash_key = layout->hash_key;
  table.displacements = std::move(layout->displacements);
  table.entries.resize(assets.size());
  for (std::size_t i = 0; i < assets.size(); ++i) {
    SourceAsset& asset = assets[i];
    if (is_script_asset(asset.path)) {
      // Taken from the uncompressed bytes, since a browser checks a policy hash against the script
      // as it receives it, not as it is stored.
      table.script_hashes.push_back(csp_source_hash(asset.bytes));
    }
    // Entries go to the slot the layout chose, not to source order: if slot_of_key[0] is 2, the
    // first asset fills entries[2]. Lookups depend on this placement.
    BuiltAsset& entry = table.entries[layout->slot_of_key[i]];
    auto compressed = brotli_compress(asset.bytes, brotli_quality_for(asset.path));
    if (!compressed) {
      return std::unexpected("cannot compress " + asset.path);
    }
    entry.compressed = std::move(*compressed);
    entry.unpacked_size = asset.bytes.size();
    // Moved last, because the script test, the quality choice and the error text above still read
    // the path.
    entry.path = std::move(asset.path);
  }
  return table;
}

std::expected<OwnedAssetTable, std::string> OwnedAssetTable::create(std::vector<SourceAsset> assets) {
  auto built = build_asset_table(std::move(assets));
  if (!built) {
    return std::unexpected(built.error());
  }
  OwnedAssetTable owned;
  owned.m_storage = std::make_unique<Storage>();
  Storage& storage = *owned.m_storage;
  // The built table must reach its final place before any view is taken. Short strings may keep
  // their characters inside the string object, so moving them later would leave the views
  // dangling.
  storage.built = std::move(*built);
  for (const BuiltAsset& asset : storage.built.entries) {
    storage.entries.push_back(AssetEntry{asset.path,
                                         reinterpret_cast<const unsigned char*>(asset.compressed.data()),
                                         asset.compressed.size(), asset.unpacked_size});
  }
  for (const std::string& hash : storage.built.script_hashes) {
    storage.hashes.push_back(CspHash{HashKind::Script, hash});
  }
  // Spans are taken once both vectors are complete, as a later push_back could reallocate them.
  // The last two members are the per-page maps, left empty here.
  storage.table = AssetTable(AssetTableData{
      storage.built.hash_key, storage.built.displacements, storage.entries, storage.hashes, {}, {}});
  return owned;
}

}  // namespace halcyra::context
