#pragma once

// What the statistics commands reach in the managed state: the store. The application state is built
// from views like this one, one per module, so that a module's commands see its own services and
// nothing of the modules above it.

#include <memory>

namespace halcyra {

class StatisticsManager;

struct StatisticsState {
  // The owner of statistics.json.
  std::shared_ptr<StatisticsManager> statistics;
};

}  // namespace halcyra
