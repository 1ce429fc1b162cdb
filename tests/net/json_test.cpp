/*
 * Checks the JSON value, object and array types from parsing to serializing, and the search for
 * one member in raw text. A parsed document is first read as the wrong kinds, then as numbers at
 * the ends of their ranges, then as text that is no JSON. Edits come next, made on copies whose
 * sources must stay as they were. The last tests cut a member out of unparsed text and hold the
 * slice against what a full parse gives for the same name. Every test builds its own documents
 * from literals, so the tests share no state and need no order.
 */
#include "net/json.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(JsonReadingTest, MissingMembersAndOtherKindsReadAsTheEmptyValueOfTheKindAsked) {
    // The names mislead on purpose: "list" holds an object and "object" holds an array. Each loop
    // below leaves out the members whose kind matches the one asked.
    const JsonValue doc = JsonValue::parse(
        R"({"id":"12","title":5,"nothing":null,"flag":1,"list":{"a":1},"object":[1,2],"text":"x","yes":true})");
    ASSERT_TRUE(doc.isObject());
    // "id" holds the text "12" and "yes" holds true, yet both read as 0: asInt neither parses
    // digits in a text nor turns a bool into a number.
    for (const char* name : {"id", "nothing", "missing", "list", "object", "text", "yes"})
        EXPECT_EQ(doc[name].asInt(), 0) << name;
    EXPECT_EQ(doc["flag"].asInt(), 1);  // a number: read as a number
    for (const char* name : {"title", "nothing", "flag", "missing", "list", "object", "yes"})
        EXPECT_EQ(doc[name].asString(), "") << name;
    // "flag" is the number 1 and still reads as false, so only a JSON true counts as true.
    for (const char* name : {"id", "title", "nothing", "flag", "missing", "list", "object", "text"})
        EXPECT_FALSE(doc[name].asBool()) << name;
    for (const char* name : {"id", "title", "nothing", "missing", "object", "text"})
        EXPECT_TRUE(doc[name].asObject().empty()) << name;
    for (const char* name : {"id", "title", "nothing", "missing", "list", "text"})
        EXPECT_TRUE(doc[name].asArray().empty()) << name;

    EXPECT_EQ(doc["text"].asString(), "x");
    EXPECT_TRUE(doc["yes"].asBool());
    EXPECT_EQ(doc["list"].asObject()["a"].asInt(), 1);
    EXPECT_EQ(doc["object"].asArray().size(), 2u);
    // A missing name is the JSON null, and so is every member below it.
    EXPECT_TRUE(doc["missing"].isNull());
    // Each step yields null again, by name or by index, so a reader can chain lookups without
    // checking the levels between.
    EXPECT_TRUE(doc["missing"]["deeper"][3].isNull());
    EXPECT_TRUE(doc["text"]["x"].isNull());
}

