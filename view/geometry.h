#pragma once
// Arithmetic shared by the viewport and the paint steps.
//
// A double becomes a 32-bit integer by truncation toward zero; a NaN, an
// infinity or a value whose truncation lies outside -2147483648..2147483647
// becomes -2147483648. Integer additions, subtractions and negations wrap
// in 32 bits (done on unsigned values, so there is no undefined behaviour).
// This file is compiled without FMA contraction: every double operation is
// rounded on its own.

#include <cstdint>
#include <limits>

namespace geometry {

inline constexpr int kIntMin = std::numeric_limits<int>::min();

// True when q truncates to a value inside -2147483648..2147483647 (never
// for a NaN or an infinity).
constexpr bool FitsInt32(double q) { return q > -2147483649.0 && q < 2147483648.0; }

constexpr int ToInt32(double q) {
  if (!FitsInt32(q)) return kIntMin;
  return static_cast<int>(q);
}

constexpr int WrapAdd(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr int WrapSub(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr int WrapNeg(int a) { return static_cast<int>(0u - static_cast<std::uint32_t>(a)); }

}  // namespace geometry
