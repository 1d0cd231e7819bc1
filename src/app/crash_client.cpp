/*
 * Turns errors, breadcrumbs and an optional session into envelopes and posts them from one worker
 * thread. A capture builds the event, applies the personal-data filter, serialises the result and
 * hands the text to enqueue, which drops it when the queue is full or stopping. m_mutex guards
 * tags, breadcrumbs, the error count and the closed flag; the transport has its own mutex, taken
 * second where both are held. close() comes last: it queues the session's end, waits for a bounded
 * time and lets the worker go.
 */
#include "app/crash_client.h"

#include <elf.h>
#include <execinfo.h>
#include <fmt/format.h>
#include <link.h>
#include <sodium.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>

#include "app/usage_events.h"
#include "context/build_config.h"
#include "core/json/json.h"
#include "core/text.h"

namespace halcyra {
namespace {

std::mutex g_bound_mutex;
std::shared_ptr<CrashClient> g_bound;
// Numbers the clients for thread_breadcrumbs. The first one gets 1, which leaves 0 for a thread
// that has not yet used any client.
std::atomic<std::uint64_t> g_generations{0};

constexpr std::string_view kClientName = "halcyra.native/1.0";

std::string executable_path() {
  char buffer[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length. A failure
  // gives an empty path, and collect_image then leaves the main program out.
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

int collect_image(dl_phdr_info* info, size_t, void* data) {
  auto* images = static_cast<std::vector<LoadedImage>*>(data);
  LoadedImage image;
  image.code_file = info->dlpi_name != nullptr ? info->dlpi_name : "";
  // dl_iterate_phdr reports the main program first and usually without a name, so only the first
  // entry takes the executable's path.
  if (image.code_file.empty() && images->empty()) {
    image.code_file = executable_path();
  }
  if (image.code_file.empty()) {
    return 0;  // the vDSO and other nameless mappings
  }
  // The image spans all its PT_LOAD segments: one at 0 of 0x1000 bytes and one at 0x3000 of 0x500
  // bytes give low 0 and high 0x3500. If low is still UINT64_MAX afterwards, there was no such
  // segment and the image is skipped.
  std::uint64_t low = UINT64_MAX;
  std::uint64_t high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD) {
      low = std::min<std::uint64_t>(low, header.p_vaddr);
      high = std::max<std::uint64_t>(high, header.p_vaddr + header.p_memsz);
    } else if (header.p_type == PT_NOTE && image.build_id.empty()) {
      const auto* note = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
      std::size_t offset = 0;
      while (offset + sizeof(ElfW(Nhdr)) <= header.p_memsz) {
        const auto* entry = reinterpret_cast<const ElfW(Nhdr)*>(note + offset);
        // Name and descriptor are each padded to a multiple of 4 in the note. A 5-byte name and a
        // 6-byte descriptor take 8 bytes each, so with the 12-byte header the next note starts 28
        // bytes further on.
        const std::size_t name_size = (entry->n_namesz + 3) & ~std::size_t{3};
        const std::size_t desc_size = (entry->n_descsz + 3) & ~std::size_t{3};
        const unsigned char* name = note + offset + sizeof(ElfW(Nhdr));
        if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
          image.build_id = to_hex({name + name_size, entry->n_descsz});
          break;
        }
        offset += sizeof(ElfW(Nhdr)) + name_size + desc_size;
      }
    }
  }
  if (low == UINT64_MAX) {
    return 0;
  }
  // Segment addresses are relative to dlpi_addr. A program linked at a fixed address has 0 there,
  // and low alone is then its base.
  image.base = info->dlpi_addr + low;
  image.size = high - low;
  images->push_back(std::move(image));
  return 0;
}

nlohmann::json stack_of_this_thread() {
  // A deeper stack is cut at 128 addresses, which loses the outermost callers and keeps the ones
  // nearest to the report.
  void* addresses[128];
  const int count = ::backtrace(addresses, 128);
  nlohmann::json frames = nlohmann::json::array();
  // Outermost first, as the service reads frames; the reporting machinery's own two frames are left out.
  for (int i = count - 1; i >= 2; --i) {
    frames.push_back(
        {{"instruction_addr", fmt::format("{:#x}", reinterpret_cast<std::uintptr_t>(addresses[i]))}});
  }
  return frames;
}

nlohmann::json os_context() {
  utsname names{};
  nlohmann::json os = {{"name", "Linux"}};
  if (::uname(&names) == 0) {
    os["version"] = names.release;
    os["kernel_version"] = names.version;
    return {{"os", os}, {"device", {{"arch", names.machine}}}};
  }
  return {{"os", os}};
}

std::string dump(const nlohmann::json& value) {
  // Indent -1 keeps the JSON on one line, which the envelope's header lines need. Invalid UTF-8 is
  // replaced, because the default handler would throw on it and the report would be lost.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::vector<LoadedImage> loaded_images() {
  std::vector<LoadedImage> images;
  dl_iterate_phdr(collect_image, &images);
  return images;
}

// The first three GUID fields have their bytes reversed and the rest stay in order:
// "0123456789abcdef0123456789abcdef" becomes "67452301-ab89-efcd-0123-456789abcdef". Digits past
// the 32nd are ignored, and a shorter id is filled up with zeros.
std::string debug_id_for_build_id(std::string_view build_id) {
  std::string bytes(build_id.substr(0, 32));
  bytes.resize(32, '0');
  auto swap = [&](std::size_t start, std::size_t count) {
    std::string out;
    for (std::size_t i = count; i > 0; --i) {
      out += bytes.substr(start + (i - 1) * 2, 2);
    }
    return out;
  };
  return fmt::format("{}-{}-{}-{}-{}", swap(0, 4), swap(8, 2), swap(12, 2), bytes.substr(16, 4),
                     bytes.substr(20, 12));
}

nlohmann::json debug_image(const LoadedImage& image) {
  nlohmann::json entry = {{"type", "elf"},
                          {"code_file", image.code_file},
                          {"image_addr", fmt::format("{:#x}", image.base)},
                          {"image_size", image.size}};
  if (!image.build_id.empty()) {
    entry["code_id"] = image.build_id;
    entry["debug_id"] = debug_id_for_build_id(image.build_id);
  }
  return entry;
}

nlohmann::json debug_images(const std::vector<LoadedImage>& images) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& image : images) {
    list.push_back(debug_image(image));
  }
  return list;
}

