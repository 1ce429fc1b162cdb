/*
 * Pins down how a value that can hold nothing, a number, a bool, text, a list or a dictionary is
 * built, read, compared, copied and moved. The kind is fixed by the constructor, and typed reads
 * convert from it without failing: what cannot be converted reads as zero, false or empty, and
 * integers out of range stop at the nearest limit. Most tests walk a table of cases, where one row
 * feeds several reads. Number text gets a test of its own, because it has to survive the way out
 * and back without loss.
 */
#include "engine/base/generic_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace engine {
namespace {

using Type = GenericValue::Type;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

TEST(GenericValueTest, EachConstructorMakesItsOwnKind) {
    const std::size_t count = 3;
    // 2 to the 40th does not fit 32 bits, so reading it back below shows that the Int kind stores
    // 64.
    const long long big = 1LL << 40;
    struct Case {
        GenericValue value;
        Type type;
    } cases[] = {
        {GenericValue(), Type::None},
        {GenericValue("text"), Type::String},  // a literal is text, not a bool
        {GenericValue(std::string("text")), Type::String},
        {GenericValue(static_cast<const char*>(nullptr)), Type::String},
        {GenericValue(5), Type::Int},
        {GenericValue(count), Type::Int},
        {GenericValue(big), Type::Int},
        {GenericValue('a'), Type::Int},
        {GenericValue(1.5f), Type::Float},
        {GenericValue(1.5), Type::Double},
        {GenericValue(true), Type::Bool},
        {GenericValue(ValueList{1, 2}), Type::List},
        {GenericValue(ValueDict{{"a", 1}}), Type::Dict},
    };
    for (const auto& c : cases) {
        // The value is streamed into the message because the loop gives no other hint of which row
        // failed.
        EXPECT_EQ(c.value.getType(), c.type) << c.value;
        EXPECT_EQ(c.value.isNull(), c.type == Type::None) << c.value;
    }
    // A null pointer counts as empty text, not as None, so it must not reach a std::string
    // constructor unchecked.
    EXPECT_EQ(GenericValue(static_cast<const char*>(nullptr)).asString(), "");
    EXPECT_EQ(GenericValue(big).asInt64(), big);
    // The largest unsigned value has no signed counterpart. It stops at the signed maximum; a
    // plain cast would give -1.
    EXPECT_EQ(GenericValue(std::numeric_limits<std::uint64_t>::max()).asInt64(),
              std::numeric_limits<std::int64_t>::max());
}

TEST(GenericValueTest, TypedReadsConvert) {
    // Each row holds one value and what the string, integer, floating and bool reads make of it.
    // Lists and dictionaries read as empty text and zeros, even when they have elements.
    struct Case {
        GenericValue value;
        // Text comes back untouched, blanks included. Numbers use a short form: 0.0 gives "0",
        // 2.5f gives "2.5" and 1e20 gives "1e+20".
        std::string text;
        // Text is read as leading blanks, a sign and digits, up to the first other character: "
        // -17kg" gives -17, "3.9" gives 3 and "1e999" gives 1, since the exponent is not looked
        // at. A stored double is cut toward zero instead, so -2.99 gives -2. Both stop at the int
        // limits. Infinity differs by kind: the word gives 0, while a stored -infinity gives the
        // minimum.
        int integer;
        // Here the exponent counts, so "1e999" overflows to infinity and "1e-999" sinks to 0.
        // Trailing text is dropped as for integers.
        double real;
        // Text is true when its number is not zero or when it is true, yes or on, whatever the
        // case and the blanks around it. That makes "0.0", "1e-999" and "abc" false, and "-0.5"
        // true although its integer read is 0.
        bool flag;
    } cases[] = {
        {GenericValue(), "", 0, 0, false},
        {GenericValue(""), "", 0, 0, false},
        {GenericValue("42"), "42", 42, 42, true},
        {GenericValue("  -17kg"), "  -17kg", -17, -17, true},
        {GenericValue("+5"), "+5", 5, 5, true},
        {GenericValue("3.9"), "3.9", 3, 3.9, true},
        {GenericValue("-0.5"), "-0.5", 0, -0.5, true},
        {GenericValue(".5"), ".5", 0, 0.5, true},
        {GenericValue("0"), "0", 0, 0, false},
        {GenericValue("0.0"), "0.0", 0, 0, false},
        {GenericValue("abc"), "abc", 0, 0, false},
        {GenericValue("true"), "true", 0, 0, true},
        {GenericValue("YES"), "YES", 0, 0, true},
        {GenericValue(" On "), " On ", 0, 0, true},
        {GenericValue("false"), "false", 0, 0, false},
        {GenericValue("no"), "no", 0, 0, false},
        {GenericValue("info"), "info", 0, 0, false},  // a word, not infinity
        {GenericValue(" inf "), " inf ", 0, kInf, true},
        {GenericValue("-infinity"), "-infinity", 0, -kInf, true},
        {GenericValue("99999999999"), "99999999999", kIntMax, 99999999999.0, true},
        {GenericValue("-99999999999999999999999"), "-99999999999999999999999", kIntMin, -1e23, true},
        {GenericValue("1e999"), "1e999", 1, kInf, true},
        {GenericValue("1e-999"), "1e-999", 1, 0, false},
        {GenericValue(7), "7", 7, 7, true},
        {GenericValue(-3), "-3", -3, -3, true},
        {GenericValue(0), "0", 0, 0, false},
        {GenericValue(std::int64_t{5000000000}), "5000000000", kIntMax, 5e9, true},
        {GenericValue(std::int64_t{-5000000000}), "-5000000000", kIntMin, -5e9, true},
        {GenericValue(2.5f), "2.5", 2, 2.5, true},
        {GenericValue(-0.25f), "-0.25", 0, -0.25, true},
        {GenericValue(0.1), "0.1", 0, 0.1, true},
        {GenericValue(-2.99), "-2.99", -2, -2.99, true},
        {GenericValue(1e20), "1e+20", kIntMax, 1e20, true},
        {GenericValue(-kInf), "-inf", kIntMin, -kInf, true},
        {GenericValue(0.0), "0", 0, 0, false},
        {GenericValue(true), "true", 1, 1, true},
        {GenericValue(false), "false", 0, 0, false},
        {GenericValue(ValueList{1}), "", 0, 0, false},
        {GenericValue(ValueDict{{"a", 1}}), "", 0, 0, false},
    };
    for (const auto& c : cases) {
        // Several rows read as empty text, so asString() could not tell them apart in a failure
        // message.
        SCOPED_TRACE(c.value.describe());
        EXPECT_EQ(c.value.asString(), c.text);
        EXPECT_EQ(c.value.asInt(), c.integer);
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.real);
        // The expected float is the double column narrowed, which saves a column of its own.
        EXPECT_FLOAT_EQ(c.value.asFloat(), static_cast<float>(c.real));
        EXPECT_EQ(c.value.asBool(), c.flag);
    }
}

