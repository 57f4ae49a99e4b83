/*
 * Turns text into a StateTable and back, and settles which of two entries for one key survives.
 * ReadLines cuts the text into lines and tab-separated fields, builds a Keyed from each entry line
 * it can read, and passes it to Add. Add, MergeState and Covers all rest on Supersedes, so
 * reading, merging and checking agree on the winner. Supersedes in turn compares StateLine output
 * when times are equal, so changing the written format also changes which entry wins a tie.
 */
#include "korvalen/player/state_table.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace kv {
namespace {

constexpr std::string_view kHeader = "korvalen-state";
constexpr std::string_view kClipKind = "clip";
constexpr std::string_view kGoneKind = "gone";

// A raw tab or line feed in a path would split the record. The backslash is escaped too, so a name
// that really contains a backslash followed by "t" does not read back as a tab.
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

// Undoes AppendEscaped. A lone backslash at the end or an unknown letter after one gives nullopt,
// so the line is dropped instead of being filed under a wrong path.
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
  // from_chars stops at the first character it cannot use, so "12x" parses as 12 with end short of
  // the field's end; the check below refuses that. An empty or overflowing field fails through ec.
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc{} || end != field.data() + field.size() || value < min) return std::nullopt;
  return value;
}

// Gives at least one field, even for an empty line, so callers may read element 0 unchecked.
// Neighbouring tabs give empty fields. The views point into the caller's text, which must outlive
// them.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// The fields from `first` on, joined again as they were.
std::string Rest(const std::vector<std::string_view>& fields, std::size_t first) {
  std::string out;
  for (std::size_t i = first; i < fields.size(); ++i) {
    if (i > first) out += '\t';
    out += fields[i];
  }
  return out;
}

struct Keyed {
  std::string key;
  StateEntry entry;
};

// path, size, time, position, played: the clip fields of both formats.
std::optional<Keyed> ClipFields(const std::vector<std::string_view>& f, std::size_t at) {
  // The path sits at index `at`: 0 in the first format, 1 after the kind word. The caller must
  // already have made sure that five fields follow from there.
  const std::optional<std::string> key = Unescaped(f[at]);
  const auto size = Number(f[at + 1], 0);
  // A modification time may lie before the clock's epoch, so negative values are let through here,
  // unlike size and position.
  const auto modified = Number(f[at + 2], INT64_MIN);
  const auto position = Number(f[at + 3], 0);
  // The first format kept full paths only.
  const bool legacy = at == 0;
  if (!key || key->empty() || (legacy && key->front() != '/') || !size || !modified || !position ||
      (f[at + 4] != "0" && f[at + 4] != "1"))
    return std::nullopt;
  Keyed k{*key, {}};
  k.entry.identity = {*size, *modified};
  k.entry.position = std::chrono::milliseconds(*position);
  k.entry.played = f[at + 4] == "1";
  return k;
}

// A line of the current format: a clip, a tombstone, or nullopt when damaged.
std::optional<Keyed> EntryFromLine(const std::vector<std::string_view>& f) {
  if (f[0] == kClipKind) {
    // Seven is the kind, the five clip fields and the change time. Of nine fields, the last two go
    // into extra as one tab-joined string.
    if (f.size() < 7) return std::nullopt;
    std::optional<Keyed> k = ClipFields(f, 1);
    const auto changed = Number(f[6], 0);
    if (!k || !changed) return std::nullopt;
    k->entry.changedNs = *changed;
    k->entry.extra = Rest(f, 7);
    return k;
  }
  // ReadLines calls this only for the two known kinds, so what is not a clip is a tombstone here.
  // It needs just kind, path and change time.
  if (f.size() < 3) return std::nullopt;
  const std::optional<std::string> key = Unescaped(f[1]);
  const auto changed = Number(f[2], 0);
  if (!key || key->empty() || !changed) return std::nullopt;
  Keyed k{*key, {}};
  k.entry.gone = true;
  k.entry.changedNs = *changed;
  k.entry.extra = Rest(f, 3);
  return k;
}

