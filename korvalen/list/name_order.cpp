#include "korvalen/list/name_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "korvalen/list/entry_list.h"
#include "platform/os/encoding.h"
#include "platform/os/memory.h"

namespace kv {
namespace {

struct UpperCaseRun {
  char32_t first;
  char32_t last;
  std::int32_t offset;
  std::uint8_t step;
};

#include "korvalen/list/unicode_tables.inc"

// The sort key, unit by unit. Every unit starts with a byte that is never 0, and where two
// keys agree up to a unit's start their next units are compared by their bytes:
//   - a character: its upper-case mapping in UTF-8, whose byte order is code point order;
//   - a run of digits: a byte from kDigitRun to kDigitRun + 8 telling how many significant
//     digits it has (kDigitRun + 9 and a count byte for nine or more), the significant digits
//     two to a byte (one alone first when their number is odd), then the run's length. As
//     kDigitRun is the byte of "0", which no character unit has, a run sorts where a digit
//     would among the characters;
//   - a byte that is not UTF-8: kBrokenByte, above every lead byte of UTF-8, then the byte.
constexpr std::uint8_t kDigitRun = 0x30;
constexpr std::uint8_t kBrokenByte = 0xF8;
constexpr std::size_t kMaxRunLength = 255;

constexpr std::array<std::uint8_t, 128> kAsciiUpper = [] {
  std::array<std::uint8_t, 128> t{};
  for (std::size_t c = 0; c < t.size(); ++c)
    t[c] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return t;
}();

// The digit value of the unit at s[i] (and its length), or -1 when it is not a digit.
int DigitAt(std::string_view s, std::size_t i, std::size_t& length) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    length = 1;
    return b >= '0' && b <= '9' ? b - '0' : -1;
  }
  char32_t c;
  length = DecodeUtf8(s, i, c);
  return length == 0 ? -1 : DecimalDigitValue(c);
}

// Writes the key; stops as soon as the sink is full (Put returns false).
template <class Sink>
class KeyWriter {
 public:
  explicit KeyWriter(Sink& sink) : sink_(sink) {}

  void Write(std::string_view name) {
    std::size_t i = 0;
    while (i < name.size()) {
      const auto b = static_cast<unsigned char>(name[i]);
      if (b < 0x80) {
        if (b >= '0' && b <= '9') {
          if (!DigitRun(name, i)) return;
        } else {
          if (!sink_.Put(kAsciiUpper[b])) return;
          ++i;
        }
        continue;
      }
      char32_t c;
      const std::size_t length = DecodeUtf8(name, i, c);
      if (length == 0) {
        if (!sink_.Put(kBrokenByte) || !sink_.Put(b)) return;
        ++i;
      } else if (DecimalDigitValue(c) >= 0) {
        if (!DigitRun(name, i)) return;
      } else {
        if (!Character(SimpleUpperCase(c))) return;
        i += length;
      }
    }
  }

 private:
  bool Character(char32_t c) {
    if (c < 0x80) return sink_.Put(static_cast<std::uint8_t>(c));
    if (c < 0x800)
      return sink_.Put(static_cast<std::uint8_t>(0xC0 | c >> 6)) &&
             sink_.Put(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    if (c < 0x10000)
      return sink_.Put(static_cast<std::uint8_t>(0xE0 | c >> 12)) &&
             sink_.Put(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F))) &&
             sink_.Put(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    return sink_.Put(static_cast<std::uint8_t>(0xF0 | c >> 18)) &&
           sink_.Put(static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F))) &&
           sink_.Put(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F))) &&
           sink_.Put(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  }

  // The run of digits starting at name[i]; i moves past it.
  bool DigitRun(std::string_view name, std::size_t& i) {
    std::uint8_t digits[kMaxRunLength];
    std::size_t count = 0;
    while (count < kMaxRunLength && i < name.size()) {
      const auto b = static_cast<unsigned char>(name[i]);
      if (b >= '0' && b <= '9') {
        digits[count++] = static_cast<std::uint8_t>(b - '0');
        ++i;
        continue;
      }
      std::size_t length;
      const int value = b < 0x80 ? -1 : DigitAt(name, i, length);
      if (value < 0) break;
      digits[count++] = static_cast<std::uint8_t>(value);
      i += length;
    }
    std::size_t first = 0;
    while (first < count && digits[first] == 0) ++first;
    const std::size_t significant = count - first;
    if (significant < 9) {
      if (!sink_.Put(static_cast<std::uint8_t>(kDigitRun + significant))) return false;
    } else if (!sink_.Put(kDigitRun + 9) || !sink_.Put(static_cast<std::uint8_t>(significant))) {
      return false;
    }
    std::size_t k = first;
    if (significant % 2 != 0 && !sink_.Put(digits[k++])) return false;
    for (; k < count; k += 2)
      if (!sink_.Put(static_cast<std::uint8_t>(digits[k] * 10 + digits[k + 1]))) return false;
    return sink_.Put(static_cast<std::uint8_t>(count));
  }

  Sink& sink_;
};

