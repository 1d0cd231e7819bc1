#pragma once

// The registry of managed values: one shared value per type, placed once (a second value of the same type
// is refused) and looked up by type from commands, tray and shortcut actions and background tasks.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace halcyra {

class ManagedState {
 public:
  // Places `value`; false (and nothing changes) when a value of this type is already placed.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(m_mutex);
    return m_values.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The placed value of this type, or nullptr.
  template <typename T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(m_mutex);
    auto found = m_values.find(std::type_index(typeid(T)));
    if (found == m_values.end()) {
      return nullptr;
    }
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::mutex m_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

}  // namespace halcyra