void Add(StateTable& table, Keyed k) {
  // A key may occur twice in one text; the superseding entry stays, whichever line came first.
  const auto it = table.entries.find(k.key);
  if (it == table.entries.end() || Supersedes(k.key, k.entry, it->second))
    table.entries.insert_or_assign(std::move(k.key), std::move(k.entry));
}

void AddOther(StateTable& table, std::string_view line) {
  // The cap also bounds the linear search below. Exact repeats are skipped, so merging the same
  // copy again and again does not grow the list.
  if (table.otherLines.size() >= kMaxOtherLines) return;
  if (std::find(table.otherLines.begin(), table.otherLines.end(), line) == table.otherLines.end())
    table.otherLines.emplace_back(line);
}

// Reads the lines after the header (or all of them for a headerless text).
void ReadLines(std::string_view text, bool headed, ParsedState& parsed) {
  std::int64_t legacyOrder = 0;
  bool anyLegacy = false;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    // A truncated write ends in a line without its line feed; the first format did not care.
    if (eol == std::string_view::npos && headed) break;
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (line.empty()) continue;
    const std::vector<std::string_view> f = Fields(line);
    if (headed) {
      if (f[0] == kClipKind || f[0] == kGoneKind) {
        if (auto k = EntryFromLine(f)) Add(parsed.table, std::move(*k));
      } else {
        AddOther(parsed.table, line);
      }
      continue;
    }
    // Without a header only a line of exactly five fields with a full path counts; others are
    // skipped without ending the read.
    std::optional<Keyed> k = f.size() == 5 ? ClipFields(f, 0) : std::nullopt;
    if (!k) continue;
    // The first format kept the most recent last; its order becomes tiny change times.
    k->entry.changedNs = ++legacyOrder;
    // A path listed twice keeps its later line, since the counter gave that one the greater change
    // time.
    Add(parsed.table, std::move(*k));
    anyLegacy = true;
  }
  // The caller has already set Foreign; a single readable line of the first format is enough to
  // replace it.
  if (!headed && anyLegacy) parsed.origin = StateOrigin::Legacy;
}

}  // namespace

ParsedState ParseState(std::string_view text) {
  ParsedState parsed;
  if (text.find_first_not_of("\n") == std::string_view::npos) return parsed;
  const std::size_t eol = text.find('\n');
  const std::vector<std::string_view> header = Fields(text.substr(0, eol));
  // A header without its line feed is a truncated write. It then goes the headerless way, where
  // its two fields match nothing, and the text ends up Foreign.
  if (header[0] == kHeader && header.size() >= 2 && eol != std::string_view::npos) {
    const auto version = Number(header[1], 1);
    if (version && *version <= INT32_MAX) {
      parsed.origin = StateOrigin::Ours;
      // A newer program's version is kept: a header of 3 stays 3 on rewrite, so the extra fields
      // are not relabelled as version 1.
      parsed.table.version = std::max(kStateVersion, static_cast<int>(*version));
      ReadLines(text.substr(eol + 1), true, parsed);
      return parsed;
    }
  }
  parsed.origin = StateOrigin::Foreign;
  ReadLines(text, false, parsed);
  return parsed;
}

std::string StateLine(const std::string& key, const StateEntry& entry) {
  std::string out(entry.gone ? kGoneKind : kClipKind);
  out += '\t';
  AppendEscaped(out, key);
  // A tombstone goes straight from its path to its change time, the shape EntryFromLine expects of
  // it.
  if (!entry.gone)
    out += '\t' + std::to_string(entry.identity.size) + '\t' +
           std::to_string(entry.identity.modifiedNs) + '\t' +
           std::to_string(entry.position.count()) + '\t' + (entry.played ? '1' : '0');
  out += '\t' + std::to_string(entry.changedNs);
  if (!entry.extra.empty()) out += '\t' + entry.extra;
  return out;
}