struct StringSink {
  std::string& out;
  bool Put(std::uint8_t b) {
    out.push_back(static_cast<char>(b));
    return true;
  }
};

// ---- sorting ----

// Twelve bytes of key (from some offset on, zeros past its end) as two numbers that compare
// as the bytes do, and the entry they belong to.
struct SortItem {
  std::uint64_t high;
  std::uint32_t low;
  EntryList::Ref ref;
};
static_assert(sizeof(SortItem) == 16);
constexpr std::size_t kChunk = 12;

bool ChunkLess(const SortItem& a, const SortItem& b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}

bool SameChunk(const SortItem& a, const SortItem& b) {
  return a.high == b.high && a.low == b.low;
}

// The key's bytes [skip, skip + kChunk) into a chunk.
struct ChunkSink {
  std::size_t skip;
  std::size_t written = 0;  // key bytes seen, up to skip + kChunk
  std::uint8_t bytes[kChunk] = {};
  bool Put(std::uint8_t b) {
    if (written >= skip) {
      if (written - skip == kChunk) return false;
      bytes[written - skip] = b;
    }
    ++written;
    return true;
  }
};

void StoreChunk(SortItem& item, const std::uint8_t (&bytes)[kChunk]) {
  std::uint64_t high;
  std::uint32_t low;
  std::memcpy(&high, bytes, 8);
  std::memcpy(&low, bytes + 8, 4);
  if constexpr (std::endian::native == std::endian::little) {
    high = __builtin_bswap64(high);
    low = __builtin_bswap32(low);
  }
  item.high = high;
  item.low = low;
}

