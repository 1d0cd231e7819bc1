/*
 * Follows a page request from its text to the file that answers it. The request loses its scheme,
 * host, query, fragment and outer slashes and is percent-decoded; then the table is tried with the
 * path as it is, as a page with ".html" and as a folder index, with the start page as the last
 * resort. The content type comes from the file that was found, not from the request.
 */
#include "context/asset_request.h"

#include <gtest/gtest.h>

#include <string>

#include "context/asset_builder.h"
#include "context/embedded_data.h"

namespace halcyra::context {
namespace {

TEST(AssetRequest, RoutesFindTheirPagesInTheEmbeddedTable) {
  const AssetTable table(embedded_asset_table_data());
  struct Case {
    std::string_view request;
    std::string_view served;
  };
  // "/settings?section=about" and "/settings/" both reduce to "settings", which is found only once
  // ".html" is added. Both "%2E" and "%2e" decode to a dot before the lookup, so the hexadecimal
  // digits may have either case.
  const Case cases[] = {
      {"/settings", "/settings.html"},
      {"/settings/", "/settings.html"},
      {"/settings.html", "/settings.html"},
      {"halcyra://localhost/settings?section=about", "/settings.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"halcyra://localhost", "/index.html"},
      {"halcyra://localhost/", "/index.html"},
      {"/mini-panel?controls=0", "/mini-panel.html"},
      {"/overlay?preview=1#top", "/overlay.html"},
      {"/no-such-page", "/index.html"},
      {"/backgrounds/forest%2Ejpg", "/backgrounds/forest.jpg"},
      {"/backgrounds/forest%2ejpg", "/backgrounds/forest.jpg"},
      {"/_app/version.json", "/_app/version.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto response = resolve_asset_request(table, c.request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->path, c.served);
    // The expected bytes are read straight from the table, so each served path in the list has to
    // exist there.
    EXPECT_EQ(response->bytes, *table.get(c.served));
  }
}

TEST(AssetRequest, ContentTypesFollowTheServedFile) {
  const AssetTable table(embedded_asset_table_data());
  EXPECT_EQ(resolve_asset_request(table, "/settings")->content_type, "text/html");
  EXPECT_EQ(resolve_asset_request(table, "/_app/env.js")->content_type, "text/javascript");
  EXPECT_EQ(resolve_asset_request(table, "/backgrounds/ocean.jpg")->content_type, "image/jpeg");
  EXPECT_EQ(resolve_asset_request(table, "/favicon.png")->content_type, "image/png");
  EXPECT_EQ(resolve_asset_request(table, "/_app/version.json")->content_type, "application/json");
  // A missing picture is answered with the start page, which is HTML whatever was asked for.
  EXPECT_EQ(resolve_asset_request(table, "/missing.png")->content_type, "text/html");

  // The PNG signature. The bytes are consulted when the extension is not known, which gives
  // "image/png" for "/a.unknown" below.
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // A name without an extension is taken for a page, whereas an unknown extension with no telling
  // bytes ends as a plain octet stream.
  EXPECT_EQ(content_type_for("/README", {}), "text/html");
  EXPECT_EQ(content_type_for("/a.css", {}), "text/css");
  EXPECT_EQ(content_type_for("/a.woff2", {}), "font/woff2");
  EXPECT_EQ(content_type_for("/a.svg", {}), "image/svg+xml");
  EXPECT_EQ(content_type_for("/a.unknown", png), "image/png");
  EXPECT_EQ(content_type_for("/a.unknown", {}), "application/octet-stream");
}

TEST(AssetRequest, FolderIndexesAndATableWithoutAStartPage) {
  // This table has no "/index.html", so the last resort is missing and an unknown path gives an
  // empty result. "/docs" is answered by the index in its folder and "/a" by the page "/a.html".
  auto owned = OwnedAssetTable::create({{"/docs/index.html", "docs"}, {"/a.html", "a"}});
  ASSERT_TRUE(owned);
  EXPECT_EQ(resolve_asset_request(owned->table(), "/docs")->path, "/docs/index.html");
  EXPECT_EQ(resolve_asset_request(owned->table(), "/a")->path, "/a.html");
  EXPECT_FALSE(resolve_asset_request(owned->table(), "/missing"));
  EXPECT_FALSE(resolve_asset_request(owned->table(), "/"));
}

TEST(AssetRequest, PercentDecodingReplacesInvalidUtf8) {
  struct Case {
    std::string_view encoded;
    std::string_view decoded;
  };
  // Bytes that are not UTF-8 become U+FFFD, written EF BF BD. A sequence that breaks off early
  // counts once: "%E2%82x" gives one replacement and keeps the x, while each of the three
  // surrogate bytes gets its own. A percent sign without two hexadecimal digits after it stays as
  // it is.
  const Case cases[] = {
      {"plain", "plain"},
      {"a%20b", "a b"},
      {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%C3", "\xEF\xBF\xBD"},
      {"%E2%82x", "\xEF\xBF\xBDx"},
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate is not UTF-8
      {"100%", "100%"},
      {"%zz%4", "%zz%4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(percent_decode_lossy(c.encoded), c.decoded);
  }
  // The outer slashes go, but the one from "%2F" stays inside the path. The result has no leading
  // slash, unlike the keys of the table.
  EXPECT_EQ(request_path("/a%2Fb/"), "a/b");
  EXPECT_EQ(request_path("/"), "index.html");
}

}  // namespace
}  // namespace halcyra::context
