/*
 * Tests the table of compressed page files, first with small tables built on the spot and then
 * with the one compiled into the program. A table finds an entry by its exact path, decompresses
 * the bytes on get and lists the hashes of its scripts for a content security policy.
 * collect_assets supplies the input for such a table from a folder on disk. The tests on the
 * embedded table go through all its entries, so they hold for whatever the page build produced.
 */
#include "context/asset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "context/asset_builder.h"
#include "context/embedded_data.h"
#include "core/file_io.h"
#include "support/temp_dir.h"

namespace halcyra::context {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Only one of the files is a script, so exactly one hash is expected later. The empty file is
// there to show that a stored file without bytes is not taken for a missing one.
std::vector<SourceAsset> fixture_assets() {
  return {
      {"/index.html", "<!doctype html><title>start</title>"},
      {"/settings.html", "<!doctype html><title>settings</title>"},
      {"/_app/immutable/entry/start.abc.js", "export const start = 1;"},
      {"/_app/immutable/assets/0.abc.css", "body{margin:0}"},
      {"/backgrounds/forest.jpg", std::string("\xFF\xD8\xFF\xE0 not really a picture", 24)},
      {"/empty.txt", ""},
  };
}

TEST(AssetTable, GetsEveryStoredFileAndNothingElse) {
  auto owned = OwnedAssetTable::create(fixture_assets());
  ASSERT_TRUE(owned) << owned.error();
  const AssetTable& table = owned->table();
  EXPECT_EQ(table.entries().size(), 6u);
  for (const SourceAsset& asset : fixture_assets()) {
    SCOPED_TRACE(asset.path);
    auto bytes = table.get(asset.path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(as_text(*bytes), asset.bytes);
  }
  // Lookup is exact in case, length and leading slash. "/settings" is a miss here because adding
  // ".html" is the work of resolve_asset_request.
  for (std::string_view miss : {"/Index.html", "/index.htm", "/index.html ", "index.html", "/settings", ""}) {
    SCOPED_TRACE(miss);
    EXPECT_EQ(table.find(miss), nullptr);
    EXPECT_FALSE(table.get(miss));
  }
}

TEST(AssetTable, RecordsAHashForScriptsOnly) {
  auto owned = OwnedAssetTable::create(fixture_assets());
  ASSERT_TRUE(owned);
  ASSERT_EQ(owned->table().script_hashes().size(), 1u);
  // Known SHA-256 of the script text, written in the content-security-policy source form.
  EXPECT_EQ(owned->table().script_hashes()[0].text, csp_source_hash("export const start = 1;"));
  EXPECT_EQ(csp_source_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // The page is not a script itself, yet it gets the script's hash, since the policy for a page
  // has to name the scripts it may run.
  const auto page_hashes = owned->table().csp_hashes("/settings.html");
  ASSERT_EQ(page_hashes.size(), 1u);
  EXPECT_EQ(page_hashes[0].kind, HashKind::Script);
}

TEST(AssetTable, AnEntryThatDoesNotDecompressCountsAsAbsent) {
  auto owned = OwnedAssetTable::create(fixture_assets());
  ASSERT_TRUE(owned);
  // The entries are copied in their stored order. Each path stays in its slot, so the
  // displacements of the original table still lead to it after the change.
  std::vector<AssetEntry> entries(owned->table().entries().begin(), owned->table().entries().end());
  const std::string garbage = "this is not a Brotli stream";
  for (AssetEntry& entry : entries) {
    if (entry.path == "/settings.html") {
      // The entry only points at these bytes, so the string must live as long as the table that
      // reads them.
      entry.data = reinterpret_cast<const unsigned char*>(garbage.data());
      entry.size = garbage.size();
    }
  }
  AssetTableData data = owned->table().data();
  data.entries = entries;
  const AssetTable broken(data);
  // Finding an entry does not touch its data, so only get notices the damage, and only for this
  // one file.
  EXPECT_NE(broken.find("/settings.html"), nullptr);
  EXPECT_FALSE(broken.get("/settings.html"));
  EXPECT_TRUE(broken.get("/index.html"));
}

TEST(AssetTable, CollectsAFolderRecursivelyWithSlashKeys) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomically(dir.path() / "index.html", "<p>start</p>"));
  ASSERT_TRUE(write_file_atomically(dir.path() / "_app" / "immutable" / "x.js", "1"));
  ASSERT_TRUE(write_file_atomically(dir.path() / "backgrounds" / "ocean.jpg", "jpg"));
  auto assets = collect_assets(dir.path());
  ASSERT_TRUE(assets) << assets.error();
  std::vector<std::string> paths;
  for (const auto& asset : *assets) {
    paths.push_back(asset.path);
  }
  // The order is part of the expectation. The underscore comes before lower-case letters in ASCII,
  // so "/_app" sorts ahead of "/backgrounds", and keys begin with a slash relative to the folder
  // given.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/_app/immutable/x.js", "/backgrounds/ocean.jpg", "/index.html"}));
  // A folder that does not exist is an error, not an empty list of assets.
  EXPECT_FALSE(collect_assets(dir.path() / "missing"));
}

// The table generated from the real page build.
class EmbeddedAssets : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so every test gets its own table object
  // over the same embedded data.
  AssetTable table{embedded_asset_table_data()};
};

