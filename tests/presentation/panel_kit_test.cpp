/*
 * Hover looks and Inter font handling are checked here against a fake toolkit and a fake handle.
 * The hover tests take the look for a tag first as plain data, then through a window's view tree.
 * In the font tests the fixture's temporary folder becomes the handle's font folder, which must be
 * set before register_fonts runs. Results are read from the toolkit's record of added fonts and
 * from the captured log, since a single bad file is not returned as an error.
 */
#include "presentation/panel_kit.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/log.h"
#include "support/panel_fakes.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using platform::rgb;
using platform::Rgba;
using testing::FakePanelHandle;
using testing::FakePanelToolkit;

TEST(HoverLookTest, ColoursByTagOnEnterAndExit) {
  using Background = HoverLook::Background;
  struct Case {
    int tag;
    bool entered;
    Background background;
    // Compared only in the Set rows; in Keep and Clear rows the empty value is a filler.
    Rgba colour;
    std::optional<Rgba> border;
    std::optional<Rgba> tint;
  };
  // Keep leaves an existing background alone, while Clear removes it. Tags 0 and 7 expect the same
  // plain look: a grey background on entry, none on exit, and no border or tint.
  const Case cases[] = {
      {1, true, Background::Set, rgb(223, 93, 7), {}, {}},
      {1, false, Background::Set, rgb(238, 119, 17), {}, {}},
      {2, true, Background::Set, rgb(249, 250, 251), rgb(156, 163, 175), {}},
      {2, false, Background::Set, rgb(255, 255, 255), rgb(209, 213, 219), {}},
      {3, true, Background::Keep, {}, {}, rgb(55, 65, 81)},
      {3, false, Background::Clear, {}, {}, rgb(107, 114, 128)},
      {4, true, Background::Set, rgb(243, 244, 246), {}, rgb(55, 65, 81)},
      {4, false, Background::Clear, {}, {}, rgb(107, 114, 128)},
      {0, true, Background::Set, rgb(245, 245, 244), {}, {}},
      {0, false, Background::Clear, {}, {}, {}},
      {7, true, Background::Set, rgb(245, 245, 244), {}, {}},
      {7, false, Background::Clear, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tag " << c.tag << (c.entered ? " enter" : " exit"));
    const HoverLook look = hover_look(c.tag, c.entered);
    EXPECT_EQ(look.background, c.background);
    if (c.background == Background::Set) {
      EXPECT_EQ(look.background_colour, c.colour);
    }
    EXPECT_EQ(look.border, c.border);
    EXPECT_EQ(look.tint, c.tint);
  }
}

TEST(HoverLookTest, AppliedToAButtonAndIgnoredWhileDisabled) {
  FakePanelToolkit toolkit;
  auto window = toolkit.create_window({"test", {0, 0, 100, 100}, true});
  // Tag 3 is the one tag in the table above with Keep on entry and Clear on exit, so a single
  // button shows both.
  platform::View button = make_button({}, 3);
  button.background = rgb(1, 2, 3);
  button.border = rgb(9, 9, 9);
  const platform::ViewId id = window->views().add(platform::kRootView, button);
  auto* fake = testing::fake(window.get());

  apply_hover(*window, id, true);
  EXPECT_EQ(fake->cursor_depth, 1);
  EXPECT_EQ(window->views()[id].text_color, rgb(55, 65, 81));
  EXPECT_EQ(window->views()[id].background, rgb(1, 2, 3)) << "entering a tag-3 button changes only its tint";
  apply_hover(*window, id, false);
  EXPECT_EQ(fake->cursor_depth, 0);
  // Exit removes even the background set by hand above, while the border stays because the tag-3
  // look carries none.
  EXPECT_FALSE(window->views()[id].background.has_value());
  EXPECT_EQ(window->views()[id].border, rgb(9, 9, 9));

  window->views()[id].enabled = false;
  // A colour that no look uses, so a tint applied to the disabled button would show.
  window->views()[id].text_color = rgb(1, 1, 1);
  apply_hover(*window, id, true);
  EXPECT_EQ(fake->cursor_depth, 0);
  EXPECT_EQ(window->views()[id].text_color, rgb(1, 1, 1));
}

class InterFontsTest : public ::testing::Test {
 protected:
  void write_font(std::string_view name) { std::ofstream(m_dir.path() / name) << "font"; }

  TempDir m_dir;
  FakePanelToolkit toolkit;
  FakePanelHandle handle;
  // Takes the toolkit in its initializer, so it has to stay declared after it: members are built
  // in declaration order.
  InterFonts fonts{toolkit};
  log::Capture logs;
};

TEST_F(InterFontsTest, AMissingFileIsLoggedAndTheOthersAreRegisteredOnce) {
  write_font("Inter-Regular.otf");
  write_font("Inter-SemiBold.otf");
  write_font("Inter-Bold.otf");
  handle.fonts = m_dir.path();
  ASSERT_TRUE(fonts.register_fonts(handle).has_value());
  EXPECT_EQ(toolkit.added_fonts, (std::vector<std::filesystem::path>{m_dir.path() / "Inter-Regular.otf",
                                                                     m_dir.path() / "Inter-SemiBold.otf",
                                                                     m_dir.path() / "Inter-Bold.otf"}));
  const auto missing = logs.find("Inter font file not found");
  ASSERT_EQ(missing.size(), 1U);
  EXPECT_EQ(missing[0].field("path")->text, (m_dir.path() / "Inter-Medium.otf").string());

  ASSERT_TRUE(fonts.register_fonts(handle).has_value());
  EXPECT_EQ(toolkit.added_fonts.size(), 3U) << "a second call does nothing";
}

TEST_F(InterFontsTest, ARefusedFileIsLoggedWithItsError) {
  for (auto name : kInterFontFiles) {
    write_font(name);
  }
  handle.fonts = m_dir.path();
  toolkit.refused_fonts[m_dir.path() / "Inter-Bold.otf"] = "not a font";
  ASSERT_TRUE(fonts.register_fonts(handle).has_value());
  // Four files minus the refused one: the failure neither stops the others nor keeps the set from
  // counting as registered.
  EXPECT_EQ(toolkit.added_fonts.size(), 3U);
  const auto refused = logs.find("Failed to register Inter font");
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_EQ(refused[0].field("error")->text, "not a font");
  EXPECT_TRUE(fonts.registered());
}

TEST_F(InterFontsTest, AnUnknownFolderIsAnErrorAndTheNextCallTriesAgain) {
  handle.fonts = std::unexpected(std::string("no resource folder"));
  EXPECT_EQ(fonts.register_fonts(handle).error(), "no resource folder");
  EXPECT_FALSE(fonts.registered());
  // With a single file present, the one added font proves that the failed first call did not block
  // the retry.
  write_font("Inter-Medium.otf");
  handle.fonts = m_dir.path();
  ASSERT_TRUE(fonts.register_fonts(handle).has_value());
  EXPECT_EQ(toolkit.added_fonts, (std::vector<std::filesystem::path>{m_dir.path() / "Inter-Medium.otf"}));
}

TEST_F(InterFontsTest, AMissingFaceFallsBackToTheSystemFontWithItsWeight) {
  // A face that exists carries its weight in its name, so the number stays 400 even for Bold. The
  // system font needs the weight spelled out: Bold gives 700, SemiBold 500 and Medium 400.
  EXPECT_EQ(fonts.face("Inter-Bold", 30), (platform::PanelFont{"Inter-Bold", 30, 400}));
  toolkit.faces.clear();
  EXPECT_EQ(fonts.face("Inter-Bold", 30), (platform::PanelFont{"system", 30, 700}));
  EXPECT_EQ(fonts.face("Inter-SemiBold", 18), (platform::PanelFont{"system", 18, 500}));
  EXPECT_EQ(fonts.face("Inter-Medium", 13), (platform::PanelFont{"system", 13, 400}));
}

}  // namespace
}  // namespace halcyra