// Fills the item's chunk with the key bytes from offset on; returns whether the key has any
// there.
bool FillChunk(SortItem& item, std::string_view name, std::size_t offset) {
  ChunkSink sink{offset};
  std::size_t i = 0;
  if (offset == 0) {
    // Most names begin with ASCII: letters and blanks are their upper-cased bytes, and a run
    // of ASCII digits with fewer than nine significant ones is written here directly too.
    // The writer takes over at the start of any other unit.
    std::size_t n = 0;
    const auto put = [&](unsigned v) {
      if (n < kChunk) sink.bytes[n] = static_cast<std::uint8_t>(v);
      ++n;
    };
    while (i < name.size() && n < kChunk) {
      const auto b = static_cast<unsigned char>(name[i]);
      if (b >= 0x80) break;
      if (b < '0' || b > '9') {
        put(kAsciiUpper[b]);
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
      std::size_t first = i;
      while (first < end && name[first] == '0') ++first;
      if ((end < name.size() && static_cast<unsigned char>(name[end]) >= 0x80) ||
          end - first >= 9 || end - i > kMaxRunLength)
        break;  // maybe a digit of another script next, or a long run: the writer's
      put(kDigitRun + static_cast<unsigned>(end - first));
      std::size_t k = first;
      if ((end - first) % 2 != 0) put(static_cast<unsigned>(name[k++] - '0'));
      for (; k < end; k += 2) put(static_cast<unsigned>((name[k] - '0') * 10 + name[k + 1] - '0'));
      put(static_cast<unsigned>(end - i));
      i = end;
    }
    sink.written = std::min(n, kChunk);
  }
  if (sink.written < offset + kChunk) KeyWriter<ChunkSink>(sink).Write(name.substr(i));
  StoreChunk(item, sink.bytes);
  return sink.written > offset;
}

// Byte k (0 first) of an item's chunk.
inline unsigned ChunkByte(const SortItem& item, unsigned k) {
  return k < 8 ? static_cast<unsigned>(item.high >> (56 - 8 * k)) & 0xFF
               : static_cast<unsigned>(item.low >> (24 - 8 * (k - 8))) & 0xFF;
}

class Sorter {
 public:
  Sorter(const EntryList& list, std::span<EntryList::Ref> refs)
      : list_(list), refs_(refs), items_(refs.size()), scratch_(refs.size()) {}

  void Run() {
    const std::size_t n = refs_.size();
    for (std::size_t i = 0; i < n; ++i) {
      items_[i].ref = refs_[i];
      FillChunk(items_[i], list_.NameAt(refs_[i]), 0);
    }
    SortLevel(0, n, 0);
    for (std::size_t i = 0; i < n; ++i) refs_[i] = items_[i].ref;
  }

 private:
  // Below this many items a comparison sort beats a byte pass.
  static constexpr std::size_t kSmall = 48;

  // Sorts items [begin, end), whose chunks hold the key bytes from offset on.
  void SortLevel(std::size_t begin, std::size_t end, std::size_t offset) {
    SortInPlace(&items_[begin], &scratch_[begin], end - begin, 0);
    // Items whose chunks are equal are ordered by the key's next bytes, and by their names
    // once their keys have ended.
    for (std::size_t s = begin; s < end;) {
      std::size_t e = s + 1;
      while (e < end && SameChunk(items_[s], items_[e])) ++e;
      if (e - s > 1) {
        bool longer = false;
        for (std::size_t i = s; i < e; ++i)
          longer |= FillChunk(items_[i], list_.NameAt(items_[i].ref), offset + kChunk);
        if (longer) {
          SortLevel(s, e, offset + kChunk);
        } else {
          std::sort(&items_[s], &items_[e], [this](const SortItem& a, const SortItem& b) {
            return list_.NameAt(a.ref) < list_.NameAt(b.ref);
          });
        }
      }
      s = e;
    }
  }

  // Most-significant-byte-first radix sort by the chunks, from chunk byte `byte` on (the
  // bytes before it are equal): SortInPlace leaves the n items at `items` in order, using
  // `other` as room; SortInto puts the n items at `from` in order at `to`. Each pass moves
  // the items once, from one side to the other, and the levels below alternate sides, so
  // nothing is copied back but the smallest groups. Bytes all items share are skipped in one
  // look.
  static void SortInPlace(SortItem* items, SortItem* other, std::size_t n, unsigned byte) {
    if (n <= kSmall) {
      std::sort(items, items + n, ChunkLess);
      return;
    }
    if (!FirstDifference(items, n, byte)) return;
    std::uint32_t starts[257];
    Scatter(items, other, n, byte, starts);
    for (unsigned b = 0; b < 256; ++b) {
      const std::size_t count = starts[b + 1] - starts[b];
      if (count > 0) SortInto(other + starts[b], items + starts[b], count, byte + 1);
    }
  }

  static void SortInto(SortItem* from, SortItem* to, std::size_t n, unsigned byte) {
    if (n <= kSmall || byte == kChunk || !FirstDifference(from, n, byte)) {
      std::copy(from, from + n, to);
      if (n > 1 && n <= kSmall) std::sort(to, to + n, ChunkLess);
      return;
    }
    std::uint32_t starts[257];
    Scatter(from, to, n, byte, starts);
    for (unsigned b = 0; b < 256; ++b) {
      const std::size_t count = starts[b + 1] - starts[b];
      if (count > 1) SortInPlace(to + starts[b], from + starts[b], count, byte + 1);
    }
  }

  // Moves byte on to the first chunk byte at which the items differ; false when they do not.
  static bool FirstDifference(const SortItem* items, std::size_t n, unsigned& byte) {
    std::uint64_t highDiff = 0;
    std::uint32_t lowDiff = 0;
    for (std::size_t i = 1; i < n; ++i) {
      highDiff |= items[i].high ^ items[0].high;
      lowDiff |= items[i].low ^ items[0].low;
    }
    if (highDiff != 0)
      byte = std::max(byte, static_cast<unsigned>(std::countl_zero(highDiff)) / 8);
    else if (lowDiff != 0)
      byte = std::max(byte, 8 + static_cast<unsigned>(std::countl_zero(lowDiff)) / 8);
    else
      return false;
    return true;
  }

  // Distributes the items by their chunk byte `byte`; starts[b] is where the items with
  // byte b begin at `to`, starts[256] their number.
  static void Scatter(const SortItem* from, SortItem* to, std::size_t n, unsigned byte,
                      std::uint32_t (&starts)[257]) {
    std::uint32_t counts[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++counts[ChunkByte(from[i], byte)];
    std::uint32_t at = 0;
    for (unsigned b = 0; b < 256; ++b) {
      starts[b] = at;
      at += counts[b];
    }
    starts[256] = at;
    std::uint32_t next[256];
    std::copy(starts, starts + 256, next);
    for (std::size_t i = 0; i < n; ++i) to[next[ChunkByte(from[i], byte)]++] = from[i];
  }

  const EntryList& list_;
  std::span<EntryList::Ref> refs_;
  ScratchArray<SortItem> items_;
  ScratchArray<SortItem> scratch_;
};

}  // namespace

char32_t SimpleUpperCase(char32_t c) {
  if (c < 0x80) return kAsciiUpper[c];
  // The last run starting at or before c.
  const auto* run = std::upper_bound(std::begin(kUpperCaseRuns), std::end(kUpperCaseRuns), c,
                                     [](char32_t v, const UpperCaseRun& r) { return v < r.first; });
  if (run == std::begin(kUpperCaseRuns)) return c;
  --run;
  if (c > run->last || (c - run->first) % run->step != 0) return c;
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + run->offset);
}

int DecimalDigitValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  const auto* zero = std::upper_bound(std::begin(kDigitZeros), std::end(kDigitZeros), c);
  if (zero == std::begin(kDigitZeros)) return -1;
  --zero;
  return c - *zero < 10 ? static_cast<int>(c - *zero) : -1;
}

void AppendNameKey(std::string_view name, std::string& key) {
  StringSink sink{key};
  KeyWriter<StringSink>(sink).Write(name);
}

int CompareNames(std::string_view a, std::string_view b) {
  std::string keyA, keyB;
  AppendNameKey(a, keyA);
  AppendNameKey(b, keyB);
  // std::string compares its chars as unsigned bytes.
  if (const int c = keyA.compare(keyB); c != 0) return c;
  return a.compare(b);
}

void SortByName(EntryList& list) {
  list.Reorder([&list](std::span<EntryList::Ref> refs) {
    if (refs.size() > 1) Sorter(list, refs).Run();
  });
}

}  // namespace kv