TEST(JsonReadingTest, RecordsReadAsTheirReadersExpect) {
    // A catalogue without a category, a book whose id is text, one without a
    // video, and a cached null.
    const JsonValue catalogue = JsonValue::parse(R"({"data":{"categories":{"1":[{"series_id":3}]}}})");
    // Categories are keyed by text, so "1" is a member name and not an index. The absent "2" reads
    // as an empty array, which a loop can walk without a check.
    EXPECT_EQ(catalogue["data"]["categories"]["1"].asArray().size(), 1u);
    EXPECT_TRUE(catalogue["data"]["categories"]["2"].asArray().empty());

    const JsonObject book = JsonObject::parse(R"({"id":"42","video":null,"thumbnail":"https://x/t.png"})");
    EXPECT_EQ(book["id"].asInt(), 0);
    const JsonObject noVideo = JsonObject::parse(R"({"id":42})");
    EXPECT_TRUE(noVideo["video"].isNull());
    // An absent member and an explicit null give the same text, so a reader going by asString
    // cannot tell them apart.
    EXPECT_EQ(noVideo["video"].asString(), book["video"].asString());
    EXPECT_EQ(noVideo["id"].asInt(), 42);

    // The text null is valid JSON, but its result looks the same as that of malformed text: isNull
    // holds for both.
    const JsonValue cachedNull = JsonValue::parse("null");
    EXPECT_TRUE(cachedNull.isNull());
    EXPECT_TRUE(cachedNull["data"].asObject().empty());
}

TEST(JsonReadingTest, NumbersReadAsEitherKindAndClampToTheRangeAsked) {
    const JsonValue doc = JsonValue::parse(
        R"({"real":42.9,"negative":-7.5,"int":7,"huge":1e30,"top":9223372036854775807,"unsigned":18446744073709551615,"bottom":-9223372036854775808})");
    EXPECT_TRUE(doc["real"].isDouble());
    EXPECT_TRUE(doc["int"].isInt());
    // 18446744073709551615 is 2^64 - 1, beyond INT64_MAX. It still counts as an integer, and
    // asInt64 clamps it further down.
    EXPECT_TRUE(doc["unsigned"].isInt());
    // Fractions are cut toward zero: 42.9 gives 42 and -7.5 gives -7, where rounding down would
    // give -8.
    EXPECT_EQ(doc["real"].asInt(), 42);
    EXPECT_EQ(doc["negative"].asInt(), -7);
    EXPECT_DOUBLE_EQ(doc["int"].asDouble(), 7.0);
    // Casting a double outside the target's range is undefined in C++, so 1e30 has to be clamped
    // before any cast.
    EXPECT_EQ(doc["huge"].asInt(), INT_MAX);
    EXPECT_EQ(doc["huge"].asInt64(), INT64_MAX);
    EXPECT_EQ(doc["top"].asInt64(), INT64_MAX);
    // Clamped, not cut to the low 32 bits, which would turn this value into -1 and "bottom" into
    // 0.
    EXPECT_EQ(doc["top"].asInt(), INT_MAX);
    EXPECT_EQ(doc["unsigned"].asInt64(), INT64_MAX);
    EXPECT_EQ(doc["bottom"].asInt64(), INT64_MIN);
    EXPECT_EQ(doc["bottom"].asInt(), INT_MIN);
}

TEST(JsonParseTest, TextThatIsNotJsonReadsAsNull) {
    // 600 levels are refused and the 500 below are accepted, so the nesting limit lies between the
    // two; its exact value is not pinned here.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // A valid start does not help: the object before "trailing" is dropped with the rest. The byte
    // 0xFF cannot occur in UTF-8, so the text holding it is refused too.
    const std::vector<std::string> texts = {
        "", "   ", "{", "nope", R"({"a":})", "[1,]", "{'a':1}", R"({"a":1} trailing)", "\"\xff\"", "NaN", deep,
    };
    for (const std::string& text : texts) {
        const JsonValue value = JsonValue::parse(text);
        EXPECT_TRUE(value.isNull()) << text.substr(0, 40);
        EXPECT_TRUE(value["data"].asObject().empty());
        EXPECT_TRUE(JsonObject::parse(text).empty());
        EXPECT_TRUE(JsonArray::parse(text).empty());
    }
    // Nesting within the limit, and brackets inside texts, are fine.
    const std::string nested = std::string(500, '[') + std::string(500, ']');
    EXPECT_TRUE(JsonValue::parse(nested).isArray());
    // A thousand brackets would exceed the limit as nesting, but inside a text they are plain
    // characters.
    EXPECT_EQ(JsonValue::parse(R"({"t":")" + std::string(1000, '[') + R"("})")["t"].asString().size(), 1000u);
    EXPECT_TRUE(JsonValue::parse(" \n{} ").isObject());
    // Valid JSON of the other kind gives the same empty container as malformed text.
    EXPECT_TRUE(JsonObject::parse("[1]").empty());
    EXPECT_TRUE(JsonArray::parse("{}").empty());
}

TEST(JsonParseTest, SerializeKeepsMemberOrderTextsAndEscapes) {
    // Written compactly and with its names out of alphabetical order, so the exact match below
    // shows that serialize neither sorts members, adds blanks nor escapes the non-ASCII character.
    const std::string text = R"({"b":1,"a":[true,null,2.5,"あ\"\\\n"],"c":{"z":{},"y":[]}})";
    const JsonValue doc = JsonValue::parse(text);
    EXPECT_EQ(doc.serialize(), text);
    EXPECT_EQ(doc["a"][3].asString(), "あ\"\\\n");
    EXPECT_EQ(JsonValue::parse(doc.serialize()), doc);
    EXPECT_EQ(doc.asObject().names(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(doc["c"].serialize(), R"({"z":{},"y":[]})");
    // Texts made in code may hold bytes that are not UTF-8: they are replaced, not thrown.
    EXPECT_EQ(JsonValue(std::string("a\xff")).serialize(), "\"a\xEF\xBF\xBD\"");
    // 0.0 / 0.0 is NaN, which JSON has no way to write.
    EXPECT_EQ(JsonValue(0.0 / 0.0).serialize(), "null");
    EXPECT_EQ(JsonValue().serialize(), "null");
}

TEST(JsonObjectTest, SetReplacesInPlaceAppendsNewNamesAndErases) {
    JsonObject object = JsonObject::parse(R"({"b":1,"a":2})");
    // "b" changes from a number to a text but stays first; "c" is new and goes to the end.
    object.set("b", "text");
    object.set("c", JsonArray());
    EXPECT_EQ(object.serialize(), R"({"b":"text","a":2,"c":[]})");
    EXPECT_TRUE(object.erase("a"));
    EXPECT_FALSE(object.erase("a"));
    EXPECT_FALSE(object.hasMember("a"));
    EXPECT_EQ(object.size(), 2u);

    std::vector<std::string> seen;
    for (const auto& [name, value] : object) seen.push_back(name + "=" + value.serialize());
    EXPECT_EQ(seen, (std::vector<std::string>{"b=\"text\"", "c=[]"}));
}

TEST(JsonObjectTest, ACopyOrAMemberTakenBeforeAChangeKeepsItsValue) {
    const JsonValue doc = JsonValue::parse(R"({"data":{"books":[{"id":1},{"id":2}]}})");
    JsonObject data = doc["data"].asObject();
    const JsonArray booksBefore = data["books"].asArray();
    JsonArray books = booksBefore;
    // Both edits go to a copy of booksBefore, which must still hold two books with id 1 in front
    // afterwards.
    books.push_back(JsonObject::parse(R"({"id":3})"));
    books.set(0, JsonObject::parse(R"({"id":9})"));
    data.set("books", books);
    // The object is stored inside itself. What goes in is its state before this call: "self" has
    // the three books but no "self" of its own, so no cycle arises.
    data.set("self", data);

    EXPECT_EQ(booksBefore.size(), 2u);
    EXPECT_EQ(booksBefore[0]["id"].asInt(), 1);
    EXPECT_EQ(doc["data"]["books"].asArray().size(), 2u);
    EXPECT_FALSE(doc["data"].asObject().hasMember("self"));
    EXPECT_EQ(data["books"][2]["id"].asInt(), 3);
    EXPECT_EQ(data["books"][0]["id"].asInt(), 9);
    EXPECT_EQ(data["self"]["books"].asArray().size(), 3u);
    EXPECT_FALSE(data["self"].asObject().hasMember("self"));
}

TEST(JsonArrayTest, IndexesOutsideTheArrayReadAsNull) {
    JsonArray array = JsonArray::parse(R"([1,"two",{"three":3}])");
    EXPECT_EQ(array.size(), 3u);
    EXPECT_TRUE(array[3].isNull());
    EXPECT_TRUE(array[-1].isNull());
    // The index is passed as int, unsigned, size_t and int64_t in this test. Each has to pick an
    // overload without ambiguity, and negative ones must not wrap round to a large position.
    EXPECT_TRUE(JsonValue(array)[std::size_t{99}].isNull());
    EXPECT_EQ(array[2u]["three"].asInt(), 3);
    EXPECT_EQ(array[std::int64_t{1}].asString(), "two");
    EXPECT_TRUE(array[std::int64_t{-5}].isNull());
    // Index 3 is one past the end of three entries; set refuses it and does not append.
    EXPECT_FALSE(array.set(3, 4));
    EXPECT_FALSE(array.erase(3));
    // Erasing the first entry moves the others down, so "two" is now at 0 and the object at 1.
    EXPECT_TRUE(array.erase(0));
    EXPECT_EQ(array[0].asString(), "two");
    EXPECT_EQ(array[1]["three"].asInt(), 3);

    int count = 0;
    // The two entries left are a text, counted as 1, and an object, counted as 10, which makes 11.
    for (const JsonValue& entry : array) count += entry.isObject() ? 10 : 1;
    EXPECT_EQ(count, 11);
    EXPECT_TRUE(JsonArray().empty());
    EXPECT_EQ(JsonArray().serialize(), "[]");
    EXPECT_EQ(JsonObject().serialize(), "{}");
}

}  // namespace

