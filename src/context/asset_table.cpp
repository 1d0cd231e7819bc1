/*
 * Looks up stored assets by path and unpacks them on request. Both lookups go through
 * perfect_hash_find() with the same hash key, over separate maps for assets and for per-page
 * hashes.
 */
#include "context/asset_table.h"

#include <brotli/decode.h>

namespace halcyra::context {

const AssetEntry* AssetTable::find(std::string_view path) const {
  return perfect_hash_find(m_data.hash_key, m_data.displacements, m_data.entries, path);
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (entry == nullptr) {
    return std::nullopt;
  }
  return brotli_decompress(entry->compressed(), entry->unpacked_size);
}

std::vector<CspHash> AssetTable::csp_hashes(std::string_view page_path) const {
  std::vector<CspHash> hashes(m_data.script_hashes.begin(), m_data.script_hashes.end());
  // A page without an entry is no error: the result then holds the table-wide script hashes alone.
  if (const PageHashes* page =
          perfect_hash_find(m_data.hash_key, m_data.page_displacements, m_data.page_hashes, page_path)) {
    hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
  }
  return hashes;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const unsigned char> compressed,
                                                           std::size_t unpacked_size) {
  std::vector<std::uint8_t> bytes(unpacked_size);
  // Passed in as the buffer's capacity and overwritten with the number of bytes produced. A longer
  // stream makes the decoder fail for lack of room; a shorter one succeeds and is caught by the
  // size comparison.
  std::size_t decoded_size = bytes.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded_size, bytes.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != unpacked_size) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace halcyra::context
