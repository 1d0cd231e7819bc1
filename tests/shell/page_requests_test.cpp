/*
 * Checks which addresses count as the application's own, which links are handed to the opener, and
 * which background pictures are served from the user's folder. The address checks work on strings
 * alone. The picture tests share a fixture that builds a temporary folder with one picture inside
 * and one beside it, and they ask for files by appending a full path to the route. A request
 * yields either the file's type, bytes and path, or an error text.
 */
#include "shell/page_requests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_dir.h"

namespace halcyra {
namespace {

TEST(PageRequestTest, OnlyOurOriginIsServed) {
  // Each address misses by one part: the scheme, a host that merely starts with localhost, another
  // host, another scheme altogether, or a missing slash. Comparing only a prefix up to the host
  // name would let the second one through.
  for (const char* uri : {"https://localhost/settings", "halcyra://localhost.example/settings",
                          "halcyra://evil/settings", "file:///etc/passwd", "halcyra:/settings"}) {
    SCOPED_TRACE(uri);
    EXPECT_FALSE(is_own_origin(uri));
  }
  // Query and fragment are cut off, and an address with no path at all maps to the root.
  EXPECT_EQ(own_request_path("halcyra://localhost/mini-panel?controls=0#top"), "/mini-panel");
  EXPECT_EQ(own_request_path("halcyra://localhost"), "/");
  EXPECT_TRUE(is_own_origin("halcyra://localhost/overlay?preview=1"));
  // Scheme and host are compared without regard to case.
  EXPECT_TRUE(is_own_origin("HALCYRA://LOCALHOST/"));
  EXPECT_EQ(page_url("/onboarding"), "halcyra://localhost/onboarding");
}

TEST(PageRequestTest, WebMailAndTelephoneLinksGoToTheOpener) {
  for (const char* uri :
       {"https://example.org/help", "HTTP://example.org", "mailto:team@example.org", "tel:+4930123"}) {
    SCOPED_TRACE(uri);
    EXPECT_TRUE(is_link_for_opener(uri));
  }
  // The bare https: and mailto: are refused because nothing follows the scheme, and the
  // application's own address is not a link for the opener either.
  for (const char* uri : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/",
                          "https:", "mailto:", "halcyra://localhost/settings", "about:blank",
                          "data:text/html,x", "example.org"}) {
    SCOPED_TRACE(uri);
    EXPECT_FALSE(is_link_for_opener(uri));
  }
}

class UserBackgroundTest : public testing::Test {
 protected:
  UserBackgroundTest() : folder(dir.path() / "backgrounds") {
    std::filesystem::create_directories(folder);
    write(folder / "custom.PNG", "\x89PNG\r\n\x1A\nbackground");
    // This file has a picture's signature too, so refusing it has to rest on where it lies, not on
    // what it holds.
    write(dir.path() / "secret.png", "\x89PNG\r\n\x1A\nsecret");
  }
  static void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string request(const std::filesystem::path& path) const {
    return std::string(kUserBackgroundRoute) + path.string();
  }

  // Must stay declared before folder: members are initialised in declaration order, and folder is
  // built from this directory's path.
  TempDir dir;
  std::filesystem::path folder;
};

TEST_F(UserBackgroundTest, ServesAPictureInsideTheFolder) {
  auto file = serve_user_background(request(folder / "custom.PNG"), folder);
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->content_type, "image/png");
  EXPECT_EQ(file->bytes, "\x89PNG\r\n\x1A\nbackground");
  // The page percent-encodes the full path; "/" as %2F decodes the same.
  auto encoded =
      std::string(kUserBackgroundRoute) + "%2F" + folder.relative_path().string() + "%2Fcustom.PNG";
  EXPECT_TRUE(serve_user_background(encoded, folder).has_value());
}

TEST_F(UserBackgroundTest, RefusesEverythingOutsideOrNotARegularFile) {
  // By name the link lies inside the folder, so the check has to look at the resolved target.
  std::filesystem::create_symlink(dir.path() / "secret.png", folder / "link.png");
  std::filesystem::create_directories(folder / "sub");
  // Opening a FIFO for reading normally blocks until a writer appears, so a server that opened it
  // without a check could hang here instead of refusing.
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
    // The message is evaluated only when the expectation fails, which is when the result holds a
    // file, so reading its path is valid.
    EXPECT_FALSE(file.has_value()) << "served " << file->path;
  }
}

TEST_F(UserBackgroundTest, APictureOverTheBoundIsNotServed) {
  const auto huge = folder / "custom.jpg";
  write(huge, "\xFF\xD8\xFF");
  // Growing the file by resizing avoids writing 50 MiB by hand. The bound is inclusive: one byte
  // more is refused, and the exact size below is served in full.
  std::filesystem::resize_file(huge, kMaxBackgroundPictureBytes + 1);
  EXPECT_EQ(serve_user_background(request(huge), folder).error(),
            "the background picture is larger than 50 MiB");
  std::filesystem::resize_file(huge, kMaxBackgroundPictureBytes);
  EXPECT_EQ(serve_user_background(request(huge), folder)->bytes.size(), kMaxBackgroundPictureBytes);
}

TEST_F(UserBackgroundTest, AFileThatIsNotAPictureIsServedAsOpaqueBytes) {
  write(folder / "page.svg", "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>");
  auto file = serve_user_background(request(folder / "page.svg"), folder);
  ASSERT_TRUE(file.has_value()) << file.error();
  // The file is delivered, but not under an SVG type, with which a browser could run the script if
  // the file were opened as a document.
  EXPECT_EQ(file->content_type, "application/octet-stream");
}

TEST_F(UserBackgroundTest, AMissingFolderServesNothing) {
  EXPECT_FALSE(
      serve_user_background(request(dir.path() / "none" / "custom.png"), dir.path() / "none").has_value());
  // Only the route at the start of the path decides here; the file named after it need not exist.
  EXPECT_TRUE(is_user_background_request("/__user-background/x"));
  EXPECT_FALSE(is_user_background_request("/backgrounds/forest.jpg"));
}

}  // namespace
}  // namespace halcyra
