#pragma once

// The daily log file: JSON lines appended to one file per UTC day, written by one background thread
// behind a bounded queue, so that issuing a record never waits for the disk.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/log.h"

namespace halcyra::log {

// "<prefix>.<YYYY-MM-DD>" files in one folder, opened for appending and created (mode 0600) when missing.
class DailyFile {
 public:
  DailyFile(std::filesystem::path folder, std::string prefix);
  ~DailyFile();
  DailyFile(const DailyFile&) = delete;
  DailyFile& operator=(const DailyFile&) = delete;

  // Appends the line to the file of the UTC date of `time`, switching files when that date changes. A
  // file that cannot be opened or written costs its lines; that is reported once per file on stderr.
  void append(UtcTime time, std::string_view line);

  std::filesystem::path path_for(UtcTime time) const;

 private:
  std::filesystem::path m_folder;
  std::string m_prefix;
  std::string m_date;  // of the open file
  int m_fd = -1;
  bool m_reported = false;
};

// The file name prefix for an application identifier: "/" and "\" become ".", then every "." becomes
// "_", then ".log" follows ("org.halcyra.Halcyra" -> "org_halcyra_Halcyra.log").
std::string log_file_prefix(std::string_view app_identifier);

// One thread that takes queued lines and appends them to a DailyFile in queue order. It sleeps while the
// queue is empty.
class BackgroundLineWriter {
 public:
  static constexpr std::size_t kDefaultCapacity = 128'000;

  enum class Start : std::uint8_t { Now, Later };
  explicit BackgroundLineWriter(std::unique_ptr<DailyFile> file, std::size_t capacity = kDefaultCapacity,
                                Start start = Start::Now);
  ~BackgroundLineWriter();  // writes what is queued, then ends the thread
  BackgroundLineWriter(const BackgroundLineWriter&) = delete;
  BackgroundLineWriter& operator=(const BackgroundLineWriter&) = delete;

  // Queues a line without waiting; false (and the line dropped) when `capacity` lines wait already or the
  // writer has stopped.
  bool push(UtcTime time, std::string line);
  // Starts the thread of a writer made with Start::Later (tests fill the queue first).
  void start();
  // Returns once every line queued before the call has been written (at once when not started).
  void flush();
  // Writes what is queued and ends the thread; later lines are dropped.
  void stop();

  std::size_t dropped() const;

 private:
  void run(std::stop_token stop);

  std::unique_ptr<DailyFile> m_file;
  const std::size_t m_capacity;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;     // lines queued, or stop
  std::condition_variable m_written;  // the writer caught up
  std::deque<std::pair<UtcTime, std::string>> m_queue;
  std::uint64_t m_queued_total = 0;
  std::uint64_t m_written_total = 0;
  std::size_t m_dropped = 0;
  bool m_stopping = false;
  bool m_stopped = false;
  std::jthread m_thread;
};

// The log pipeline's file output: records that pass the filter become JSON lines on the writer's queue.
class FileSink final : public Sink {
 public:
  FileSink(Filter filter, std::shared_ptr<BackgroundLineWriter> writer)
      : m_filter(std::move(filter)), m_writer(std::move(writer)) {}

  bool enabled(Level level, std::string_view target) const override { return m_filter.allows(level, target); }
  void write(const Record& record) override { m_writer->push(record.time, format_json_line(record)); }
  void flush() override { m_writer->flush(); }

 private:
  Filter m_filter;
  std::shared_ptr<BackgroundLineWriter> m_writer;
};

}  // namespace halcyra::log
