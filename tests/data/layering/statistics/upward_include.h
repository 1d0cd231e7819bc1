#pragma once

// A fixture of the layering check: the statistics module may include its own headers and the core's,
// never the engine's, which builds on statistics.

#include <fmt/format.h>

#include "core/clock.h"
#include "engine/engine_state.h"
#include "statistics/statistics_state.h"
