// Typed reads of libmpv's nodes and properties.
#include "platform/media/mpv_node.h"

namespace kv {

std::optional<std::int64_t> Int64Of(const mpv_node& value) {
  if (value.format != MPV_FORMAT_INT64) return std::nullopt;
  return value.u.int64;
}

std::optional<std::string_view> StringOf(const mpv_node& value) {
  if (value.format != MPV_FORMAT_STRING) return std::nullopt;
  // The view points into the node's own string, so it is valid only until the node is freed; copy
  // it to keep it longer.
  return std::string_view(value.u.string);
}

std::optional<bool> FlagOf(const mpv_node& value) {
  if (value.format != MPV_FORMAT_FLAG) return std::nullopt;
  return value.u.flag != 0;
}

std::string StringProperty(mpv_handle* mpv, const char* name) {
  char* s = mpv_get_property_string(mpv, name);
  if (s == nullptr) return {};
  std::string result(s);
  // The string is libmpv's allocation, so mpv_free releases it, after the copy above.
  mpv_free(s);
  return result;
}

}  // namespace kv