std::string random_event_id() {
  // A static initialiser runs once even when several threads arrive together, so libsodium is
  // ready before the first bytes are drawn.
  static const int initialised = sodium_init();
  (void)initialised;
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  return to_hex(bytes);
}

std::string make_envelope(const nlohmann::json& header, const std::vector<EnvelopeItem>& items) {
  std::string envelope = dump(header) + "\n";
  for (const auto& item : items) {
    nlohmann::json item_header = item.header;
    // The length counts the payload's bytes without the newline added after it, so a payload may
    // itself contain newlines, as a binary attachment can. It is set on a copy, which leaves the
    // caller's header unchanged.
    item_header["length"] = item.payload.size();
    envelope += dump(item_header) + "\n";
    envelope += item.payload;
    envelope += "\n";
  }
  return envelope;
}

// The worker: one thread that posts queued envelopes in order. It is shared with the thread, so a worker
// still waiting on the network when the client closes can be left to finish on its own.
struct CrashClient::Transport {
  explicit Transport(Dsn dsn_value, HttpClientOptions http)
      : dsn(std::move(dsn_value)), client(std::move(http)) {}

  void run() {
    pthread_setname_np(pthread_self(), "halcyra-crash");
    std::unique_lock lock(mutex);
    while (true) {
      // Stopping ends the loop only when the queue is empty. close() clears the queue as it sets
      // the flag, so at most the request under way is still finished.
      wake.wait(lock, [&] { return !queue.empty() || stopping; });
      if (queue.empty()) {
        break;
      }
      std::string envelope = std::move(queue.front());
      queue.pop_front();
      // Set before the lock is released: the queue may now be empty while this envelope is still
      // being posted, and close() must not take that for idle.
      busy = true;
      lock.unlock();
      // A report that cannot be sent is dropped; nothing is shown to the user.
      (void)client.post(dsn.envelope_url(), envelope,
                        {{"Content-Type", "application/x-sentry-envelope"},
                         {"X-Sentry-Auth", dsn.auth_header(kClientName)}});
      lock.lock();
      busy = false;
      idle.notify_all();
    }
    idle.notify_all();
  }

