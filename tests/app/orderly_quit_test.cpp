#include "app/orderly_quit.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/json/json.h"
#include "core/log.h"
#include "statistics/statistics_manager.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

// One journal for every step, so that the test sees their order.
struct Journal {
  void note(std::string entry) {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(entry));
  }
  std::mutex mutex;
  std::vector<std::string> entries;
};

class JournalEvents final : public UsageEvents {
 public:
  explicit JournalEvents(Journal& journal) : m_journal(journal) {}
  void track_event(std::string_view name, nlohmann::json properties) override {
    m_journal.note(std::string(name) + " " + properties.dump());
  }

 private:
  Journal& m_journal;
};

// A log sink that notes when it is flushed (the log file's writer will be one that must be).
class FlushNotingSink final : public log::Sink {
 public:
  explicit FlushNotingSink(Journal& journal) : m_journal(journal) {}
  bool enabled(log::Level, std::string_view) const override { return false; }
  void write(const log::Record&) override {}
  void flush() override { m_journal.note("flush logs"); }

 private:
  Journal& m_journal;
};

TEST(OrderlyQuitTest, ReportsSavesFlushesAndThenEndsTheLoopWithStatus0) {
  struct Case {
    ExitSource source;
    const char* event;
  };
  const Case cases[] = {
      {ExitSource::TrayQuit, R"(app_session_ended {"exit_source":"tray_quit"})"},
      {ExitSource::Signal, R"(app_session_ended {"exit_source":"signal"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    TempDir dir;
    FakeClock clock;
    auto statistics = StatisticsManager::create(dir.path(), clock).value();
    statistics->start_work_session();
    // Seconds short of a full minute are held in memory only.
    statistics->increment_active_session(30);
    ASSERT_EQ(json::from_text<UserStatistics>(read_file(statistics->path()).value())
                  ->active_session->duration_seconds,
              0u);

    Journal journal;
    JournalEvents events(journal);
    log::SinkHandle sink = log::add_sink(std::make_shared<FlushNotingSink>(journal));
    quit_in_order(QuitTargets{events, statistics, [&] { journal.note("save window state"); },
                              [&](int code) { journal.note("end loop " + std::to_string(code)); }},
                  c.source);

    EXPECT_EQ(journal.entries,
              (std::vector<std::string>{c.event, "save window state", "flush logs", "end loop 0"}));
    auto saved = json::from_text<UserStatistics>(read_file(statistics->path()).value());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->active_session->duration_seconds, 30u);
  }
}

// Quitting before the set-up steps made the statistics, or without saved window state, still ends.
TEST(OrderlyQuitTest, QuitsWithWhatExists) {
  Journal journal;
  JournalEvents events(journal);
  quit_in_order(
      QuitTargets{events, nullptr, {}, [&](int code) { journal.note("end loop " + std::to_string(code)); }},
      ExitSource::Signal);
  EXPECT_EQ(journal.entries,
            (std::vector<std::string>{R"(app_session_ended {"exit_source":"signal"})", "end loop 0"}));
}

}  // namespace
}  // namespace halcyra
