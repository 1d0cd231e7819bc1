#include "shell/extensions/single_instance.h"

#include "core/log.h"
#include "shell/extensions/extension_support.h"

namespace halcyra {

std::filesystem::path single_instance_lock_file(const AppPaths& paths) {
  return paths.runtime_dir / "instance.lock";
}

std::expected<std::shared_ptr<SingleInstance>, std::string> SingleInstance::claim(
    const std::filesystem::path& lock_file) {
  auto lock = platform::InstanceLock::try_acquire(lock_file);
  if (!lock) {
    return std::unexpected(lock.error());
  }
  if (!*lock) {
    log::info(kExtensionLog, "Another instance is running; this launch ends", {{"lock", lock_file.string()}});
    return std::shared_ptr<SingleInstance>();
  }
  return std::make_shared<SingleInstance>(std::move(**lock));
}

bool SingleInstance::held() const {
  std::lock_guard lock(m_mutex);
  return m_lock.held();
}

void SingleInstance::release_for_relaunch() {
  std::lock_guard lock(m_mutex);
  m_lock.release();
}

std::expected<bool, std::string> SingleInstance::take_back() {
  std::lock_guard lock(m_mutex);
  return m_lock.reacquire();
}

void register_single_instance_extension(Shell& shell, std::shared_ptr<SingleInstance> instance) {
  if (instance) {
    shell.state().manage(std::move(instance));
  }
}

}  // namespace halcyra