  // The envelope being posted has already left the queue and does not count. When 100 are waiting,
  // it is the new one that is dropped.
  static constexpr std::size_t kCapacity = 100;

  Dsn dsn;
  HttpClient client;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::string> queue;
  bool busy = false;
  bool stopping = false;
  std::thread thread;
};

// The clock is kept by reference and must outlive the client. m_options is declared before
// m_transport, so its address and HTTP options are ready when the transport copies them.
CrashClient::CrashClient(CrashClientOptions options, const Clock& clock)
    : m_options(std::move(options)),
      m_clock(clock),
      m_transport(std::make_shared<Transport>(m_options.dsn, m_options.http)),
      m_main_thread(std::this_thread::get_id()),
      m_generation(++g_generations) {}

std::shared_ptr<CrashClient> CrashClient::start(CrashClientOptions options, const Clock& clock) {
  std::shared_ptr<CrashClient> client(new CrashClient(std::move(options), clock));
  auto transport = client->m_transport;
  transport->thread = std::thread([transport] { transport->run(); });
  if (client->m_options.session) {
    // The id also marks that there is a session: close() reports an end only when it is not empty.
    // The id and both start times must be set before session_payload reads them.
    client->m_session_id = random_event_id();
    client->m_session_started = clock.utc_now();
    client->m_session_started_mono = clock.now();
    client->enqueue(make_envelope({{"sent_at", log::format_timestamp(clock.utc_now())}},
                                  {{{{"type", "session"}}, dump(client->session_payload(true, "ok"))}}));
  }
  return client;
}

CrashClient::~CrashClient() {
  close();
}

std::shared_ptr<CrashClient> CrashClient::current() {
  std::lock_guard lock(g_bound_mutex);
  return g_bound;
}

void CrashClient::bind(std::shared_ptr<CrashClient> client) {
  std::lock_guard lock(g_bound_mutex);
  g_bound = std::move(client);
}

void CrashClient::set_tag(std::string key, std::string value) {
  std::lock_guard lock(m_mutex);
  m_tags[std::move(key)] = std::move(value);
}

std::deque<nlohmann::json>& CrashClient::thread_breadcrumbs() {
  // Called with m_mutex held. Other threads start from a copy of the process's scope as it is the
  // first time they report anything.
  if (std::this_thread::get_id() == m_main_thread) {
    return m_process_breadcrumbs;
  }
  thread_local std::uint64_t generation = 0;
  thread_local std::deque<nlohmann::json> breadcrumbs;
  // The thread's deque outlives any one client, so the number tells whose breadcrumbs it holds. A
  // thread last used with client 1 has 1 here; under client 2 the numbers differ and it starts
  // again from that client's process breadcrumbs. Later breadcrumbs of the main thread do not
  // reach the copy.
  if (generation != m_generation) {
    generation = m_generation;
    breadcrumbs = m_process_breadcrumbs;
  }
  return breadcrumbs;
}

void CrashClient::add_breadcrumb(nlohmann::json breadcrumb) {
  // A time given by the caller is kept; CrashReportSink passes the record's own, which may be
  // earlier than this call.
  if (!breadcrumb.contains("timestamp")) {
    breadcrumb["timestamp"] = log::format_timestamp(m_clock.utc_now());
  }
  std::lock_guard lock(m_mutex);
  if (m_closed) {
    return;
  }
  auto& breadcrumbs = thread_breadcrumbs();
  breadcrumbs.push_back(std::move(breadcrumb));
  while (breadcrumbs.size() > m_options.max_breadcrumbs) {
    breadcrumbs.pop_front();
  }
}

// Takes m_mutex for the tags, so it must not be called with that mutex held. The images are listed
// anew for each event, which brings in libraries loaded since the last one.
nlohmann::json CrashClient::base_event(std::string_view level) {
  nlohmann::json event = {
      {"event_id", random_event_id()}, {"timestamp", log::format_timestamp(m_clock.utc_now())},
      {"platform", "native"},          {"level", level},
      {"release", m_options.release},  {"environment", m_options.environment},
      {"contexts", os_context()},      {"debug_meta", {{"images", debug_images(loaded_images())}}}};
  std::lock_guard lock(m_mutex);
  event["tags"] = m_tags;
  return event;
}

