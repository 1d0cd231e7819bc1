#pragma once

// The pages' access to the statistics store: "get_statistics", "get_work_history", "get_recent_breaks",
// "get_today_work_summary" and "reset_statistics". Each runs on the main thread, calls one store
// operation on the managed application state's store and answers its result as compact JSON.

#include "core/command_types.h"

namespace halcyra {

void register_statistics_commands(CommandRegistry& registry);

}  // namespace halcyra
