/*
 * Runs the text reader for generic values, so trailing non-space text fails.
 */
#include "core/json/json.h"

namespace halcyra::json {

Result<nlohmann::json> parse(std::string_view text) {
  return from_text<nlohmann::json>(text);
}

}  // namespace halcyra::json