void CrashClient::capture_event(std::string_view level, std::string_view message, std::string_view logger,
                                nlohmann::json extra) {
  if (is_closed()) {
    return;
  }
  nlohmann::json event = base_event(level);
  event["message"] = {{"formatted", message}};
  if (!logger.empty()) {
    event["logger"] = logger;
  }
  if (!extra.empty()) {
    event["extra"] = std::move(extra);
  }
  event["threads"] = {{"values",
                       {{{"id", ::gettid()},
                         {"current", true},
                         {"crashed", false},
                         {"stacktrace", {{"frames", stack_of_this_thread()}}}}}}};
  {
    // The reference from thread_breadcrumbs is valid only under this lock, so the breadcrumbs are
    // copied into the event here. The same lock covers the error count that the session's end
    // reports; a "warning" leaves it unchanged.
    std::lock_guard lock(m_mutex);
    event["breadcrumbs"] = {{"values", thread_breadcrumbs()}};
    if (level == "error" || level == "fatal") {
      ++m_session_errors;
    }
  }
  // Comes after every part has been added, so that message, extra fields and breadcrumbs all pass
  // through the filter before the event becomes text.
  m_options.personal_data.apply(event);
  const std::string id = event["event_id"];
  enqueue(make_envelope({{"event_id", id}, {"sent_at", log::format_timestamp(m_clock.utc_now())}},
                        {{{{"type", "event"}}, dump(event)}}));
}

void CrashClient::capture_message(std::string_view level, std::string_view text) {
  capture_event(level, text, "");
}

void CrashClient::capture_prepared(nlohmann::json event, std::vector<EnvelopeItem> attachments) {
  if (is_closed()) {
    return;
  }
  nlohmann::json base = base_event(event.value("level", "fatal"));
  base.erase("debug_meta");  // the prepared event names the crashed process's images
  // Values of the prepared event win and the base only fills gaps. An event from crash_event keeps
  // its id, level and platform, and gains timestamp, release, environment, contexts and tags.
  for (auto& [key, value] : base.items()) {
    if (!event.contains(key)) {
      event[key] = value;
    }
  }
  m_options.personal_data.apply(event);
  const std::string id = event["event_id"];
  std::vector<EnvelopeItem> items{{{{"type", "event"}}, dump(event)}};
  for (auto& attachment : attachments) {
    items.push_back(std::move(attachment));
  }
  enqueue(make_envelope({{"event_id", id}, {"sent_at", log::format_timestamp(m_clock.utc_now())}}, items));
}

void CrashClient::send_envelope(std::string envelope) {
  if (!is_closed()) {
    enqueue(std::move(envelope));
  }
}

// Must not take m_mutex, because close() calls it with that mutex held. A dropped envelope is not
// reported to the caller.
void CrashClient::enqueue(std::string envelope) {
  {
    std::lock_guard lock(m_transport->mutex);
    if (m_transport->stopping || m_transport->queue.size() >= Transport::kCapacity) {
      return;
    }
    m_transport->queue.push_back(std::move(envelope));
  }
  m_transport->wake.notify_one();
}

// Reads the error count without locking: close() holds m_mutex, and start() calls it before anyone
// else has the client.
nlohmann::json CrashClient::session_payload(bool init, std::string_view status) {
  nlohmann::json session = {
      {"sid", m_session_id},
      {"init", init},
      {"started", log::format_timestamp(m_session_started)},
      {"timestamp", log::format_timestamp(m_clock.utc_now())},
      {"status", status},
      {"errors", m_session_errors},
      {"attrs", {{"release", m_options.release}, {"environment", m_options.environment}}}};
  if (!init) {
    // Measured between two MonoTime readings, not from the UTC stamps, and given in seconds with
    // fractions: 90500 ms becomes 90.5.
    session["duration"] = std::chrono::duration<double>(m_clock.now() - m_session_started_mono).count();
  }
  return session;
}

