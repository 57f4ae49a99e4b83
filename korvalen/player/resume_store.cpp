#include "korvalen/player/resume_store.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/os/files.h"

namespace kv {
namespace {

// A state file larger than this is not ours (1 000 lines of long paths stay far below it).
constexpr std::int64_t kMaxFileBytes = 4 << 20;

void AppendEscaped(std::string& out, std::string_view path) {
  for (const char c : path) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// A whole field as a number of at least `min`.
std::optional<std::int64_t> Number(std::string_view field, std::int64_t min) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc{} || end != field.data() + field.size() || value < min) return std::nullopt;
  return value;
}

}  // namespace

std::chrono::milliseconds ResumePoint(std::chrono::milliseconds position) {
  return std::max(position - kResumeRewind, std::chrono::milliseconds::zero());
}

bool StoppedNearEnd(std::chrono::milliseconds position, std::chrono::milliseconds duration) {
  if (duration <= std::chrono::milliseconds::zero()) return false;
  const std::chrono::milliseconds margin =
      std::min<std::chrono::milliseconds>(duration / 20, std::chrono::seconds(30));
  return position >= duration - margin;
}

ResumeStore ResumeStore::Load(std::string path) {
  ResumeStore store;
  try {
    store.Read(ReadWholeFile(path, kMaxFileBytes));
  } catch (const FileError&) {
    // Missing, unreadable or not ours: the store starts empty and Save writes it anew.
  }
  store.path_ = std::move(path);
  return store;
}

void ResumeStore::Save() {
  if (!changed_ || path_.empty()) return;
  if (WriteFileAtomically(path_, Text())) changed_ = false;
}

void ResumeStore::Read(std::string_view text) {
  entries_.clear();
  playedCount_ = 0;
  nextOrder_ = 1;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    std::string_view fields[5];
    std::size_t n = 0;
    for (; n < 5 && !line.empty(); ++n) {
      const std::size_t tab = line.find('\t');
      fields[n] = line.substr(0, tab);
      line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
      if (tab == std::string_view::npos) {
        ++n;
        break;
      }
    }
    if (n != 5 || !line.empty()) continue;
    const std::optional<std::string> path = Unescaped(fields[0]);
    const auto size = Number(fields[1], 0);
    const auto modified = Number(fields[2], INT64_MIN);
    const auto position = Number(fields[3], 0);
    if (!path || path->empty() || path->front() != '/' || !size || !modified || !position ||
        (fields[4] != "0" && fields[4] != "1"))
      continue;
    Put(*path, {{*size, *modified}, std::chrono::milliseconds(*position), fields[4] == "1", 0});
  }
  changed_ = false;
}

std::string ResumeStore::Text() const {
  std::vector<std::pair<const std::string*, const Entry*>> lines;
  lines.reserve(entries_.size());
  for (const auto& [path, entry] : entries_) lines.emplace_back(&path, &entry);
  std::sort(lines.begin(), lines.end(),
            [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
  std::string out;
  for (const auto& [path, entry] : lines) {
    AppendEscaped(out, *path);
    out += '\t' + std::to_string(entry->identity.size) + '\t' +
           std::to_string(entry->identity.modifiedNs) + '\t' +
           std::to_string(entry->position.count()) + '\t' + (entry->played ? '1' : '0') + '\n';
  }
  return out;
}

std::chrono::milliseconds ResumeStore::StartFor(const std::string& path,
                                                const FileIdentity& identity) const {
  const auto it = entries_.find(path);
  if (it == entries_.end() || it->second.identity != identity) return {};
  return ResumePoint(it->second.position);
}

void ResumeStore::KeepStop(const std::string& path, const FileIdentity& identity,
                           std::chrono::milliseconds position, std::chrono::milliseconds duration) {
  const auto it = entries_.find(path);
  const bool playedBefore =
      it != entries_.end() && it->second.identity == identity && it->second.played;
  const bool nearEnd = StoppedNearEnd(position, duration);
  const std::chrono::milliseconds kept = nearEnd ? std::chrono::milliseconds::zero() : position;
  if (!playedBefore && !nearEnd && ResumePoint(kept) == std::chrono::milliseconds::zero()) {
    // Nothing to remember: it would start from the start anyway.
    if (it != entries_.end()) Forget(path);
    return;
  }
  if (it != entries_.end() && it->second.identity == identity && it->second.position == kept &&
      it->second.played == (playedBefore || nearEnd))
    return;  // the same as kept (a paused clip): no write
  Put(path, {identity, kept, playedBefore || nearEnd, 0});
}

void ResumeStore::KeepEnd(const std::string& path, const FileIdentity& identity) {
  Put(path, {identity, std::chrono::milliseconds::zero(), true, 0});
}

void ResumeStore::Forget(const std::string& path) {
  const auto it = entries_.find(path);
  if (it != entries_.end()) Erase(it);
}

bool ResumeStore::KeptPosition(const std::string& path) const {
  const auto it = entries_.find(path);
  return it != entries_.end() &&
         ResumePoint(it->second.position) > std::chrono::milliseconds::zero();
}

bool ResumeStore::PlayedToEnd(const std::string& path) const {
  if (playedCount_ == 0) return false;
  const auto it = entries_.find(path);
  return it != entries_.end() && it->second.played;
}

void ResumeStore::Put(const std::string& path, Entry entry) {
  entry.order = nextOrder_++;
  if (const auto it = entries_.find(path); it != entries_.end()) Erase(it);
  if (entry.played) ++playedCount_;
  entries_.insert_or_assign(path, entry);
  changed_ = true;
  if (entries_.size() <= kCapacity) return;
  // Over the bound by one: the least recent clip goes.
  auto oldest = entries_.begin();
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->second.order < oldest->second.order) oldest = it;
  Erase(oldest);
}

void ResumeStore::Erase(std::unordered_map<std::string, Entry>::iterator it) {
  if (it->second.played) --playedCount_;
  entries_.erase(it);
  changed_ = true;
}

}  // namespace kv
