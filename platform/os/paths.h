// Path helpers with "/" as the delimiter. All of them work on the text alone and never look
// at the disk, except ExecutablePath, FullPathName without a folder (current directory),
// FileExists and DeleteFileChecked, which say so.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The running program's file (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();

// The configuration file beside an executable: the extension of the last component (from its
// last ".") is replaced by ".ini"; a name without one gets ".ini" appended.
std::string IniPathFor(std::string_view exePath);

// The folder part of a path, without a trailing "/": "/a/b/c" -> "/a/b". The root keeps its
// delimiter ("/x" -> "/"); a bare name gives "".
std::string ExtractFileDir(std::string_view path);

// path with "/" appended unless it already ends in one ("" -> "/").
std::string IncludeTrailingDelimiter(std::string_view path);

// path without one trailing "/", if it has one ("/" -> "").
std::string ExcludeTrailingDelimiter(std::string_view path);

// Text after the last "/" of the path without its trailing "/": "/a/b/" -> "b".
std::string LastComponent(std::string_view path);

// Absolute form of path, made textually: a relative path is prefixed by cwd, "." and empty
// segments vanish, ".." removes the previous segment (and stays at "/" at the root). A
// trailing "/" of the input is kept (not after a final "." or ".." segment, as Windows does);
// the root is always "/".
std::string FullPathName(std::string_view path, std::string_view cwd);

// As above against the process's current directory ("/" if that cannot be read).
std::string FullPathName(std::string_view path);

// The root test for folder changes: the first n bytes of target, n being dirRoot's length,
// equal dirRoot with ASCII A-Z folded to a-z on both sides. A target shorter than dirRoot
// fails; an empty dirRoot admits everything; a relative dirRoot admits nothing, since every
// target is a full path (the root itself is still listed).
bool RootTestPasses(std::string_view target, std::string_view dirRoot);

// True for a regular file (symbolic links followed); a folder or a missing path is false.
bool FileExists(const std::string& path);

enum class DeleteResult { Deleted, Refused };

// Deletes a regular file for good (no bin). Refused, without touching anything, for a missing
// path, anything that is not a regular file, and a read-only file: none of the write
// permission bits set, judged on the mode bits so that it protects the file for root as well.
// A symbolic link to a regular file is removed itself; its target stays. Refused when the
// system refuses the unlink.
DeleteResult DeleteFileChecked(const std::string& path);

}  // namespace kv
