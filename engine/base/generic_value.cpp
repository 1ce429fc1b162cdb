/*
 * Holds one of eight kinds in a variant and converts, copies, compares and prints it, choosing the
 * work by the variant's index. Reads of a text go through two parsers built on std::from_chars,
 * which ignores the locale; reads of a number convert it with clamping. Lists and dictionaries sit
 * behind unique_ptr, so copying is written by hand to copy their contents, and a moved-from value
 * is reset to none so that its index cannot name a null pointer. Printing walks nested values by
 * recursion and takes its scalar text from asString().
 */
#include "engine/base/generic_value.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ostream>
#include <sstream>
#include <system_error>

namespace engine {

namespace {

// Positions in the variant of the header. getType() casts the same index to Type, and the integer
// constructor there uses a literal 2, so a new or moved kind must change in all of these places
// together.
constexpr std::size_t kIndexString = 1, kIndexInt = 2, kIndexFloat = 3, kIndexDouble = 4, kIndexBool = 5,
                      kIndexList = 6, kIndexDict = 7;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Returns `end` when the text is all blanks, so callers must test for it before reading a
// character.
const char* skipBlanks(const char* p, const char* end) {
    while (p != end && isBlank(*p)) ++p;
    return p;
}

// Like strtoll: the leading integer of the text, clamped, 0 when there is none.
std::int64_t parseLeadingInteger(const std::string& text) {
    const char* p = skipBlanks(text.data(), text.data() + text.size());
    const char* end = text.data() + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Digits only, without the sign, so that "+5" and "-5" parse alike and the
    // overflow direction is known.
    std::uint64_t magnitude = 0;
    // With an unsigned target from_chars takes no sign at all, so "+-5" finds no digit here and
    // reads as 0.
    auto [ptr, ec] = std::from_chars(p, end, magnitude);
    if (ptr == p) return 0;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative range reaches one further: the digits 9223372036854775808 fit after a minus but
    // clamp to the maximum without one. The error code needs its own test because from_chars
    // leaves `magnitude` unchanged on overflow.
    if (ec == std::errc::result_out_of_range || magnitude > kMax + (negative ? 1 : 0))
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    // 2^63 has no positive int64 counterpart, so it cannot be cast and then negated like the
    // smaller magnitudes.
    if (negative) return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// Like strtod in the C locale: the longest leading number, 0 when there is none.
// Sets `found` when a number was there.
double parseLeadingDouble(const std::string& text, bool* found = nullptr) {
    const char* end = text.data() + text.size();
    const char* p = skipBlanks(text.data(), end);
    // from_chars takes a minus but no plus.
    if (p != end && *p == '+' && (p + 1 == end || p[1] != '-')) ++p;
    double value = 0;
    auto [ptr, ec] = std::from_chars(p, end, value);
    // "inf" and "nan" count only as the whole text, so that words such as
    // "info" or "nancy" do not read as numbers.
    if (ptr != p) {
        // Looks past the minus so that "-inf" is recognised as a word too. Trailing blanks are
        // allowed: "inf " is a number, "inf x" is not.
        const char* letter = *p == '-' ? p + 1 : p;
        if (std::isalpha(static_cast<unsigned char>(*letter)) && skipBlanks(ptr, end) != end) ptr = p;
    }
    if (found) *found = ptr != p;
    if (ptr == p) return 0;
    // from_chars leaves `value` unchanged on a range error, so the result is rebuilt from the
    // text: "1e-400" gives 0 and "-1e400" gives negative infinity.
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the sign of the exponent says which.
        const bool negative = *p == '-';
        const char* e = std::find_if(p, ptr, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = e != ptr && e + 1 != ptr && e[1] == '-';
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

// Casting a double that does not fit is undefined behaviour, so the limits are tested before the
// cast. NaN needs its own test because both comparisons are false for it.
std::int64_t doubleToInt64(double d) {
    if (std::isnan(d)) return 0;
    // 2^63 is exact in a double; anything at or past it does not fit.
    if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    // Drops the fraction: 3.9 gives 3 and -3.9 gives -3.
    return static_cast<std::int64_t>(d);
}

// A finite double beyond the float range, such as 1e39, becomes an infinity of the same sign
// before any cast is tried. Infinities and NaN go through the plain cast.
float doubleToFloat(double d) {
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(d > 0 ? 1 : -1));
    return static_cast<float>(d);
}

// Must be called with the number's own type: the float 0.1 gives "0.1", but widened to double
// first it would give "0.10000000149011612".
template <typename Number>
std::string shortestText(Number n) {
    // The longest int64 takes 20 characters and the shortest form of a double at most 24, so
    // to_chars cannot run out of room and its error code is not read.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    return std::string(buffer, result.ptr);
}

// Only `text` is folded, and only its ASCII letters, so `word` must be given in lower case.
bool equalsIgnoringCase(const std::string& text, const char* word) {
    std::size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    // `word` has ended here; a longer text such as "trueish" must still fail.
    return i == text.size();
}

void describeText(std::ostream& out, const std::string& text) {
    out << '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out << '\\';
        out << c;
    }
    out << '"';
}

// Recurses once per level of nesting. Texts are quoted and floats get an 'f', so the text "3", the
// integer 3, the float 3 and the double 3 come out as "3" in quotes, 3, 3f and 3.0.
void describeInto(std::ostream& out, const GenericValue& value) {
    switch (value.getType()) {
        case GenericValue::Type::None:
            out << "none";
            break;
        case GenericValue::Type::String:
            describeText(out, value.asString());
            break;
        case GenericValue::Type::Int:
        case GenericValue::Type::Bool:
            out << value.asString();
            break;
        case GenericValue::Type::Float:
            out << value.asString() << 'f';
            break;
        case GenericValue::Type::Double:
            // A double that looks like an integer still shows that it is one.
            out << value.asString();
            // Only a result made of digits and a minus gets the suffix; "1e+20", "nan" and "0.5"
            // contain other characters and stay as they are.
            if (value.asString().find_first_not_of("-0123456789") == std::string::npos) out << ".0";
            break;
        case GenericValue::Type::List: {
            out << '[';
            bool first = true;
            for (const auto& item : value.asValueList()) {
                if (!first) out << ", ";
                first = false;
                describeInto(out, item);
            }
            out << ']';
            break;
        }
        case GenericValue::Type::Dict: {
            out << '{';
            bool first = true;
            for (const auto& [key, item] : value.asValueDict()) {
                if (!first) out << ", ";
                first = false;
                describeText(out, key);
                out << ": ";
                describeInto(out, item);
            }
            out << '}';
            break;
        }
    }
}

}  // namespace

// Building a std::string from a null pointer is undefined, hence the test. The alternative is
// named by index, so no overload rules decide which kind is stored.
GenericValue::GenericValue(const char* text) : data_(std::in_place_index<kIndexString>, text ? text : "") {}
GenericValue::GenericValue(std::string text) : data_(std::in_place_index<kIndexString>, std::move(text)) {}
GenericValue::GenericValue(float number) : data_(std::in_place_index<kIndexFloat>, number) {}
GenericValue::GenericValue(double number) : data_(std::in_place_index<kIndexDouble>, number) {}
GenericValue::GenericValue(bool flag) : data_(std::in_place_index<kIndexBool>, flag) {}
// The container moves to the heap at once, so a value of kind list or dictionary has a non-null
// pointer; the readers below dereference it without a test.
GenericValue::GenericValue(ValueList list)
    : data_(std::in_place_index<kIndexList>, std::make_unique<ValueList>(std::move(list))) {}
GenericValue::GenericValue(ValueDict dict)
    : data_(std::in_place_index<kIndexDict>, std::make_unique<ValueDict>(std::move(dict))) {}

// Starts as none and then takes the kind of `other`. Containers are copied item by item through
// this same constructor, so the copy shares nothing with the original.
GenericValue::GenericValue(const GenericValue& other) {
    switch (other.data_.index()) {
        case kIndexString: data_.emplace<kIndexString>(std::get<kIndexString>(other.data_)); break;
        case kIndexInt: data_.emplace<kIndexInt>(std::get<kIndexInt>(other.data_)); break;
        case kIndexFloat: data_.emplace<kIndexFloat>(std::get<kIndexFloat>(other.data_)); break;
        case kIndexDouble: data_.emplace<kIndexDouble>(std::get<kIndexDouble>(other.data_)); break;
        case kIndexBool: data_.emplace<kIndexBool>(std::get<kIndexBool>(other.data_)); break;
        case kIndexList:
            data_.emplace<kIndexList>(std::make_unique<ValueList>(*std::get<kIndexList>(other.data_)));
            break;
        case kIndexDict:
            data_.emplace<kIndexDict>(std::make_unique<ValueDict>(*std::get<kIndexDict>(other.data_)));
            break;
        default: break;
    }
}

GenericValue::GenericValue(GenericValue&& other) noexcept : data_(std::move(other.data_)) {
    // Moving a variant keeps its index, which would leave a list or dictionary kind with a null
    // pointer behind it.
    other.data_.emplace<0>();
}

// If the copy throws, this value still holds its old data, because data_ is replaced only
// afterwards by a move.
GenericValue& GenericValue::operator=(const GenericValue& other) {
    if (this != &other) {
        // Copy first: `other` may live inside this value's own list or dictionary.
        GenericValue copy(other);
        data_ = std::move(copy.data_);
    }
    return *this;
}

GenericValue& GenericValue::operator=(GenericValue&& other) noexcept {
    if (this != &other) {
        // Take the data out before dropping ours, which may own `other`.
        auto taken = std::move(other.data_);
        // Must come before data_ is assigned: that assignment may destroy the container `other`
        // lives in, after which `other` cannot be written to.
        other.data_.emplace<0>();
        data_ = std::move(taken);
    }
    return *this;
}

GenericValue::~GenericValue() = default;

std::string GenericValue::asString() const {
    switch (data_.index()) {
        case kIndexString: return std::get<kIndexString>(data_);
        case kIndexInt: return shortestText(std::get<kIndexInt>(data_));
        case kIndexFloat: return shortestText(std::get<kIndexFloat>(data_));
        case kIndexDouble: return shortestText(std::get<kIndexDouble>(data_));
        case kIndexBool: return std::get<kIndexBool>(data_) ? "true" : "false";
        default: return {};
    }
}

std::int64_t GenericValue::asInt64() const {
    switch (data_.index()) {
        case kIndexString: return parseLeadingInteger(std::get<kIndexString>(data_));
        case kIndexInt: return std::get<kIndexInt>(data_);
        // A float widens to double without loss, so both kinds share one clamping conversion.
        case kIndexFloat: return doubleToInt64(std::get<kIndexFloat>(data_));
        case kIndexDouble: return doubleToInt64(std::get<kIndexDouble>(data_));
        case kIndexBool: return std::get<kIndexBool>(data_) ? 1 : 0;
        default: return 0;
    }
}

// Clamps the 64-bit result instead of cutting it: the text "3000000000" gives 2147483647, not a
// wrapped negative number.
int GenericValue::asInt() const {
    return static_cast<int>(std::clamp<std::int64_t>(asInt64(), std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

double GenericValue::asDouble() const {
    switch (data_.index()) {
        case kIndexString: return parseLeadingDouble(std::get<kIndexString>(data_));
        // Integers beyond 2^53 may be rounded to the nearest double.
        case kIndexInt: return static_cast<double>(std::get<kIndexInt>(data_));
        case kIndexFloat: return std::get<kIndexFloat>(data_);
        case kIndexDouble: return std::get<kIndexDouble>(data_);
        case kIndexBool: return std::get<kIndexBool>(data_) ? 1.0 : 0.0;
        default: return 0.0;
    }
}

// A held float is returned as it is; other kinds are read as a double first and then narrowed.
float GenericValue::asFloat() const {
    if (data_.index() == kIndexFloat) return std::get<kIndexFloat>(data_);
    return doubleToFloat(asDouble());
}

bool GenericValue::asBool() const {
    switch (data_.index()) {
        case kIndexString: {
            const std::string& text = std::get<kIndexString>(data_);
            const char* begin = skipBlanks(text.data(), text.data() + text.size());
            const char* end = text.data() + text.size();
            while (end != begin && isBlank(end[-1])) --end;
            // Blanks are trimmed at both ends, so " Yes " matches a word. The number test that
            // follows reads only the leading part, so "0.5x" is true.
            const std::string word(begin, end);
            if (equalsIgnoringCase(word, "true") || equalsIgnoringCase(word, "yes") || equalsIgnoringCase(word, "on"))
                return true;
            bool found = false;
            const double number = parseLeadingDouble(word, &found);
            // `found` separates "no number" from a parsed 0, though both are false here; the text
            // "nan" parses but is false as well.
            return found && number != 0 && !std::isnan(number);
        }
        case kIndexInt: return std::get<kIndexInt>(data_) != 0;
        case kIndexFloat: {
            const float f = std::get<kIndexFloat>(data_);
            return f != 0 && !std::isnan(f);
        }
        case kIndexDouble: {
            const double d = std::get<kIndexDouble>(data_);
            return d != 0 && !std::isnan(d);
        }
        case kIndexBool: return std::get<kIndexBool>(data_);
        default: return false;
    }
}

// The static empty list outlives every caller. A reference to a held list is good only until this
// value is assigned, moved from or destroyed.
const ValueList& GenericValue::asValueList() const {
    static const ValueList empty;
    if (data_.index() == kIndexList) return *std::get<kIndexList>(data_);
    return empty;
}

const ValueDict& GenericValue::asValueDict() const {
    static const ValueDict empty;
    if (data_.index() == kIndexDict) return *std::get<kIndexDict>(data_);
    return empty;
}

// The index is compared first, so the integer 1 and the double 1.0 differ, and the std::get calls
// below can rely on both sides having the same kind.
bool GenericValue::operator==(const GenericValue& other) const {
    if (data_.index() != other.data_.index()) return false;
    switch (data_.index()) {
        case 0: return true;
        case kIndexString: return std::get<kIndexString>(data_) == std::get<kIndexString>(other.data_);
        case kIndexInt: return std::get<kIndexInt>(data_) == std::get<kIndexInt>(other.data_);
        case kIndexFloat: {
            const float a = std::get<kIndexFloat>(data_), b = std::get<kIndexFloat>(other.data_);
            return a == b || (std::isnan(a) && std::isnan(b));
        }
        case kIndexDouble: {
            const double a = std::get<kIndexDouble>(data_), b = std::get<kIndexDouble>(other.data_);
            return a == b || (std::isnan(a) && std::isnan(b));
        }
        case kIndexBool: return std::get<kIndexBool>(data_) == std::get<kIndexBool>(other.data_);
        // Compares the contents, not the pointers; items come back through this operator, so NaN
        // inside a list also equals NaN.
        case kIndexList: return *std::get<kIndexList>(data_) == *std::get<kIndexList>(other.data_);
        case kIndexDict: return *std::get<kIndexDict>(data_) == *std::get<kIndexDict>(other.data_);
    }
    return false;
}

std::string GenericValue::describe() const {
    std::ostringstream out;
    describeInto(out, *this);
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const GenericValue& value) {
    describeInto(out, value);
    return out;
}

}  // namespace engine
