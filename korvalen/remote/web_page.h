// The page's files, built into the program.
#pragma once

#include <string_view>

namespace kv {

struct PageFile {
  std::string_view path;  // as requested: "/", "/remote.js"…
  std::string_view contentType;
  std::string_view body;
};

// The file served at `path`; nullptr for any other path.
const PageFile* FindPageFile(std::string_view path);

}  // namespace kv