std::string StateText(const StateTable& table) {
  // Pointers into the map spare copying each entry for the sort; they hold because the table is
  // not changed meanwhile.
  std::vector<std::pair<const std::string*, const StateEntry*>> lines;
  lines.reserve(table.entries.size());
  for (const auto& [key, entry] : table.entries) lines.emplace_back(&key, &entry);
  // The least recently changed first; the map's order breaks ties, so the text is stable.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
    return a.second->changedNs < b.second->changedNs;
  });
  std::string out(kHeader);
  out += '\t' + std::to_string(table.version) + '\n';
  for (const auto& [key, entry] : lines) out += StateLine(*key, *entry) + '\n';
  // Unknown lines go after the entries, so their place among them is not kept, only their own
  // order.
  for (const std::string& line : table.otherLines) out += line + '\n';
  return out;
}

bool Supersedes(const std::string& key, const StateEntry& a, const StateEntry& b) {
  // Equal entries do not supersede each other. At equal times a tombstone beats a clip, because
  // "gone" sorts after "clip". Numbers in the line compare as text too: if only the position
  // differs, 900 beats 1000.
  if (a.changedNs != b.changedNs) return a.changedNs > b.changedNs;
  return StateLine(key, a) > StateLine(key, b);
}

bool MergeState(StateTable& into, const StateTable& from) {
  bool changed = false;
  if (from.version > into.version) {
    into.version = from.version;
    changed = true;
  }
  for (const auto& [key, entry] : from.entries) {
    const auto it = into.entries.find(key);
    // An identical entry is skipped here, so merging the same copy a second time reports no
    // change.
    if (it != into.entries.end() && !Supersedes(key, entry, it->second)) continue;
    into.entries.insert_or_assign(key, entry);
    changed = true;
  }
  // AddOther does not say whether it added anything, so the sizes before and after tell.
  const std::size_t others = into.otherLines.size();
  for (const std::string& line : from.otherLines) AddOther(into, line);
  return changed || into.otherLines.size() != others;
}

// Looks at entries only, not at the version or other lines. A key absent from table gives false
// even if it was a tombstone that pruning removed.
bool Covers(const StateTable& table, const StateTable& ours) {
  for (const auto& [key, entry] : ours.entries) {
    const auto it = table.entries.find(key);
    if (it == table.entries.end() || Supersedes(key, entry, it->second)) return false;
  }
  return true;
}

void PruneState(StateTable& table, std::int64_t nowNs, std::size_t capacity) {
  const std::int64_t lifeNs = std::chrono::nanoseconds(kTombstoneLife).count();
  std::vector<std::pair<std::int64_t, std::string>> clips;
  std::vector<std::pair<std::int64_t, std::string>> tombstones;
  for (auto it = table.entries.begin(); it != table.entries.end();) {
    // The life is 1440 hours, or 60 days. A tombstone of exactly that age still stays.
    if (it->second.gone && it->second.changedNs < nowNs - lifeNs) {
      it = table.entries.erase(it);
      continue;
    }
    (it->second.gone ? tombstones : clips).emplace_back(it->second.changedNs, it->first);
    ++it;
  }
  // Clips and tombstones are counted apart, so a wave of deletions cannot push out remembered
  // positions.
  for (auto* kind : {&clips, &tombstones}) {
    if (kind->size() <= capacity) continue;
    // The least recently changed go; equal times by key, the same on every box.
    std::sort(kind->begin(), kind->end());
    // With capacity 2 and change times 1, 4 and 7, only the entry of time 1 goes. The vectors hold
    // copies of the keys, so erasing from the map leaves them intact.
    for (std::size_t i = 0; i < kind->size() - capacity; ++i)
      table.entries.erase((*kind)[i].second);
  }
  if (table.otherLines.size() > kMaxOtherLines) table.otherLines.resize(kMaxOtherLines);
}

std::string ClipKey(std::string_view path, std::string_view root) {
  // Must come before the slashes are stripped, because a root of "/" also ends up empty but means
  // something else: "/a/b" becomes "a/b" under it and stays "/a/b" without a root.
  if (root.empty()) return std::string(path);
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  // The character after the root must be a slash, or root "/mnt/v" would claim "/mnt/video/x". The
  // root itself keeps its full path, since nothing would be left for a key.
  if (path.size() <= root.size() + 1 || path.substr(0, root.size()) != root ||
      path[root.size()] != '/')
    return std::string(path);
  return std::string(path.substr(root.size() + 1));
}

}  // namespace kv
