#pragma once
// XML property lists (version 1.0) with a dictionary at the root: the format
// of the settings file and of sprite sheets.
//
//   text       <string>        integer  <integer>    float, double  <real>
//   bool       <true/> <false/> list    <array>      dictionary     <dict>
//
// Reals are written in the shortest form that reads back to the same number
// and always read back as double (a float written reads back as the double
// nearest to its text, whose asFloat() is the float written). <date> and
// <data> (base64, blanks removed) read as texts. Values of kind None are
// left out when writing; NUL characters, which XML cannot hold, are dropped.
//
// Reading never throws and never crashes: a missing, unreadable or malformed
// file (bad XML, a root that is not a dictionary, an unknown element, a key
// without a value, a number that does not parse, nesting deeper than
// kMaxPropertyListDepth) reads as an empty dictionary, and so does a read
// that failed for the moment (status Unavailable).
#include <string>
#include <string_view>

#include "engine/base/generic_value.h"

namespace engine {

enum class PropertyListStatus {
    Ok,       // read and parsed
    Missing,  // no file at the path
    Damaged,  // something is at the path but it is not a readable property list
    // The read failed for a reason that passes and says nothing about the
    // file: no free descriptor (EMFILE, ENFILE), no memory (ENOMEM, a failed
    // allocation, the XML parser out of memory), an interrupted call. The
    // file may be fine; it must not be replaced or moved aside on this read.
    Unavailable,
};

// Deeper files are refused rather than risking the stack on hostile input.
inline constexpr int kMaxPropertyListDepth = 512;
// Larger files are damaged, not a memory shortage: no file of ours comes
// near this, and one that size must not keep failing as Unavailable.
inline constexpr long long kMaxPropertyListBytes = 256LL << 20;

ValueDict readPropertyList(const std::string& path);
// Also tells whether the file was there and fine, missing, damaged (so that
// a caller can move a damaged file aside before replacing it) or could not be
// read just now.
ValueDict readPropertyList(const std::string& path, PropertyListStatus& status);

// One entry of the root dictionary, for a reader that needs a single key:
// the whole file is read and checked exactly as readPropertyList does (a
// damaged file anywhere gives nothing), but only the value under `key` is
// built. None when the key is missing or the file is missing, damaged or
// could not be read just now.
GenericValue readPropertyListValue(const std::string& path, const std::string& key, PropertyListStatus& status);

// Replaces the file atomically: on failure (false) the old file is intact
// and no temporary file is left.
bool writePropertyList(const ValueDict& dict, const std::string& path);

// The same on text in memory. `status` is Ok, Damaged, or Unavailable when
// memory ran out.
ValueDict propertyListFromString(std::string_view xml);
ValueDict propertyListFromString(std::string_view xml, PropertyListStatus& status);
std::string propertyListToString(const ValueDict& dict);

namespace detail {
// The two readers behind the functions above, for tests that hold one against
// the other. Files laid out as the writer lays them out are read without an
// element tree; that reader gives up (false) on anything else, which the
// element-tree reader then decides. Both give the same for what both read.
bool readPropertyListFast(std::string_view xml, ValueDict& out);
ValueDict readPropertyListTree(std::string_view xml, PropertyListStatus& status);
}  // namespace detail

}  // namespace engine
