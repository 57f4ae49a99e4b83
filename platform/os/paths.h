// Path helpers with "/" as the delimiter. All of them work on the text alone and never look
// at the disk, except ExecutablePath, AbsolutePath without a folder (current directory),
// IsRegularFile and DeleteRegularFile, which say so.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The running program's file (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();

// The configuration file beside an executable: the extension of the last component (from its
// last ".") is replaced by ".ini"; a name without one gets ".ini" appended.
std::string IniPathFor(std::string_view exePath);

// The folder a path lies in, without a trailing "/": "/a/b/c" -> "/a/b". The root keeps its
// delimiter ("/x" -> "/"); a bare name gives "".
std::string FolderOf(std::string_view path);

// path with "/" appended unless it already ends in one ("" -> "/"): the form in which a
// folder's path is joined with a name and compared with another folder's.
std::string WithTrailingSlash(std::string_view path);

// path without one trailing "/", if it has one ("/" -> "").
std::string WithoutTrailingSlash(std::string_view path);

// Text after the last "/" of the path without its trailing "/": "/a/b/" -> "b".
std::string LastComponent(std::string_view path);

// Absolute form of path, made textually: a relative path is prefixed by cwd, "." and empty
// segments vanish, ".." removes the previous segment (and stays at "/" at the root). A
// trailing "/" of the input is kept, so a folder's path stays one; a path whose last segment
// is "." or ".." ends without it ("/a/b/.." -> "/a"). The root is always "/".
std::string AbsolutePath(std::string_view path, std::string_view cwd);

// As above against the process's current directory ("/" if that cannot be read).
std::string AbsolutePath(std::string_view path);

// Whether a folder change to target stays inside the configured root: the first n bytes of
// target, n being root's length, equal root with ASCII A-Z folded to a-z on both sides. A
// target shorter than root fails; an empty root admits everything; a relative root admits
// nothing, since every target is a full path (the root itself is still listed).
bool StartsWithRoot(std::string_view target, std::string_view root);

// True for a regular file (symbolic links followed); a folder or a missing path is false.
bool IsRegularFile(const std::string& path);

enum class DeleteResult { Deleted, Refused };

// Deletes a regular file for good (no bin). Refused, without touching anything, for a missing
// path, anything that is not a regular file, and a read-only file: none of the write
// permission bits set, judged on the mode bits so that the protection holds for root as well
// (a read-only file is refused like a refused deletion). A symbolic link to a regular file is
// removed itself; its target stays. Refused when the system refuses the unlink.
DeleteResult DeleteRegularFile(const std::string& path);

}  // namespace kv
