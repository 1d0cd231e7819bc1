#pragma once

// Shortest decimal texts for floating-point numbers, the way the program's JSON is written: the fewest
// digits that read back to the same value, always with a decimal point or an exponent so that a float
// never reads back as an integer ("8.0", "7.5", "0.001", "1e-7", "1.5e20").

#include <string>

namespace halcyra {

std::string shortest_float_text(float value);
std::string shortest_double_text(double value);

}  // namespace halcyra
