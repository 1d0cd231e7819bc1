/*
 * Checks the English and Spanish catalogues and the functions that turn a locale, a message id and
 * arguments into text. The catalogues are first compared with each other by ids and placeables,
 * then message by message with a table of expected texts. The other tests use a few of these
 * messages to settle locale fallback, unknown ids, inserted values, timer labels, bundles used
 * directly and calls from several threads.
 */
#include "i18n/translate.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "i18n/fluent.h"
#include "i18n/locales.h"
#include "i18n/utf8_lossy.h"

namespace halcyra {
namespace {

// The placeables of each message in catalogue order, e.g. "tray-next-short($mmss)".
std::vector<std::string> outline(std::string_view path) {
  // A missing catalogue fails the check and goes on as empty bytes, so the optional is not read
  // without a value.
  auto bytes = Locales::get(path);
  EXPECT_TRUE(bytes) << path;
  auto resource = fluent::Resource::parse(decode_utf8_lossy(bytes.value_or("")));
  if (!resource) {
    // ADD_FAILURE does not leave the function, so the return is needed before the resource is
    // used.
    ADD_FAILURE() << path << ": " << resource.error();
    return {};
  }
  std::vector<std::string> lines;
  for (const fluent::Message& message : resource->messages()) {
    std::string line = message.id + "(";
    // Text parts are skipped because they differ between languages. A message without placeables
    // becomes "tray-pause()", and several variables would follow each other without a separator,
    // as in "($a$b)".
    for (const auto& element : message.value) {
      if (const auto* variable = std::get_if<fluent::VariableReference>(&element)) {
        line += "$" + variable->name;
      }
    }
    lines.push_back(line + ")");
  }
  return lines;
}

TEST(LocalesTest, HoldsExactlyTheTwoCatalogues) {
  EXPECT_TRUE(Locales::get("en-US/core.ftl"));
  EXPECT_TRUE(Locales::get("es-ES/core.ftl"));
  // A backslash works as a separator. Two missing results would also compare equal, which the two
  // checks above rule out.
  EXPECT_EQ(Locales::get("es-ES\\core.ftl"), Locales::get("es-ES/core.ftl"));
  // Apart from that the path must match exactly: case counts, and a leading slash, a parent step
  // or a bare folder finds nothing.
  for (std::string_view path : {"en-us/core.ftl", "es-MX/core.ftl", "en-US", "/en-US/core.ftl",
                                "en-US/../es-ES/core.ftl", "core.ftl", ""}) {
    EXPECT_FALSE(Locales::get(path)) << path;
  }
}

TEST(CatalogueTest, BothParseWithTheSameIdsInTheSameOrderAndTheSamePlaceables) {
  std::vector<std::string> english = outline("en-US/core.ftl");
  // The fixed count also keeps two empty outlines from passing as equal. A new message has to
  // change this number, both catalogues and the table below.
  EXPECT_EQ(english.size(), 39u);
  EXPECT_EQ(outline("es-ES/core.ftl"), english);
}

// Every text as the native surfaces must show it, with <mmss>, <time> and <version> standing for the
// inserted values.
struct Entry {
  std::string_view id;
  std::string_view english;
  std::string_view spanish;
};

// Messages are looked up by id, so the order here does not matter. Each id must stand here once,
// since the table is compared with the catalogue by size.
constexpr Entry kCatalogue[] = {
    {"tray-pause", "Pause", "Pausar"},
    {"tray-resume", "Resume", "Reanudar"},
    {"tray-settings", "Settings", "Ajustes"},
    {"tray-quit", "Quit", "Salir"},
    {"tray-next-short", "Next short break: <mmss>", "Próximo descanso corto: <mmss>"},
    {"tray-next-long", "Next long break: <mmss>", "Próximo descanso largo: <mmss>"},
    {"posture-reminder", "Posture reminder: <mmss>", "Recordatorio de postura: <mmss>"},
    {"tray-label-short-compact", "Short", "Corto"},
    {"tray-label-long-compact", "Long", "Largo"},
    {"prebreak-toast-short", "Short break in <mmss>", "Descanso corto en <mmss>"},
    {"prebreak-toast-long", "Long break in <mmss>", "Descanso largo en <mmss>"},
    {"prebreak-button-skip", "Skip", "Saltar"},
    {"prebreak-button-postpone1", "Postpone 1 min", "Aplazar 1 min"},
    {"prebreak-button-postpone5", "Postpone 5 min", "Aplazar 5 min"},
    {"notification-break-title", "Time for a break!", "¡Hora de un descanso!"},
    {"notification-break-body-short", "Exit fullscreen to see your short break reminder",
     "Sal de pantalla completa para ver tu recordatorio de descanso corto"},
    {"notification-break-body-long", "Exit fullscreen to see your long break reminder",
     "Sal de pantalla completa para ver tu recordatorio de descanso largo"},
    {"tray-work-today", "Worked today: <time>", "Trabajado hoy: <time>"},
    {"tray-clock-out", "Clock out in: <time>", "Fin de jornada en: <time>"},
    {"tray-meeting-active", "In Meeting - Overlays paused", "En reunión - Overlays pausados"},
    {"tray-meeting-short", "Meeting", "Reunión"},
    {"notification-meeting-entered-title", "Meeting Detected", "Reunión Detectada"},
    {"notification-meeting-entered-body", "Break reminders will be suppressed during your meeting",
     "Los recordatorios de descanso se suprimirán durante tu reunión"},
    {"notification-meeting-exited-title", "Meeting Ended", "Reunión Finalizada"},
    {"notification-meeting-exited-body", "Break reminders are active again",
     "Los recordatorios de descanso están activos de nuevo"},
    {"tray-enable-no-interruptions", "Enable No Interruptions", "Activar Sin Interrupciones"},
    {"tray-disable-no-interruptions", "Disable No Interruptions", "Desactivar Sin Interrupciones"},
    {"tray-no-interruptions-short", "Focus", "Enfoque"},
    {"tray-update-available", "Update Available <version>", "Actualización Disponible <version>"},
    {"overlay-short-break-title", "Take a Short Break", "Toma un descanso corto"},
    {"overlay-long-break-title", "Take a Long Break", "Toma un descanso largo"},
    {"overlay-short-break", "Short break", "Descanso corto"},
    {"overlay-long-break", "Long break", "Descanso largo"},
    {"overlay-break-paused-by-activity", "We detected activity. Break timer is paused until you step away.",
     "Detectamos actividad. El descanso queda en pausa mientras sigas usando el ordenador."},
    {"light-break-take-break", "Take Full Break", "Tomar Descanso Completo"},
    {"light-break-snooze", "Snooze", "Posponer"},
    {"overlay-skip-break", "Skip Break", "Saltar descanso"},
    {"overlay-strict-mode", "Strict Mode", "Modo estricto"},
    {"overlay-close-preview", "Close Preview", "Cerrar vista previa"},
};

// Every message in the table test gets all three values and uses those it names. The names must
// match both the placeables and the markers in the table.
const MessageArgs kArgs = {{"mmss", "07:30"}, {"time", "2h 5m"}, {"version", "1.2.0"}};

// Replaces the first occurrence of each marker, so "Next short break: <mmss>" becomes "Next short
// break: 07:30". A text without markers comes back as it is, and a marker may stand only once in a
// text.
std::string expected_text(std::string_view pattern) {
  std::string text(pattern);
  for (const auto& [name, value] : kArgs) {
    std::string marker = "<" + name + ">";
    if (auto at = text.find(marker); at != std::string::npos) {
      text.replace(at, marker.size(), value);
    }
  }
  return text;
}

TEST(TranslateTest, GivesEveryMessageExactlyInBothLanguages) {
  // Without this a message added to the catalogues but not to the table would go unchecked.
  ASSERT_EQ(std::size(kCatalogue), outline("en-US/core.ftl").size());
  for (const Entry& entry : kCatalogue) {
    SCOPED_TRACE(entry.id);
    EXPECT_EQ(tr_for_locale("en-US", entry.id, kArgs), expected_text(entry.english));
    EXPECT_EQ(tr_for_locale("es-ES", entry.id, kArgs), expected_text(entry.spanish));
  }
}

TEST(TranslateTest, FallsBackToTheLanguagesMainLocaleThenEnglish) {
  struct Case {
    std::string_view locale;
    std::string_view text;
  };
  // Well-formed Spanish tags end at es-ES whatever their region or script, and other languages end
  // at English. The three-letter "spa" is not taken for "es". Texts that do not parse as
  // identifiers go straight to English, even when they contain es-ES, as with the leading space or
  // the extension.
  const Case cases[] = {
      {"es-ES", "Pausar"},      {"es-MX", "Pausar"},
      {"es", "Pausar"},         {"es_AR", "Pausar"},
      {"ES-es", "Pausar"},      {"es-419", "Pausar"},
      {"es-Latn-ES", "Pausar"}, {"en-US", "Pause"},
      {"en-GB", "Pause"},       {"en", "Pause"},
      {"fr-FR", "Pause"},       {"fr", "Pause"},
      {"de", "Pause"},          {"spa", "Pause"},
      {"!!", "Pause"},          {"", "Pause"},
      {" es-ES", "Pause"},      {"es-ES-u-ca-gregory", "Pause"},
      {"../es-ES", "Pause"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tr_for_locale(c.locale, "tray-pause"), c.text) << '"' << c.locale << '"';
  }
}

TEST(TranslateTest, UnknownIdComesBackUnchanged) {
  for (std::string_view locale : {"en-US", "es-ES", "es-MX", "fr", "!!"}) {
    EXPECT_EQ(tr_for_locale(locale, "no-such-message", kArgs), "no-such-message") << locale;
  }
  // Ids are case-sensitive, so this one counts as unknown although the catalogue has "tray-pause".
  // An empty id gives an empty text.
  EXPECT_EQ(tr_for_locale("es", "Tray-Pause"), "Tray-Pause");
  EXPECT_EQ(tr_for_locale("es", ""), "");
}

TEST(TranslateTest, InsertsArgumentsWithoutIsolationMarks) {
  EXPECT_EQ(tr_for_locale("en-US", "tray-next-short", {{"mmss", "05:00"}}), "Next short break: 05:00");
  EXPECT_EQ(tr_for_locale("es-MX", "tray-clock-out", {{"time", "0h 0m"}}), "Fin de jornada en: 0h 0m");
  // Marks the caller passed inside a value go as well.
  EXPECT_EQ(tr_for_locale("en-US", "tray-update-available", {{"version", "\u20681.2.0\u2069"}}),
            "Update Available 1.2.0");
  // Values are text: nothing in them is read as a placeable or formatted as a number.
  EXPECT_EQ(tr_for_locale("en-US", "tray-work-today", {{"time", "{ $time } 1000000"}}),
            "Worked today: { $time } 1000000");
}

TEST(TranslateTest, MissingArgumentStillGivesTheMessage) {
  // Only the start is checked; what is written in place of the missing value is left open, except
  // that it carries no opening isolation mark.
  std::string text = tr_for_locale("en-US", "prebreak-toast-short");
  EXPECT_TRUE(text.starts_with("Short break in ")) << text;
  EXPECT_EQ(text.find("\u2068"), std::string::npos);
}

TEST(TranslateTest, TimerLabelIsZeroPaddedMinutesAndSeconds) {
  struct Case {
    std::optional<std::uint32_t> seconds;
    std::string_view label;
  };
  // Minutes are padded to two digits but never carried into hours, so 3600 gives 60:00 and 6000
  // gives 100:00. The largest value shows that nothing overflows: 71582788 * 60 + 15 = 4294967295.
  // No value gives dashes, which keeps it apart from a timer at 0.
  const Case cases[] = {
      {0, "00:00"},
      {59, "00:59"},
      {60, "01:00"},
      {61, "01:01"},
      {599, "09:59"},
      {3600, "60:00"},
      {6000, "100:00"},
      {4294967295u, "71582788:15"},
      {std::nullopt, "--:--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(localized_timer_label_for_locale("en-US", "tray-next-short", c.seconds),
              fmt::format("Next short break: {}", c.label));
    // The label goes in as the mmss argument, and the locale falls back as for any other message.
    EXPECT_EQ(localized_timer_label_for_locale("es-MX", "prebreak-toast-long", c.seconds),
              fmt::format("Descanso largo en {}", c.label));
  }
  // A message without a placeable ignores the timer, and an unknown id comes back unchanged here
  // too.
  EXPECT_EQ(localized_timer_label_for_locale("fr", "tray-pause", 5), "Pause");
  EXPECT_EQ(localized_timer_label_for_locale("es", "no-such-message", 5), "no-such-message");
}

TEST(TranslateTest, BuildBundleHoldsTheCatalogueOnlyWhereThereIsOne) {
  auto spanish = build_bundle(*LanguageIdentifier::parse("es-ES"));
  EXPECT_EQ(spanish.locales(), std::vector{*LanguageIdentifier::parse("es-ES")});
  // The isolation marks are still present at this level, whereas tr_for_locale returns text
  // without them.
  EXPECT_EQ(format_from_bundle(spanish, "tray-next-long", {{"mmss", "01:00"}}),
            "Próximo descanso largo: \u206801:00\u2069");
  // An unknown id gives no value here instead of the id itself, so a caller can tell it apart and
  // try another bundle.
  EXPECT_EQ(format_from_bundle(spanish, "no-such-message", {}), std::nullopt);

  // build_bundle does no fallback: es-MX and es get a bundle without the message, although
  // tr_for_locale finds Spanish text for both.
  for (std::string_view tag : {"es-MX", "es", "en", "fr-FR"}) {
    auto bundle = build_bundle(*LanguageIdentifier::parse(tag));
    EXPECT_EQ(format_from_bundle(bundle, "tray-pause", {}), std::nullopt) << tag;
  }
}

TEST(TranslateTest, SameCallGivesTheSameTextOnEveryThread) {
  // Every text each thread saw; a call that depended on shared state would show up as a second entry.
  std::vector<std::set<std::string>> seen(8);
  {
    // Leaving this block joins the threads, so all writes are finished before the sets are read
    // below.
    std::vector<std::jthread> threads;
    for (std::set<std::string>& texts : seen) {
      // Each thread writes to its own set and needs no lock. The references stay valid because the
      // vector has its full size from the start.
      threads.emplace_back([&texts] {
        for (int i = 0; i < 20; ++i) {
          // 754 seconds are 12 * 60 + 34, shown as 12:34. The locale es-MX makes each call go
          // through the fallback as well.
          texts.insert(localized_timer_label_for_locale("es-MX", "tray-next-short", 754));
        }
      });
    }
  }
  for (const std::set<std::string>& texts : seen) {
    EXPECT_EQ(texts, std::set<std::string>{"Próximo descanso corto: 12:34"});
  }
}

}  // namespace
}  // namespace halcyra
