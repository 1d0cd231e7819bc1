#include "core/log.h"

int main() {
  halcyra::log::info("halcyra", "Halcyra starting");
  return 0;
}
