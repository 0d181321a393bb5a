#include "sarnet/state/strict_json.h"

#include <charconv>
#include <limits>
#include <utility>
#include <vector>

namespace sarnet {
namespace {

using json = nlohmann::json;

// Builds the value from the reader's events, refusing a repeated key as soon as it is seen.
class Builder {
 public:
  explicit Builder(std::string& error) : error_(error) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(json::number_integer_t v) { return put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return put(v); }
  bool number_float(json::number_float_t, const json::string_t& text) {
    float f = 0.0f;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, f);
    const bool exact = r.ec == std::errc() && r.ptr == end;
    return put(exact ? static_cast<double>(f) : std::numeric_limits<double>::quiet_NaN());
  }
  bool string(json::string_t& v) { return put(std::move(v)); }
  bool binary(json::binary_t&) { return false; }  // text JSON has no binary values
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& k) {
    json& object = *open_.back();
    if (object.contains(k)) {
      error_ = "duplicate field " + k;
      return false;
    }
    member_ = &object[k];
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const json::exception&) {
    error_ = "invalid JSON at byte " + std::to_string(position);
    return false;
  }

  json& root() { return root_; }

 private:
  // Stores a finished value where the reader is: the root, the end of the open array, or
  // the member whose key came last. Pointers into the tree stay valid because a container
  // only grows while it is the innermost open one.
  json* place(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *member_ = std::move(v);
    return member_;
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }
  bool open(json container) {
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::string& error_;
  json root_;
  std::vector<json*> open_;
  json* member_ = nullptr;
};

}  // namespace

std::optional<json> parse_strict_json(std::string_view text, std::string& error) {
  error.clear();
  // The library's reader takes a zero byte for the end of the input, which would let anything
  // after one pass unseen. JSON text has no place for a raw zero byte.
  if (const size_t zero = text.find('\0'); zero != std::string_view::npos) {
    error = "invalid JSON at byte " + std::to_string(zero + 1);
    return std::nullopt;
  }
  Builder builder(error);
  const bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                  /*strict=*/true);
  if (!ok) {
    if (error.empty()) error = "invalid JSON";
    return std::nullopt;
  }
  return std::move(builder.root());
}

}  // namespace sarnet
