/*
 * Appends log lines to one file per UTC day from a background thread. push only queues a line
 * under the mutex and wakes run, which takes the whole queue at once and writes it through
 * DailyFile with the mutex released. DailyFile has no lock of its own: the writer thread uses it,
 * or stop when no thread was started. flush compares running totals of queued and written lines to
 * know when to return.
 */
#include "core/log_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace halcyra::log {

DailyFile::DailyFile(std::filesystem::path folder, std::string prefix)
    : m_folder(std::move(folder)), m_prefix(std::move(prefix)) {}

DailyFile::~DailyFile() {
  if (m_fd >= 0) {
    ::close(m_fd);
  }
}

std::filesystem::path DailyFile::path_for(UtcTime time) const {
  return m_folder / (m_prefix + "." + date_text(utc_date(time)));
}

void DailyFile::append(UtcTime time, std::string_view line) {
  const std::string date = date_text(utc_date(time));
  // m_date starts empty, so the first line opens a file too. It is set before the open, so a
  // failed open is not retried until the date changes.
  if (date != m_date) {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
    m_date = date;
    m_reported = false;
    m_fd = ::open(path_for(time).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
      // Nothing else can be told: the log file is where it would go.
      std::fprintf(stderr, "[logging] Failed to open log file \"%s\": %s\n", path_for(time).c_str(),
                   std::strerror(errno));
      m_reported = true;
    }
  }
  if (m_fd < 0) {
    return;
  }
  // write may take only part of a line: if 60 of 100 bytes go out, the next pass sends the other
  // 40.
  while (!line.empty()) {
    const ssize_t written = ::write(m_fd, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (!m_reported) {
        std::fprintf(stderr, "[logging] Failed to write log file \"%s\": %s\n", path_for(time).c_str(),
                     std::strerror(errno));
        m_reported = true;
      }
      return;
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string log_file_prefix(std::string_view app_identifier) {
  std::string prefix(app_identifier);
  for (char& c : prefix) {
    if (c == '/' || c == '\\' || c == '.') {
      c = '_';
    }
  }
  return prefix + ".log";
}

BackgroundLineWriter::BackgroundLineWriter(std::unique_ptr<DailyFile> file, std::size_t capacity, Start start)
    : m_file(std::move(file)), m_capacity(capacity) {
  if (start == Start::Now) {
    this->start();
  }
}

BackgroundLineWriter::~BackgroundLineWriter() {
  // Needed although jthread joins by itself: its stop request does not set m_stopping, so an idle
  // run would never wake and the join would never return.
  stop();
}

void BackgroundLineWriter::start() {
  std::lock_guard lock(m_mutex);
  if (m_thread.joinable() || m_stopped) {
    return;
  }
  m_thread = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

bool BackgroundLineWriter::push(UtcTime time, std::string line) {
  {
    std::lock_guard lock(m_mutex);
    // Capacity counts waiting lines only, not the batch that run has already taken out.
    if (m_stopping || m_queue.size() >= m_capacity) {
      ++m_dropped;
      return false;
    }
    m_queue.emplace_back(time, std::move(line));
    ++m_queued_total;
  }
  m_wake.notify_one();
  return true;
}

void BackgroundLineWriter::flush() {
  std::unique_lock lock(m_mutex);
  if (!m_thread.joinable()) {
    return;
  }
  // Fixes the goal at entry, so lines pushed meanwhile cannot prolong the wait. With 10 queued and
  // 7 written in total, it waits for 3 more.
  const std::uint64_t target = m_queued_total;
  m_written.wait(lock, [&] { return m_written_total >= target || m_stopped; });
}

void BackgroundLineWriter::stop() {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
      return;
    }
    m_stopping = true;
  }
  m_wake.notify_one();
  if (m_thread.joinable()) {
    m_thread.join();
  } else {
    // Never started: what was queued is still written, so that stopping always means "on disk".
    std::lock_guard lock(m_mutex);
    for (auto& [time, line] : m_queue) {
      m_file->append(time, line);
    }
    m_queue.clear();
  }
  std::lock_guard lock(m_mutex);
  m_stopped = true;
}

std::size_t BackgroundLineWriter::dropped() const {
  std::lock_guard lock(m_mutex);
  return m_dropped;
}

void BackgroundLineWriter::run(std::stop_token) {
  pthread_setname_np(pthread_self(), "halcyra-logfile");
  std::deque<std::pair<UtcTime, std::string>> batch;
  std::unique_lock lock(m_mutex);
  while (true) {
    // No time-out: an idle program's writer sleeps until a line or the stop arrives.
    m_wake.wait(lock, [&] { return !m_queue.empty() || m_stopping; });
    // A stop with lines still queued writes them first and leaves on a later pass.
    if (m_queue.empty() && m_stopping) {
      break;
    }
    batch.swap(m_queue);
    // Released while writing, so push does not wait for the disk.
    lock.unlock();
    for (auto& [time, line] : batch) {
      m_file->append(time, line);
    }
    const std::size_t count = batch.size();
    batch.clear();
    lock.lock();
    // Raised only after the appends, since flush takes this total to mean that the lines have been
    // handled.
    m_written_total += count;
    m_written.notify_all();
  }
  m_written.notify_all();
}

}  // namespace halcyra::log
