// The folder list's order: names in natural order, the same on every run and every file
// system, whatever order the file system hands the entries over in.
//
// Names are read as UTF-8, one unit after another:
//   - a run of decimal digits (Unicode's Nd: 0-9, full-width ０-９ and the other scripts'
//     digits alike) is one unit, compared with another run by its value, and when the values
//     are equal the shorter run first ("Ep 2" < "Ep 10", "Ep 2" < "Ep 02"); against any
//     other character a run stands where the digit 0 stands;
//   - any other character is compared by the code point of its Unicode simple upper-case
//     mapping, so letters compare without regard to case, full-width letters too ("ａ" and
//     "Ａ" are the same letter here);
//   - a byte that is not part of valid UTF-8 is a unit of its own, after every character.
// A name that is a prefix of another, in units, comes first. Names that are still equal
// (they differ only in letter case or in how their digits are written) are ordered by their
// bytes, so the order is total. For names without digits this is the order of a file
// system that sorts its folders by upper-cased names.
//
// The order is computed through a sort key: a byte string per name whose byte order is the
// unit order above; SortByName compares keys a few bytes at a time and never makes a string
// an entry.
#pragma once

#include <string>
#include <string_view>

namespace kv {

class EntryList;

// Less than 0, 0 or more than 0 as a comes before, is, or comes after b in the list's order;
// 0 only for equal bytes.
int CompareNames(std::string_view a, std::string_view b);

// Appends the sort key of name to key: the bytewise order of two keys (a key that is a prefix
// of another first) is the order of their names before the tie-break on their bytes. Exact
// for names of up to 255 bytes, all that Linux file systems hold; a longer run of digits
// counts as several runs.
void AppendNameKey(std::string_view name, std::string& key);

// Unicode's simple upper-case mapping of c (c itself when it has none).
char32_t SimpleUpperCase(char32_t c);

// The value 0-9 of a decimal digit (Unicode's Nd), -1 for any other code point.
int DecimalDigitValue(char32_t c);

// Puts the list's entries in the order above; the parent entry stays first. Sorts the list's
// entry references in place with a few bytes of key for each (16 bytes an entry while it
// runs, twice that at the largest step); cheap enough for a folder of hundreds of thousands
// of entries, and safe on any thread that owns the list.
void SortByName(EntryList& list);

}  // namespace kv
