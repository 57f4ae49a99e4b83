// Reading the data libmpv hands out: its nodes (maps and arrays of typed values) and its
// string properties. Internal to the media layer.
#pragma once

#include <mpv/client.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A node libmpv fills in (a command's answer, a property read as a node), freed with it.
class MpvNode {
 public:
  MpvNode() = default;
  ~MpvNode() { mpv_free_node_contents(&node_); }
  MpvNode(const MpvNode&) = delete;
  MpvNode& operator=(const MpvNode&) = delete;

  // Where libmpv writes the node.
  mpv_node* Out() { return &node_; }
  const mpv_node& Node() const { return node_; }

 private:
  mpv_node node_{};
};

// Calls each(key, value) for every entry of a map node; nothing for a node of another format.
template <class Each>
void ForEachEntry(const mpv_node& map, Each each) {
  if (map.format != MPV_FORMAT_NODE_MAP) return;
  for (int i = 0; i < map.u.list->num; ++i)
    each(std::string_view(map.u.list->keys[i]), map.u.list->values[i]);
}

// Calls each(value) for every element of an array node; nothing for a node of another format.
template <class Each>
void ForEachElement(const mpv_node& array, Each each) {
  if (array.format != MPV_FORMAT_NODE_ARRAY) return;
  for (int i = 0; i < array.u.list->num; ++i) each(array.u.list->values[i]);
}

// A value of one type; none when the node holds another.
std::optional<std::int64_t> Int64Of(const mpv_node& value);
std::optional<std::string_view> StringOf(const mpv_node& value);
std::optional<bool> FlagOf(const mpv_node& value);

// A property as a string; empty when libmpv has none.
std::string StringProperty(mpv_handle* mpv, const char* name);

}  // namespace kv
