// How long the window shell spends finding and unpacking an embedded asset per request.

#include <benchmark/benchmark.h>

#include "context/asset_request.h"
#include "context/embedded_data.h"

namespace {

using halcyra::context::AssetTable;
using halcyra::context::embedded_asset_table_data;

// Looks up only paths the table itself lists, so the cost of a miss is not part of the figure.
void FindEveryPath(benchmark::State& state) {
  const AssetTable table(embedded_asset_table_data());
  for (auto _ : state) {
    for (const auto& entry : table.entries()) {
      benchmark::DoNotOptimize(table.find(entry.path));
    }
  }
  // One iteration is a whole pass over the table, so 1000 iterations over 40 entries count as
  // 40000 items and the rate is per lookup.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.entries().size()));
}
BENCHMARK(FindEveryPath);

void ResolveSettingsRoute(benchmark::State& state) {
  // Built before the loop, so its construction stays out of the timing.
  const AssetTable table(embedded_asset_table_data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(halcyra::context::resolve_asset_request(table, "halcyra://localhost/settings"));
  }
}
BENCHMARK(ResolveSettingsRoute);

void UnpackLargestBackground(benchmark::State& state) {
  const AssetTable table(embedded_asset_table_data());
  for (auto _ : state) {
    // The result is not checked, so this path must keep matching an embedded asset for the time to
    // mean unpacking.
    benchmark::DoNotOptimize(table.get("/backgrounds/clock-out.jpg"));
  }
}
BENCHMARK(UnpackLargestBackground);

}  // namespace
