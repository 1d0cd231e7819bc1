#pragma once

// Values that come from the build settings (CMake cache variables), so that they can be changed without
// editing the code. They are defined in one generated unit, build_config.cpp (from build_config.cpp.in),
// which the context library carries; a test flavour of the program links a unit of its own with other
// values before that library, and the library's unit is then never taken (tests/CMakeLists.txt).

#include <string_view>

namespace halcyra::context::build_config {

extern const std::string_view kVersion;
extern const std::string_view kUpdateEndpoint;
extern const std::string_view kUpdatePublicKey;
// Test builds: the update settings may come from the environment (src/context/sources.cmake).
extern const bool kUpdateTestOverrides;

}  // namespace halcyra::context::build_config
