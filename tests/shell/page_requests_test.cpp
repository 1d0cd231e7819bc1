#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "shell/page_requests.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

class FakeAssets final : public AssetSource {
 public:
  explicit FakeAssets(std::map<std::string, std::string, std::less<>> files) : m_files(std::move(files)) {}
  std::optional<std::string> get(std::string_view path) const override {
    auto found = m_files.find(path);
    if (found == m_files.end()) {
      return std::nullopt;
    }
    return found->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> m_files;
};

const FakeAssets& site() {
  static const FakeAssets assets({
      {"/index.html", "<!doctype html>index"},
      {"/settings.html", "<!doctype html>settings"},
      {"/mini-panel.html", "<!doctype html>mini"},
      {"/docs/index.html", "<!doctype html>docs"},
      {"/_app/immutable/entry/start.js", "export {}"},
      {"/backgrounds/forest.jpg", "\xFF\xD8\xFF\xE0jpeg"},
      {"/fonts/inter-latin-400-normal.woff2", "wOF2"},
      {"/caf\xC3\xA9.png", "\x89PNG\r\n\x1A\nimage"},
  });
  return assets;
}

TEST(PageRequestTest, RoutesResolveToTheirPages) {
  struct Case {
    const char* uri;
    const char* served;
    const char* content_type;
  };
  const Case cases[] = {
      {"halcyra://localhost/settings", "/settings.html", "text/html"},
      {"halcyra://localhost/settings/", "/settings.html", "text/html"},
      {"halcyra://localhost/settings.html", "/settings.html", "text/html"},
      {"halcyra://localhost/", "/index.html", "text/html"},
      {"halcyra://localhost", "/index.html", "text/html"},
      {"halcyra://localhost/mini-panel?controls=0", "/mini-panel.html", "text/html"},
      {"halcyra://localhost/settings#about", "/settings.html", "text/html"},
      {"halcyra://localhost/docs", "/docs/index.html", "text/html"},
      {"halcyra://localhost/no-such-route", "/index.html", "text/html"},
      {"halcyra://localhost/Settings", "/index.html", "text/html"},
      {"halcyra://localhost/_app/immutable/entry/start.js", "/_app/immutable/entry/start.js", "text/javascript"},
      {"halcyra://localhost/backgrounds/forest%2Ejpg", "/backgrounds/forest.jpg", "image/jpeg"},
      {"halcyra://localhost/caf%C3%A9.png", "/caf\xC3\xA9.png", "image/png"},
      {"halcyra://localhost/fonts/inter-latin-400-normal.woff2", "/fonts/inter-latin-400-normal.woff2", "font/woff2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    auto file = resolve_page_request(c.uri, site());
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(file->path, c.served);
    EXPECT_EQ(file->content_type, c.content_type);
    EXPECT_EQ(file->bytes, *site().get(c.served));
  }
}

TEST(PageRequestTest, WithoutAnIndexPageAnUnknownRouteFails) {
  FakeAssets bare(std::map<std::string, std::string, std::less<>>{{"/settings.html", "settings"}});
  EXPECT_TRUE(resolve_page_request("halcyra://localhost/settings", bare).has_value());
  EXPECT_FALSE(resolve_page_request("halcyra://localhost/elsewhere", bare).has_value());
}

TEST(PageRequestTest, OnlyOurOriginIsServed) {
  for (const char* uri : {"https://localhost/settings", "halcyra://localhost.example/settings",
                          "halcyra://evil/settings", "file:///etc/passwd", "halcyra:/settings"}) {
    SCOPED_TRACE(uri);
    EXPECT_FALSE(is_own_origin(uri));
    EXPECT_FALSE(resolve_page_request(uri, site()).has_value());
  }
  EXPECT_TRUE(is_own_origin("halcyra://localhost/overlay?preview=1"));
  EXPECT_TRUE(is_own_origin("HALCYRA://LOCALHOST/"));
  EXPECT_EQ(page_url("/onboarding"), "halcyra://localhost/onboarding");
}

TEST(PageRequestTest, WebMailAndTelephoneLinksGoToTheOpener) {
  for (const char* uri : {"https://example.org/help", "HTTP://example.org", "mailto:team@example.org", "tel:+4930123"}) {
    SCOPED_TRACE(uri);
    EXPECT_TRUE(is_link_for_opener(uri));
  }
  for (const char* uri : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/", "https:", "mailto:",
                          "halcyra://localhost/settings", "about:blank", "data:text/html,x", "example.org"}) {
    SCOPED_TRACE(uri);
    EXPECT_FALSE(is_link_for_opener(uri));
  }
}

TEST(PageRequestTest, PercentDecodingReplacesInvalidUtf8AndKeepsBrokenEscapes) {
  EXPECT_EQ(percent_decode_lossy("a%20b"), "a b");
  EXPECT_EQ(percent_decode_lossy("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode_lossy("bad%FFbyte"), "bad\xEF\xBF\xBD" "byte");
  EXPECT_EQ(percent_decode_lossy("cut%E2%82"), "cut\xEF\xBF\xBD");
  EXPECT_EQ(to_valid_utf8_lossy("ok\xC3\xA9"), "ok\xC3\xA9");
}

TEST(PageRequestTest, ContentTypeComesFromTheNameThenFromTheBytes) {
  EXPECT_EQ(content_type_for("/settings", ""), "text/html");
  EXPECT_EQ(content_type_for("/a/app.MJS", ""), "text/javascript");
  EXPECT_EQ(content_type_for("/x.css", ""), "text/css");
  EXPECT_EQ(content_type_for("/chunk.js.map", "{}"), "application/json");
  EXPECT_EQ(content_type_for("/picture.blob", "\x89PNG\r\n\x1A\n...."), "image/png");
  EXPECT_EQ(content_type_for("/page.blob", "  <!DOCTYPE html><p>"), "text/html");
  EXPECT_EQ(content_type_for("/data.blob", "\x01\x02"), "application/octet-stream");
}

class UserBackgroundTest : public testing::Test {
 protected:
  UserBackgroundTest() : folder(dir.path() / "backgrounds") {
    std::filesystem::create_directories(folder);
    write(folder / "custom.PNG", "\x89PNG\r\n\x1A\nbackground");
    write(dir.path() / "secret.png", "\x89PNG\r\n\x1A\nsecret");
  }
  static void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string request(const std::filesystem::path& path) const {
    return std::string(kUserBackgroundRoute) + path.string();
  }

  TempDir dir;
  std::filesystem::path folder;
};

TEST_F(UserBackgroundTest, ServesAPictureInsideTheFolder) {
  auto file = serve_user_background(request(folder / "custom.PNG"), folder);
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->content_type, "image/png");
  EXPECT_EQ(file->bytes, "\x89PNG\r\n\x1A\nbackground");
  // The page percent-encodes the full path; "/" as %2F decodes the same.
  auto encoded = std::string(kUserBackgroundRoute) + "%2F" + folder.relative_path().string() + "%2Fcustom.PNG";
  EXPECT_TRUE(serve_user_background(encoded, folder).has_value());
}

TEST_F(UserBackgroundTest, RefusesEverythingOutsideOrNotARegularFile) {
  std::filesystem::create_symlink(dir.path() / "secret.png", folder / "link.png");
  std::filesystem::create_directories(folder / "sub");
  ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string request;
  };
  const Case cases[] = {
      {"a file beside the folder", request(dir.path() / "secret.png")},
      {"a way out through ..", request(folder / ".." / "secret.png")},
      {"a link that leads outside", request(folder / "link.png")},
      {"the folder itself", request(folder)},
      {"a folder inside", request(folder / "sub")},
      {"a FIFO", request(folder / "pipe.png")},
      {"a missing file", request(folder / "gone.png")},
      {"a relative path", std::string(kUserBackgroundRoute) + "custom.PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = serve_user_background(c.request, folder);
    EXPECT_FALSE(file.has_value()) << "served " << file->path;
  }
}

TEST_F(UserBackgroundTest, AFileThatIsNotAPictureIsServedAsOpaqueBytes) {
  write(folder / "page.svg", "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>");
  auto file = serve_user_background(request(folder / "page.svg"), folder);
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->content_type, "application/octet-stream");
}

TEST_F(UserBackgroundTest, AMissingFolderServesNothing) {
  EXPECT_FALSE(serve_user_background(request(dir.path() / "none" / "custom.png"), dir.path() / "none").has_value());
  EXPECT_TRUE(is_user_background_request("/__user-background/x"));
  EXPECT_FALSE(is_user_background_request("/backgrounds/forest.jpg"));
}

}  // namespace
}  // namespace halcyra
