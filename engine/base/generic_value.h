#pragma once
// A generic value: nothing, a text, an integer, a float, a double, a boolean,
// a list of values or a string-keyed dictionary of values. Settings files and
// event payloads are made of these.
//
// Typed reads never fail: a value read as another kind gives its conversion
// to that kind (see the as...() functions), and a kind with no sensible
// conversion gives the empty or zero value.
//
// Integers are held as 64-bit numbers so that nothing read from a file is
// cut; asInt() clamps to the int range, asInt64() gives the whole number.
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class GenericValue;

using ValueList = std::vector<GenericValue>;
// Ordered by key so that a dictionary written to a file comes out in the
// same order every time: settings files are stable byte for byte and easy
// to compare; dictionaries are small, so lookups in a tree cost nothing
// next to the file read that produced them.
using ValueDict = std::map<std::string, GenericValue>;

class GenericValue {
public:
    enum class Type { None, String, Int, Float, Double, Bool, List, Dict };

    GenericValue() noexcept = default;
    GenericValue(const char* text);  // a null pointer gives the empty text
    GenericValue(std::string text);
    // Any integer type except bool (which has its own kind). Unsigned values
    // above the int64 range are clamped to its top.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    GenericValue(T number) : data_(std::in_place_index<2>, clampToInt64(number)) {}
    GenericValue(float number);
    GenericValue(double number);
    GenericValue(bool flag);
    GenericValue(ValueList list);
    GenericValue(ValueDict dict);

    GenericValue(const GenericValue& other);
    GenericValue(GenericValue&& other) noexcept;  // leaves `other` as None
    GenericValue& operator=(const GenericValue& other);
    GenericValue& operator=(GenericValue&& other) noexcept;
    ~GenericValue();

    Type getType() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return getType() == Type::None; }

    // Numbers as a property list writes them: integers in decimal, floats and
    // doubles in the shortest form that reads back to the same number
    // ("0.1", "1e+20", "nan", "inf"); bool "true"/"false"; None, list and
    // dictionary give "".
    std::string asString() const;
    // The held text itself, without a copy; null for every other kind.
    const std::string* getStringIf() const { return std::get_if<std::string>(&data_); }
    // The held dictionary itself, to change in place; null for every other kind.
    ValueDict* getDictIf() {
        auto* dict = std::get_if<std::unique_ptr<ValueDict>>(&data_);
        return dict ? dict->get() : nullptr;
    }
    // Text: leading blanks, an optional sign and decimal digits, stopping at
    // the first other character ("12abc" -> 12, "3.9" -> 3, "abc" -> 0),
    // clamped on overflow. Float and double: truncated toward zero, clamped,
    // NaN -> 0. Bool: 0/1. None, list, dictionary: 0.
    int asInt() const;
    std::int64_t asInt64() const;
    // Text: the longest leading decimal number after blanks ("2.5kg" -> 2.5),
    // else 0; "inf" and "nan" only as the whole text; independent of the C
    // locale. Integer and
    // bool convert; a double beyond the float range reads as +-infinity.
    float asFloat() const;
    double asDouble() const;
    // Text: "true", "yes" or "on" in any letter case, or a leading number
    // that is not zero ("1", "-2", "0.5"); anything else is false ("", "0",
    // "false", "no", "maybe"). Numbers: not zero (NaN is false). None, list,
    // dictionary: false.
    bool asBool() const;
    // The held list or dictionary; a shared empty one for every other kind.
    const ValueList& asValueList() const;
    const ValueDict& asValueDict() const;

    // Same kind and same content. An int and a double of equal value differ;
    // NaN equals NaN so that every value equals its copy.
    bool operator==(const GenericValue& other) const;

    // Debug text: texts quoted, lists in [], dictionaries in {}.
    std::string describe() const;

private:
    template <std::integral T>
    static std::int64_t clampToInt64(T number) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (number > static_cast<T>(std::numeric_limits<std::int64_t>::max()))
                return std::numeric_limits<std::int64_t>::max();
        }
        return static_cast<std::int64_t>(number);
    }

    // Alternatives in the order of Type. Lists and dictionaries live on the
    // heap because a value cannot hold containers of itself directly.
    std::variant<std::monostate, std::string, std::int64_t, float, double, bool,
                 std::unique_ptr<ValueList>, std::unique_ptr<ValueDict>>
        data_;
};

std::ostream& operator<<(std::ostream& out, const GenericValue& value);

}  // namespace engine