TEST_F(EmbeddedAssets, EveryPathIsFoundAtTheIndexWhereItIsStored) {
  const auto entries = table.entries();
  ASSERT_FALSE(entries.empty());
  // One displacement serves up to five entries, rounded up: 11 entries need (11 + 4) / 5 = 3.
  EXPECT_EQ(table.data().displacements.size(), (entries.size() + 4) / 5);
  for (const AssetEntry& entry : entries) {
    SCOPED_TRACE(entry.path);
    // Comparing addresses shows that the lookup arrives at this very entry and not at another one
    // with the same path.
    EXPECT_EQ(table.find(entry.path), &entry);
    std::string changed(entry.path);
    // Flipping this bit changes the case of a letter, so "/index.html" becomes "/index.htmL". The
    // hash may still lead to an occupied slot, so the stored path has to be compared before an
    // entry is returned.
    changed.back() = static_cast<char>(changed.back() ^ 0x20);
    EXPECT_EQ(table.find(changed), nullptr);
  }
}

TEST_F(EmbeddedAssets, HoldsThePagesPicturesFontsAndBuildFiles) {
  std::set<std::string> paths;
  for (const AssetEntry& entry : table.entries()) {
    paths.emplace(entry.path);
  }
  for (std::string_view required :
       {"/index.html", "/settings.html", "/onboarding.html", "/overlay.html", "/mini-panel.html",
        "/light-break.html", "/prebreak.html", "/posture.html", "/cursor-badge.html", "/app-icon.png",
        "/favicon.png", "/backgrounds/forest.jpg", "/backgrounds/ocean.jpg", "/backgrounds/mountains.jpg",
        "/backgrounds/desert.jpg", "/backgrounds/clock-out.jpg", "/_app/version.json", "/_app/env.js"}) {
    EXPECT_TRUE(paths.contains(std::string(required))) << required;
  }
  // Inter in five weights and seven subsets, each as WOFF2 and WOFF.
  const std::regex font(
      R"(/_app/immutable/assets/inter-[a-z-]+-(400|500|600|700|900)-normal\.[A-Za-z0-9_-]+\.woff2?)");
  // Five weights times seven subsets times two formats make 70. The optional 2 at the end of the
  // pattern lets it count both formats.
  const auto fonts = std::count_if(paths.begin(), paths.end(),
                                   [&](const std::string& p) { return std::regex_match(p, font); });
  EXPECT_EQ(fonts, 70);
  EXPECT_EQ(as_text(*table.get("/_app/env.js")), "export const env={}");
}

TEST_F(EmbeddedAssets, EveryEntryDecompressesToItsSizeAndScriptsCarryTheirHash) {
  std::vector<std::string> expected_hashes;
  std::vector<std::string> sorted_paths;
  for (const AssetEntry& entry : table.entries()) {
    sorted_paths.emplace_back(entry.path);
  }
  // Entries lie in the order of their hash slots. Sorting the paths first makes the hashes
  // collected below comparable with the recorded list, position by position.
  std::sort(sorted_paths.begin(), sorted_paths.end());
  for (const std::string& path : sorted_paths) {
    auto bytes = table.get(path);
    ASSERT_TRUE(bytes) << path;
    EXPECT_EQ(bytes->size(), table.find(path)->unpacked_size);
    if (path.ends_with(".js")) {
      expected_hashes.push_back(csp_source_hash(as_text(*bytes)));
    }
  }
  std::vector<std::string> actual;
  for (const CspHash& hash : table.script_hashes()) {
    EXPECT_EQ(hash.kind, HashKind::Script);
    actual.emplace_back(hash.text);
  }
  // In the order the generator met the scripts, which is the sorted order of their paths.
  EXPECT_EQ(actual, expected_hashes);
  // A SHA-256 value has 32 bytes, which base64 writes as 43 characters and one padding sign.
  const std::regex form(R"('sha256-[A-Za-z0-9+/]{43}=')");
  for (const std::string& hash : actual) {
    EXPECT_TRUE(std::regex_match(hash, form)) << hash;
  }
}

}  // namespace
}  // namespace halcyra::context