void CrashClient::close() {
  {
    std::lock_guard lock(m_mutex);
    // The guard and the destructor both call close(), so a second call returns here and the
    // session ends only once.
    if (m_closed) {
      return;
    }
    if (!m_session_id.empty()) {
      // Queued before the wait below, so the end of the session goes out behind the earlier
      // reports and within the same time-out.
      enqueue(make_envelope({{"sent_at", log::format_timestamp(m_clock.utc_now())}},
                            {{{{"type", "session"}}, dump(session_payload(false, "exited"))}}));
    }
    m_closed = true;
  }
  auto transport = m_transport;
  // m_mutex is free again by now, so other threads can go on calling the client during the wait
  // and find it closed.
  std::unique_lock lock(transport->mutex);
  transport->idle.wait_for(lock, m_options.shutdown_timeout,
                           [&] { return transport->queue.empty() && !transport->busy; });
  // Set under the transport's lock together with the clearing, so no envelope can slip in between.
  // What the time-out left unsent is discarded.
  transport->stopping = true;
  transport->queue.clear();
  lock.unlock();
  transport->wake.notify_one();
  if (transport->thread.joinable()) {
    // A request still under way ends by its own time-out; the worker holds what it uses, so the client
    // need not wait for it.
    transport->thread.detach();
  }
}

bool CrashClient::is_closed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

nlohmann::json record_fields_json(const log::Record& record) {
  nlohmann::json fields = nlohmann::json::object();
  for (const auto& field : record.fields) {
    if (field.value.is_text) {
      fields[field.key] = field.value.text;
    } else {
      // Parsing with exceptions off yields a discarded value for text that is not JSON: "42"
      // becomes the number 42, while "nan" stays a string. If a key occurs twice, the last field
      // wins.
      nlohmann::json parsed = nlohmann::json::parse(field.value.text, nullptr, false);
      fields[field.key] = parsed.is_discarded() ? nlohmann::json(field.value.text) : parsed;
    }
  }
  return fields;
}

bool CrashReportSink::enabled(log::Level level, std::string_view target) const {
  // Levels below Info are refused even when the filter would allow them.
  return level >= log::Level::Info && m_filter.allows(level, target);
}

void CrashReportSink::write(const log::Record& record) {
  // An error is sent at once as an event with the record's target as its logger. Other records
  // wait as breadcrumbs and leave the process only with a later event.
  if (record.level == log::Level::Error) {
    m_client->capture_event("error", record.message, record.target, record_fields_json(record));
    return;
  }
  nlohmann::json breadcrumb = {{"type", "default"},
                               {"timestamp", log::format_timestamp(record.time)},
                               {"category", record.target},
                               {"level", record.level == log::Level::Warn ? "warning" : "info"},
                               {"message", record.message}};
  if (!record.fields.empty()) {
    breadcrumb["data"] = record_fields_json(record);
  }
  m_client->add_breadcrumb(std::move(breadcrumb));
}

CrashClientGuard::~CrashClientGuard() {
  // Another client may have been bound since, and it must stay bound. Unbinding comes before
  // close(), so current() does not hand out this client while it shuts down.
  if (CrashClient::current() == m_client) {
    CrashClient::bind(nullptr);
  }
  m_client->close();
}

const std::string& crash_release_name() {
  static const std::string name = fmt::format("halcyra@{}", context::build_config::kVersion);
  return name;
}

std::shared_ptr<CrashClient> init_crash_client(std::string_view dsn_text, bool session) {
  if (is_blank(dsn_text)) {
    return nullptr;
  }
  auto dsn = parse_dsn(dsn_text);
  // The parser's error text is dropped here: callers see the same nullptr for a malformed DSN as
  // for a blank one.
  if (!dsn) {
    return nullptr;
  }
  CrashClientOptions options;
  options.dsn = std::move(*dsn);
  options.release = crash_release_name();
  options.session = session;
  // The monitor sends a whole minidump after a crash, which takes longer than the end of a normal run.
  if (!session) {
    options.shutdown_timeout = std::chrono::seconds(10);
  }
  auto client = CrashClient::start(std::move(options));
  // Tagged before it is bound, so an event captured through current() already carries the channel.
  client->set_tag("distribution_channel", distribution_channel());
  CrashClient::bind(client);
  return client;
}

}  // namespace halcyra
