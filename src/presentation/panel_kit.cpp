/*
 * Supplies panels with fonts, plain button and label views, and hover behaviour. Registration
 * comes before the font lookups, because face asks the toolkit what is available at that moment
 * and otherwise settles for the system font. The tag given to make_button is what apply_hover
 * later passes to hover_look, so a button's colours are chosen when it is built.
 */
#include "presentation/panel_kit.h"

#include <system_error>

#include "core/log.h"

namespace halcyra {

std::expected<void, std::string> InterFonts::register_fonts(PanelAppHandle& handle) {
  if (m_registered.load()) {
    return {};
  }
  auto folder = handle.font_directory();
  if (!folder) {
    return std::unexpected(folder.error());
  }
  // One bad file does not stop the others. The flag below is set even after skips, so later calls
  // on this object return at once and do not look for a skipped file again.
  for (std::string_view name : kInterFontFiles) {
    const std::filesystem::path path = *folder / name;
    std::error_code error;
    // The error_code overload reports a failed look through error instead of throwing, and exists
    // then tests the status already fetched without going back to the disk.
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
      log::warn(log::kLibTarget, "Inter font file not found", {{"path", path.string()}});
      continue;
    }
    if (auto added = m_toolkit.add_font_file(path); !added) {
      log::warn(log::kLibTarget, "Failed to register Inter font",
                {{"path", path.string()}, {"error", added.error()}});
    }
  }
  m_registered.store(true);
  return {};
}

// Compares whole face names, so a file name such as "Inter-Bold.otf" would get 400, not 700.
int fallback_weight(std::string_view face) {
  if (face == "Inter-SemiBold") {
    return 500;
  }
  if (face == "Inter-Bold") {
    return 700;
  }
  return 400;
}

platform::PanelFont InterFonts::face(std::string_view face, double size) {
  // Asks the toolkit rather than m_registered, because registration can succeed with some files
  // skipped.
  if (m_toolkit.has_font_face(face)) {
    return platform::PanelFont{std::string(face), size, 400};
  }
  return platform::PanelFont{"system", size, fallback_weight(face)};
}

// Starts from a look that changes nothing, and each tag fills in what it needs. Colours set on
// entering need a counterpart on leaving, or the button would keep its hover look.
HoverLook hover_look(int tag, bool entered) {
  using platform::rgb;
  HoverLook look;
  auto set_background = [&](platform::Rgba colour) {
    look.background = HoverLook::Background::Set;
    look.background_colour = colour;
  };
  switch (tag) {
    case 1:
      set_background(entered ? rgb(223, 93, 7) : rgb(238, 119, 17));
      break;
    case 2:
      set_background(entered ? rgb(249, 250, 251) : rgb(255, 255, 255));
      look.border = entered ? rgb(156, 163, 175) : rgb(209, 213, 219);
      break;
    case 3:
      // Entering leaves the background at Keep, so for this tag only the tint marks the hover.
      if (!entered) {
        look.background = HoverLook::Background::Clear;
      }
      look.tint = entered ? rgb(55, 65, 81) : rgb(107, 114, 128);
      break;
    case 4:
      if (entered) {
        set_background(rgb(243, 244, 246));
      } else {
        look.background = HoverLook::Background::Clear;
      }
      look.tint = entered ? rgb(55, 65, 81) : rgb(107, 114, 128);
      break;
    default:
      if (entered) {
        set_background(rgb(245, 245, 244));
      } else {
        look.background = HoverLook::Background::Clear;
      }
      break;
  }
  return look;
}

void apply_hover(platform::PanelWindow& window, platform::ViewId button, bool entered) {
  platform::View& view = window.views()[button];
  if (!view.enabled) {
    return;
  }
  if (entered) {
    window.push_hand_cursor();
  } else {
    window.pop_cursor();
  }
  const HoverLook look = hover_look(view.tag, entered);
  // Keep matches neither branch. It is separate from Clear because resetting the background would
  // remove a colour the button has at rest.
  if (look.background == HoverLook::Background::Set) {
    view.background = look.background_colour;
  } else if (look.background == HoverLook::Background::Clear) {
    view.background.reset();
  }
  if (look.border) {
    view.border = look.border;
  }
  if (look.tint) {
    view.text_color = *look.tint;
  }
  window.refresh();
}

platform::View make_button(platform::PanelFont font, int tag) {
  platform::View view;
  view.kind = platform::ViewKind::Button;
  view.font = std::move(font);
  view.tag = tag;
  view.align = platform::TextAlign::Center;
  return view;
}

platform::View make_label(platform::PanelFont font, platform::Rgba colour, platform::TextAlign align) {
  platform::View view;
  view.kind = platform::ViewKind::Label;
  view.font = std::move(font);
  view.text_color = colour;
  view.align = align;
  return view;
}

}  // namespace halcyra
