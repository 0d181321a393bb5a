#pragma once
// JSON reading for the saved state, stricter than the library's default: one value and
// nothing after it but white space (a leading UTF-8 byte order mark is allowed, as editors
// write one), and no key twice in any object. Numbers written with a
// fraction or exponent are kept as the float32 nearest to their text (rounded once, from the
// decimal digits), widened to double; NaN marks one that no finite float32 holds. Integers
// keep their 64-bit value.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sarnet {

// The value, or nullopt with `error` set ("duplicate field x", "invalid JSON at byte n").
std::optional<nlohmann::json> parse_strict_json(std::string_view text, std::string& error);

}  // namespace sarnet