TEST(GenericValueTest, Int64ReadsKeepTheWholeNumber) {
    // The minimum has no positive twin in 64 bits, so a parser that reads the digits first and
    // negates afterwards would overflow. The next line is one above the maximum and has to stop
    // there.
    EXPECT_EQ(GenericValue("-9223372036854775808").asInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(GenericValue("9223372036854775808").asInt64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(GenericValue(std::int64_t{1} << 62).asInt64(), std::int64_t{1} << 62);
    // Casting a double outside the integer's range is undefined in C++, as is casting NaN, so both
    // need a check before the cast.
    EXPECT_EQ(GenericValue(1e300).asInt64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(GenericValue(std::nan("")).asInt64(), 0);
}

TEST(GenericValueTest, NotANumberAndOverflowingFloats) {
    const GenericValue nan(std::nan(""));
    EXPECT_EQ(nan.asString(), "nan");
    EXPECT_EQ(nan.asInt(), 0);
    // NaN compares unequal to zero, so a bare "not zero" test would give true here.
    EXPECT_FALSE(nan.asBool());
    EXPECT_TRUE(std::isnan(GenericValue("nan").asDouble()));
    EXPECT_EQ(GenericValue(1e300).asFloat(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(GenericValue(-1e300).asFloat(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(GenericValue("0.1").asFloat(), 0.1f);
}

// The text of a number is what a property list stores, read back as a
// double: every float and double must come back bit for bit.
TEST(GenericValueTest, NumberTextReadsBackExactly) {
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    int checked = 0;
    while (checked < 20000) {
        // Random bits rather than random numbers spread the samples over the exponents, very small
        // and very large ones included.
        const std::uint64_t bits = random();
        float f;
        double d;
        const auto low = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &low, sizeof f);
        std::memcpy(&d, &bits, sizeof d);
        // Infinities are left out, and NaN would fail the comparisons below because it never
        // equals itself.
        if (!std::isfinite(f) || !std::isfinite(d)) continue;
        ++checked;
        // The float's text goes through a double before it is narrowed, as it does when read from
        // a property list, so its digits must also survive that detour.
        const double fBack = GenericValue(GenericValue(f).asString()).asDouble();
        ASSERT_EQ(GenericValue(fBack).asFloat(), f) << GenericValue(f).asString();
        ASSERT_EQ(GenericValue(GenericValue(d).asString()).asDouble(), d) << GenericValue(d).asString();
    }
    // Values that are hard to print: repeating fractions, numbers below the normal range down to
    // the smallest double, the largest one, and one with more digits than the six a stream prints
    // by default.
    for (double d : {0.1, 1.0 / 3, 1e-310, 5e-324, std::numeric_limits<double>::max(), -123456789.125})
        EXPECT_EQ(GenericValue(GenericValue(d).asString()).asDouble(), d);
}

TEST(GenericValueTest, ContainerReadsAreEmptyForOtherKinds) {
    const GenericValue list(ValueList{1, "two", ValueList{3.0}});
    const GenericValue dict(ValueDict{{"k", "v"}});
    EXPECT_EQ(list.asValueList().size(), 3u);
    EXPECT_EQ(list.asValueList()[2].asValueList()[0], GenericValue(3.0));
    EXPECT_EQ(dict.asValueDict().at("k"), GenericValue("v"));
    EXPECT_TRUE(list.asValueDict().empty());
    EXPECT_TRUE(dict.asValueList().empty());
    // The text "[1]" is not parsed as a list; a container read looks at the kind alone.
    for (const GenericValue& other : {GenericValue(), GenericValue("[1]"), GenericValue(1), GenericValue(true)}) {
        EXPECT_TRUE(other.asValueList().empty());
        EXPECT_TRUE(other.asValueDict().empty());
    }
}

TEST(GenericValueTest, EqualityNeedsSameKindAndContent) {
    const ValueDict nested{{"a", ValueList{1, ValueDict{{"b", "c"}}}}};
    ValueDict changedDeep = nested;
    // The single difference is three levels down, so equality has to descend through dictionary,
    // list and dictionary to find it.
    changedDeep["a"] = ValueList{1, ValueDict{{"b", "d"}}};
    struct Case {
        GenericValue left, right;
        bool equal;
    } cases[] = {
        {GenericValue(), GenericValue(), true},
        {GenericValue(1), GenericValue(1), true},
        {GenericValue(1), GenericValue(1.0), false},
        {GenericValue(1), GenericValue(true), false},
        {GenericValue(1), GenericValue("1"), false},
        {GenericValue(0.5f), GenericValue(0.5), false},
        {GenericValue(std::nan("")), GenericValue(std::nan("")), true},
        {GenericValue(""), GenericValue(), false},
        {GenericValue(ValueList{}), GenericValue(ValueDict{}), false},
        {GenericValue(nested), GenericValue(nested), true},
        {GenericValue(nested), GenericValue(changedDeep), false},
        {GenericValue(ValueList{1, 2}), GenericValue(ValueList{2, 1}), false},
    };
    for (const auto& c : cases) {
        // Both directions are compared, so an order-dependent result fails. Kind comes before
        // content, which keeps 1 apart from 1.0, and NaN equals NaN here, unlike in plain doubles.
        EXPECT_EQ(c.left == c.right, c.equal) << c.left << " vs " << c.right;
        EXPECT_EQ(c.right == c.left, c.equal) << c.right << " vs " << c.left;
    }
}

TEST(GenericValueTest, CopiesAreDeepAndMovesEmptyTheSource) {
    ValueDict inner{{"x", 1}};
    GenericValue original(ValueDict{{"inner", inner}, {"list", ValueList{"a"}}});
    GenericValue copy = original;
    // Replacing the original would change the copy too if they shared their containers; the copy
    // must still read 1, not 2.
    original = GenericValue(ValueDict{{"inner", ValueDict{{"x", 2}}}});
    EXPECT_EQ(copy.asValueDict().at("inner").asValueDict().at("x").asInt(), 1);
    EXPECT_EQ(copy.asValueDict().at("list").asValueList()[0].asString(), "a");

    GenericValue moved = std::move(copy);
    EXPECT_TRUE(copy.isNull());  // NOLINT(bugprone-use-after-move): moved-from is defined as None
    EXPECT_EQ(moved.asValueDict().size(), 2u);

    // Assigning a value from inside itself must copy before dropping the old.
    GenericValue list(ValueList{ValueList{"deep"}, 2});
    list = list.asValueList()[0];
    EXPECT_EQ(list, GenericValue(ValueList{"deep"}));
    GenericValue& self = list;
    // The alias makes this a self-assignment. Clearing the target before reading the source would
    // lose the list.
    list = self;
    EXPECT_EQ(list, GenericValue(ValueList{"deep"}));
}

}  // namespace
}  // namespace engine
