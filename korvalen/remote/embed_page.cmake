# Writes OUT, a C++ file holding the page's files (FILES: "path|content type|file" items, the
# files in UTF-8) as raw strings, and FindPageFile over them. Run by the build whenever a page file changes.
file(WRITE ${OUT} "// Generated from korvalen/remote/page by embed_page.cmake.\n"
                  "#include \"korvalen/remote/web_page.h\"\n\nnamespace kv {\n\nnamespace {\n\n"
                  "const PageFile kFiles[] = {\n")
foreach(item IN LISTS FILES)
  string(REPLACE "|" ";" parts "${item}")
  list(GET parts 0 path)
  list(GET parts 1 type)
  list(GET parts 2 source)
  file(READ ${source} content)
  string(FIND "${content}" ")KVPAGE\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${source} holds the raw string's end")
  endif()
  file(APPEND ${OUT} "    {\"${path}\", \"${type}; charset=utf-8\", R\"KVPAGE(${content})KVPAGE\"},\n")
endforeach()
file(APPEND ${OUT} "};\n\n}  // namespace\n\nconst PageFile* FindPageFile(std::string_view path) {\n"
                   "  for (const PageFile& f : kFiles)\n    if (f.path == path) return &f;\n"
                   "  return nullptr;\n}\n\n}  // namespace kv\n")