namespace {

// The slice keeps the blanks and line breaks inside the value but none around it, and a byte order
// mark before the object is skipped.
TEST(JsonMemberTextTest, AMemberIsFoundAsWrittenAndReadsAgainAsTheParseKeptIt) {
    struct Case {
        std::string text, name, slice;
    } cases[] = {
        {R"({"a":1,"b":{"c":[1,2]},"d":"x"})", "b", R"({"c":[1,2]})"},
        {"\xEF\xBB\xBF { \"a\" :\n [ 1 , {\"b\" : null} ]\r\n}", "a", R"([ 1 , {"b" : null} ])"},
        {R"({"a":1,"b":2,"a":{"z":2}})", "a", R"({"z":2})"},  // the last of a repeated name
        {R"({"\u0062\\":true,"b":false})", "b\\", "true"},    // a name written with escapes
        {R"({"s":"}\"],{","b":"{[\\"})", "b", R"("{[\\")"},  // brackets and quotes inside texts
        {R"({"n":-1.5e3})", "n", "-1.5e3"},
        {R"({"data":{"data":7}})", "data", R"({"data":7})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A string_view owns no characters; the text stays in its Case for as long as the slice is
        // read.
        const std::optional<std::string_view> slice = JsonObject::memberText(c.text, c.name);
        ASSERT_TRUE(slice.has_value());
        EXPECT_EQ(*slice, c.slice);
        // Ties both ways of reading together: for a repeated or escaped name, the search must
        // settle on the same member as the parser.
        EXPECT_EQ(JsonValue::parse(*slice), JsonValue::parse(c.text)[c.name]);
    }
}

TEST(JsonMemberTextTest, TextThatIsNoObjectOrLacksTheMemberGivesNothingAndHostileTextIsSafe) {
    const std::string deep = R"({"a":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    // 200000 opening and as many closing brackets. The depth is far beyond what parse accepts, so
    // finding a member does not mean that its slice parses to anything but null.
    EXPECT_EQ(JsonObject::memberText(deep, "a")->size(), 400000u);  // counted, not recursed into
    // Having found "b" is not enough: its value must be complete and be followed properly. In the
    // case with "c" the value 1 is whole, but the missing comma still gives nothing.
    const std::string texts[] = {
        "", "null", "[1,2]", R"("b")", "{}", R"({"a":1})", R"({"b")", R"({"b":)", R"({"b":"unterminated)",
        R"({"b":[1,2)", R"({"b" 1})", R"({"b":1 "c":2})", R"({"b\)", std::string(100000, '{'),
    };
    for (const std::string& text : texts) {
        EXPECT_FALSE(JsonObject::memberText(text, "b").has_value()) << text.substr(0, 30);
    }
}

}  // namespace
