/*
 * Tests the property list reader and writer against files in a temporary folder and against text
 * in memory. Much of it compares paths that must agree: a dictionary with what is read back after
 * writing, the fast reader with the element-tree reader, and the reading of one key with the
 * reading of the whole file. The reading tests also tell apart the statuses Ok, Missing, Damaged
 * and Unavailable. The writing tests make a write fail in several ways, or race, and then check
 * that one whole file is there and no temporary file is left in the folder.
 */
#include "engine/platform/property_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/settings_faults.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own and removes it afterwards, so entries() shows just what the
// test and the code under test have left there.
class PropertyListTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "plist-test-XXXXXX").string();
        // mkdtemp replaces the six X in pattern itself, so pattern is the real path from here on.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        std::error_code error;
        // A test may leave the folder read-only when it stops early, and its files could then not
        // be removed. The error_code overloads keep a file system failure from throwing in
        // TearDown.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(dir_, error);
    }

    static void writeRaw(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    static std::string readRaw(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
        return names;
    }

    std::string dir_;
};

// Every kind and the texts most likely to be damaged on the way, nested a
// few levels deep in both containers.
ValueDict richDictionary() {
    ValueDict leaf{
        {"empty", ""},
        {"blanks", "   "},
        {"padded", "  both ends  "},
        {"unicode", "日本語のテキスト ✓ 😀 Ünïcödé"},
        {"xml", "a & b < c > d \"quoted\" 'single' ]]> &amp; <!-- no comment -->"},
        {"lines", "one\r\ntwo\rthree\nfour\tfive"},
        {"control", std::string("bell\x07 and \x01")},
        {"negative", -42},
        {"zero", 0},
        {"int64max", std::numeric_limits<std::int64_t>::max()},
        {"int64min", std::numeric_limits<std::int64_t>::min()},
        {"pi", 3.141592653589793},
        {"tiny", 1e-300},
        {"huge", -1.7976931348623157e308},
        {"yes", true},
        {"no", false},
        {"emptyList", ValueList{}},
        {"emptyDict", ValueDict{}},
    };
    // Wraps the leaf six times, lists and dictionaries in turn: level 0 gives a list of the leaf,
    // 0 and "level 0", level 1 a dictionary holding that list under "down", and level 5 the
    // outermost dictionary. Each layer also carries a value of its own, so a reader that loses its
    // place on the way out is noticed.
    GenericValue deep = leaf;
    for (int level = 0; level < 6; ++level) {
        if (level % 2 == 0) {
            deep = ValueList{deep, level, "level " + std::to_string(level)};
        } else {
            deep = ValueDict{{"down", deep}, {"level", level}};
        }
    }
    // Starts from the same leaf, so its kinds of value stand at the top level too, where the test
    // of single keys asks for each one.
    ValueDict root = leaf;
    root["deep"] = deep;
    root["k&<>\"'"] = "special key";
    root[""] = "empty key";
    root["ключ"] = "unicode key";
    root["mixed"] = ValueList{1, "two", 3.5, true, ValueList{ValueList{}}, ValueDict{{"a", ValueDict{}}}};
    return root;
}

TEST_F(PropertyListTest, RoundTripKeepsEveryValue) {
    const ValueDict original = richDictionary();
    const std::string path = dir_ + "rich.plist";
    ASSERT_TRUE(writePropertyList(original, path));
    PropertyListStatus status;
    EXPECT_EQ(readPropertyList(path, status), original);
    EXPECT_EQ(status, PropertyListStatus::Ok);

    // The same through text in memory, and a second pass is byte-identical.
    const std::string text = propertyListToString(original);
    EXPECT_EQ(text, readRaw(path));
    const ValueDict fromText = propertyListFromString(text, status);
    EXPECT_EQ(status, PropertyListStatus::Ok);
    EXPECT_EQ(fromText, original);
    EXPECT_EQ(propertyListToString(fromText), text);
}

TEST_F(PropertyListTest, RealsComeBackAsExactDoubles) {
    const float f = 0.1f;
    const ValueDict original{
        {"float", f},
        {"floatThird", 1.0f / 3},
        {"double", 0.1},
        {"third", 1.0 / 3},
        {"subnormal", 5e-324},
        {"negativeZero", -0.0},
        {"inf", std::numeric_limits<double>::infinity()},
        {"minusInf", -std::numeric_limits<float>::infinity()},
        {"nan", std::nan("")},
    };
    const ValueDict back = propertyListFromString(propertyListToString(original));
    ASSERT_EQ(back.size(), original.size());
    for (const auto& [key, value] : back) {
        SCOPED_TRACE(key);
        EXPECT_EQ(value.getType(), GenericValue::Type::Double);
        const GenericValue& written = original.at(key);
        // A float is written as a real and comes back as Double, so the two are not compared
        // directly. Narrowing with asFloat must give the very float that went in, for example
        // 0.1f, which is not the double 0.1.
        if (written.getType() == GenericValue::Type::Float) {
            EXPECT_EQ(value.asFloat(), written.asFloat());
        } else {
            EXPECT_EQ(value, written);
        }
    }
    // -0.0 == 0.0 holds, so a plain comparison of the doubles would not notice a lost sign.
    EXPECT_TRUE(std::signbit(back.at("negativeZero").asDouble()));
}

TEST_F(PropertyListTest, WritesTheStandardLayout) {
    const ValueDict dict{{"name", "Mino"}, {"count", 3}, {"ratio", 0.5}, {"on", true}, {"ids", ValueList{1, 2}},
                         {"none", GenericValue()}, {"sub", ValueDict{}}};
    // Keys come out sorted whatever order they were given in, an empty dictionary becomes one
    // closed tag, and "none" with its null value is left out entirely. Tabs show the depth; the
    // entries of the root dictionary already have one.
    EXPECT_EQ(propertyListToString(dict),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>count</key>\n"
              "\t<integer>3</integer>\n"
              "\t<key>ids</key>\n"
              "\t<array>\n"
              "\t\t<integer>1</integer>\n"
              "\t\t<integer>2</integer>\n"
              "\t</array>\n"
              "\t<key>name</key>\n"
              "\t<string>Mino</string>\n"
              "\t<key>on</key>\n"
              "\t<true/>\n"
              "\t<key>ratio</key>\n"
              "\t<real>0.5</real>\n"
              "\t<key>sub</key>\n"
              "\t<dict/>\n"
              "</dict>\n"
              "</plist>\n");
    EXPECT_EQ(propertyListToString({}), propertyListToString({{"none", GenericValue()}}));
}

// Texts are escaped by runs of plain bytes, sixteen at a time: every byte that
// needs replacing is found wherever it stands in a run, at the start, the end
// or in the middle of a block of sixteen, and reads back as written.
TEST_F(PropertyListTest, EveryByteIsEscapedWhereverItStandsInAText) {
    // States the expected result for one byte, apart from the code under test: 0x07 becomes
    // "&#7;", CR becomes "&#13;" because an XML reader would turn a raw one into a line feed, NUL
    // vanishes, tab and line feed stay, and bytes from 0x80 up pass as they are even where they
    // are not valid UTF-8.
    const auto escaped = [](unsigned char c) -> std::string {
        switch (c) {
            case '&': return "&amp;";
            case '<': return "&lt;";
            case '>': return "&gt;";
            case '\0': return "";
            case '\t':
            case '\n': return std::string(1, static_cast<char>(c));
            default: return c < 0x20 ? "&#" + std::to_string(c) + ";" : std::string(1, static_cast<char>(c));
        }
    };
    const std::string before = "<dict>\n\t<key>t</key>\n\t<string>";
    const std::string after = "</string>\n</dict>\n</plist>\n";
    for (int c = 0; c < 256; ++c) {
        // Lengths just below, at and above a block of sixteen, a single byte, and two full blocks
        // with one byte over.
        for (std::size_t length : {1u, 15u, 16u, 17u, 33u}) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'x');
                text[at] = static_cast<char>(c);
                // Moves against at, so pairs at varying distances occur: with length 16, at 2 puts
                // the second one at 15 - 10 = 5. Both can fall on the same place, as with length
                // 1, and the text then holds the byte once.
                text[length - 1 - (at * 5) % length] = static_cast<char>(c);  // a second one elsewhere
                std::string expected;
                for (unsigned char b : text) expected += escaped(b);
                const std::string written = propertyListToString({{"t", text}});
                const std::size_t body = written.find(before);
                ASSERT_NE(body, std::string::npos);
                ASSERT_EQ(written.substr(body + before.size()), expected + after)
                    << "byte " << c << " at " << at << " of " << length;
                std::string back = text;
                back.erase(std::remove(back.begin(), back.end(), '\0'), back.end());
                ASSERT_EQ(propertyListFromString(written), (ValueDict{{"t", back}})) << "byte " << c;
            }
        }
    }
}

// The fast reader finds the bytes that end or interrupt a text ('<', '&', CR,
// NUL) wherever they stand in a run of sixteen, and so reads a text with one
// of them raw exactly as the element tree does, or leaves it to the tree.
TEST_F(PropertyListTest, TheFastReaderStopsAtEveryByteThatEndsATextWhereverItStands) {
    for (const char c : {'<', '&', '\r', '\0', '>', '\n'}) {
        for (std::size_t length : {1u, 15u, 16u, 17u, 40u}) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'y');
                text.insert(at, 1, c);
                const std::string written = propertyListToString({{"t", std::string(length, 'y')}});
                // The byte goes in after writing because propertyListToString would escape '<',
                // '&', '>' and CR and drop NUL.
                std::string xml = written;
                xml.replace(xml.find(std::string(length, 'y')), length, text);
                ValueDict fast;
                PropertyListStatus status;
                const ValueDict tree = detail::readPropertyListTree(xml, status);
                // The fast reader may refuse any of these texts; accepting one binds it to the
                // tree's result and to Ok.
                if (detail::readPropertyListFast(xml, fast)) {
                    EXPECT_EQ(status, PropertyListStatus::Ok) << int(c) << " at " << at << " of " << length;
                    EXPECT_EQ(fast, tree) << int(c) << " at " << at << " of " << length;
                }
            }
        }
    }
}

// Files from other writers: comments, CDATA, CRLF line ends, dates, data,
// hexadecimal integers, a plus sign on infinity, a bare dictionary root.
TEST_F(PropertyListTest, ReadsWhatOtherWritersProduce) {
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n"
        "<plist version=\"1.0\">\r\n"
        "<!-- written elsewhere -->\r\n"
        "<dict>\r\n"
        "  <key>frames</key>\r\n"
        "  <dict>\r\n"
        "    <key>a.png</key>\r\n"
        "    <dict><key>frame</key><string>{{0,0},{10,20}}</string>"
        "<key>rotated</key><false></false></dict>\r\n"
        "  </dict>\r\n"
        "  <key>cdata</key><string><![CDATA[<raw> & text]]></string>\r\n"
        "  <key>date</key><date>2024-01-02T03:04:05Z</date>\r\n"
        "  <key>data</key><data>\r\n    aGVs\r\n    bG8=\r\n  </data>\r\n"
        "  <key>hex</key><integer>0x1F</integer>\r\n"
        "  <key>padded</key><integer> -7 </integer>\r\n"
        "  <key>realInt</key><real>2</real>\r\n"
        "  <key>plusInf</key><real>+infinity</real>\r\n"
        "  <key>huge</key><integer>18446744073709551615</integer>\r\n"
        "  <key>twice</key><integer>1</integer><key>twice</key><integer>2</integer>\r\n"
        "  <key>emptyString</key><string/>\r\n"
        "</dict>\r\n"
        "</plist>\r\n";
    PropertyListStatus status;
    const ValueDict dict = propertyListFromString(text, status);
    ASSERT_EQ(status, PropertyListStatus::Ok);
    const ValueDict frame = dict.at("frames").asValueDict().at("a.png").asValueDict();
    EXPECT_EQ(frame.at("frame"), GenericValue("{{0,0},{10,20}}"));
    EXPECT_EQ(frame.at("rotated"), GenericValue(false));
    EXPECT_EQ(dict.at("cdata"), GenericValue("<raw> & text"));
    // A date is kept as its text, and data as its base64 text with the line breaks and blanks
    // removed: nothing is decoded.
    EXPECT_EQ(dict.at("date"), GenericValue("2024-01-02T03:04:05Z"));
    EXPECT_EQ(dict.at("data"), GenericValue("aGVsbG8="));
    EXPECT_EQ(dict.at("hex"), GenericValue(31));
    EXPECT_EQ(dict.at("padded"), GenericValue(-7));
    EXPECT_EQ(dict.at("realInt"), GenericValue(2.0));
    EXPECT_EQ(dict.at("plusInf"), GenericValue(std::numeric_limits<double>::infinity()));
    // 2^64 - 1 does not fit a signed 64-bit integer, so it falls back to a double instead of
    // wrapping or spoiling the file.
    EXPECT_EQ(dict.at("huge"), GenericValue(18446744073709551615.0));
    EXPECT_EQ(dict.at("twice"), GenericValue(2));
    EXPECT_EQ(dict.at("emptyString"), GenericValue(""));

    EXPECT_EQ(propertyListFromString("<dict><key>a</key><true/></dict>", status), (ValueDict{{"a", true}}));
    EXPECT_EQ(status, PropertyListStatus::Ok);
}

// Puts depth empty arrays into one another under the single key k of the root dictionary, so a
// text that is accepted has size 1.
std::string nested(int depth) {
    std::string text = "<plist><dict><key>k</key>";
    for (int i = 0; i < depth; ++i) text += "<array>";
    for (int i = 0; i < depth; ++i) text += "</array>";
    return text + "</dict></plist>";
}

TEST_F(PropertyListTest, MalformedInputReadsAsEmpty) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // The length 11 in the binary case keeps the NUL inside the string. Many cases have a key "a",
    // so that reading that key alone would find something if the damage were overlooked.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"garbage", "this is not xml at all \x01\x02\xff"},
        {"binary", std::string("bplist00\0\x01\x02", 11)},
        {"declaration only", "<?xml version=\"1.0\"?>"},
        {"truncated", head + "<dict>\n<key>a</key>\n<string>b"},
        {"cut in a tag", head + "<dict><key>a</key><str"},
        {"mismatched tags", head + "<dict><key>a</key><string>b</integer></dict></plist>"},
        {"root array", head + "<array><string>a</string></array></plist>"},
        {"root string", head + "<string>a</string></plist>"},
        {"empty plist", head + "</plist>"},
        {"two roots", head + "<dict/><dict/></plist>"},
        {"two documents", "<plist><dict/></plist><plist><dict/></plist>"},
        {"other root element", "<settings><dict/></settings>"},
        {"unknown element", head + "<dict><key>a</key><color>red</color></dict></plist>"},
        {"unknown element in array", head + "<dict><key>a</key><array><nil/></array></dict></plist>"},
        {"key without value", head + "<dict><key>a</key></dict></plist>"},
        {"value without key", head + "<dict><string>a</string></dict></plist>"},
        {"two keys", head + "<dict><key>a</key><key>b</key><string>c</string></dict></plist>"},
        {"text in dict", head + "<dict>loose<key>a</key><true/></dict></plist>"},
        {"text in array", head + "<dict><key>a</key><array>1 2</array></dict></plist>"},
        {"element in string", head + "<dict><key>a</key><string>x<b/>y</string></dict></plist>"},
        {"element in key", head + "<dict><key><b/></key><true/></dict></plist>"},
        {"bad integer", head + "<dict><key>a</key><integer>12abc</integer></dict></plist>"},
        {"empty integer", head + "<dict><key>a</key><integer/></dict></plist>"},
        {"real integer", head + "<dict><key>a</key><integer>1.5</integer></dict></plist>"},
        {"bad real", head + "<dict><key>a</key><real>fast</real></dict></plist>"},
        {"content in true", head + "<dict><key>a</key><true>no</true></dict></plist>"},
        {"too deep", nested(kMaxPropertyListDepth + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyListStatus status = PropertyListStatus::Ok;
        EXPECT_TRUE(propertyListFromString(c.text, status).empty());
        EXPECT_EQ(status, PropertyListStatus::Damaged);

        const std::string path = dir_ + "bad.plist";
        writeRaw(path, c.text);
        status = PropertyListStatus::Ok;
        EXPECT_TRUE(readPropertyList(path, status).empty());
        EXPECT_EQ(status, PropertyListStatus::Damaged);
        status = PropertyListStatus::Ok;
        EXPECT_TRUE(readPropertyListValue(path, "a", status).isNull());
        EXPECT_EQ(status, PropertyListStatus::Damaged);
        ValueDict fast;
        EXPECT_FALSE(detail::readPropertyListFast(c.text, fast));
    }
    // Just inside the limit still reads.
    PropertyListStatus status;
    // One key comes back, the chain of arrays under it: this text differs from the "too deep" one
    // in its depth alone, so the limit is what made that one fail.
    EXPECT_EQ(propertyListFromString(nested(kMaxPropertyListDepth - 2), status).size(), 1u);
    EXPECT_EQ(status, PropertyListStatus::Ok);
}

TEST_F(PropertyListTest, ReadingOneKeyGivesWhatTheWholeReadGivesAndChecksTheWholeFile) {
    const ValueDict original = richDictionary();
    const std::string path = dir_ + "rich.plist";
    ASSERT_TRUE(writePropertyList(original, path));
    PropertyListStatus status = PropertyListStatus::Damaged;
    for (const auto& [key, value] : original) {
        SCOPED_TRACE(key);
        EXPECT_EQ(readPropertyListValue(path, key, status), value);
        EXPECT_EQ(status, PropertyListStatus::Ok);
    }
    // An absent key and a damaged file both give a null value; the status is what separates them.
    EXPECT_TRUE(readPropertyListValue(path, "no such key", status).isNull());
    EXPECT_EQ(status, PropertyListStatus::Ok);

    // A repeated key gives its last value; text in pieces is joined.
    writeRaw(path, "<plist><dict><key>twice</key><integer>1</integer><key>tw<!-- -->ice</key>"
                   "<string>a<![CDATA[<b>]]>c</string></dict></plist>");
    // A comment splits the second key, yet it must match the first one once joined; its value is
    // text, CDATA and text in one, and replaces the integer 1.
    EXPECT_EQ(readPropertyListValue(path, "twice", status), GenericValue("a<b>c"));
    EXPECT_EQ(status, PropertyListStatus::Ok);

    // Damage in another entry, after the one asked for, still spoils the file.
    writeRaw(path, "<plist><dict><key>a</key><integer>1</integer><key>b</key><integer>x</integer></dict></plist>");
    // The wanted value is complete before the damage comes, yet null is returned, so one key
    // cannot be had from a file that readPropertyList rejects.
    EXPECT_TRUE(readPropertyListValue(path, "a", status).isNull());
    EXPECT_EQ(status, PropertyListStatus::Damaged);
    writeRaw(path, "<plist><dict><key>a</key><integer>1</integer><key>b</key><array><nil/></array></dict></plist>");
    EXPECT_TRUE(readPropertyListValue(path, "a", status).isNull());
    EXPECT_EQ(status, PropertyListStatus::Damaged);

    EXPECT_TRUE(readPropertyListValue(dir_ + "missing.plist", "a", status).isNull());
    EXPECT_EQ(status, PropertyListStatus::Missing);
}

// The reader without an element tree must never accept what the element-tree
// reader refuses, nor read anything differently.
// True when the fast reader took the text.
bool expectSameAsTree(const std::string& text, const std::string& what) {
    ValueDict fast;
    PropertyListStatus status;
    const ValueDict tree = detail::readPropertyListTree(text, status);
    if (detail::readPropertyListFast(text, fast)) {
        EXPECT_EQ(status, PropertyListStatus::Ok) << what;
        EXPECT_EQ(fast, tree) << what;
        return true;
    }
    // After a refusal the dictionary must hold nothing of the entries read before the reader gave
    // up, so no half-read result can pass for a whole one.
    EXPECT_TRUE(fast.empty()) << what;
    return false;
}

TEST_F(PropertyListTest, TheFastReaderTakesOurOwnFilesAndReadsThemAsTheTreeDoes) {
    for (const ValueDict& dict : {richDictionary(), ValueDict{}, ValueDict{{"a", ValueList{}}, {"b", ValueDict{}}}}) {
        const std::string text = propertyListToString(dict);
        ValueDict fast;
        ASSERT_TRUE(detail::readPropertyListFast(text, fast));
        EXPECT_EQ(fast, dict);
    }
    // Forms of other writers are left to the tree.
    for (const char* text : {"<plist version=\"1.0\"><dict><key>a</key><true></true></dict></plist>",
                             "<plist version=\"1.0\"><dict><key>a</key><string><![CDATA[x]]></string></dict></plist>",
                             "<plist version=\"1.0\">\r\n<dict/></plist>", "<dict/>",
                             "<plist version=\"1.0\"><dict><key>a</key><string>&#x41;</string></dict></plist>",
                             "<plist version=\"1.0\"><dict><!-- c --></dict></plist>"}) {
        // Each text is one that the fast reader declines. propertyListFromString must then give
        // just what the tree reader gives, so a refusal costs no data.
        ValueDict fast;
        EXPECT_FALSE(detail::readPropertyListFast(text, fast)) << text;
        PropertyListStatus status;
        EXPECT_EQ(propertyListFromString(text, status), detail::readPropertyListTree(text, status)) << text;
    }
}

// Makes 5000 random single changes to each of the two texts. Both readers get the changed text,
// and expectSameAsTree accepts either a refusal by the fast reader or full agreement.
TEST_F(PropertyListTest, TheFastReaderNeverAcceptsWhatTheTreeRefusesOrReadsItOtherwise) {
    // Every byte position of our own files, replaced, removed or doubled, with
    // the bytes that matter to the format.
    const std::string texts[] = {
        propertyListToString(richDictionary()),
        propertyListToString(ValueDict{{"k", "a&b<c>"}, {"n", -12}, {"r", 0.5}, {"t", true}, {"l", ValueList{1}}}),
    };
    const char bytes[] = {'<', '>', '/', '&', ';', '#', '\r', '\0', ' ', '\n', 'a', 'x', '"', '1', '.', '!', '?', '\x80'};
    // A fixed seed repeats the same changes in each run, so the round and position in a failure
    // message lead back to the same text. The product wraps at 32 bits, which unsigned arithmetic
    // allows.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Counts the texts the fast reader took. If it refused them all, the loop would pass without
    // comparing anything; the bound at the end rules that out.
    int taken = 0;
    for (const std::string& original : texts) {
        for (int round = 0; round < 5000; ++round) {
            std::string text = original;
            const std::size_t at = next() % text.size();
            const char byte = bytes[next() % sizeof bytes];
            switch (next() % 3) {
                case 0: text[at] = byte; break;
                case 1: text.erase(at, 1 + next() % 3); break;
                default: text.insert(at, 1, byte); break;
            }
            taken += expectSameAsTree(text, "round " + std::to_string(round) + " at " + std::to_string(at));
        }
    }
    // Many changes keep the file readable (inside texts, mostly): those are
    // the ones that test reading alike.
    EXPECT_GT(taken, 1000);
}

TEST_F(PropertyListTest, MissingAndUnreadableFilesAreTold) {
    PropertyListStatus status = PropertyListStatus::Ok;
    EXPECT_TRUE(readPropertyList(dir_ + "missing.plist", status).empty());
    EXPECT_EQ(status, PropertyListStatus::Missing);
    EXPECT_TRUE(readPropertyList(dir_ + "no/such/folder/a.plist", status).empty());
    EXPECT_EQ(status, PropertyListStatus::Missing);
    EXPECT_TRUE(readPropertyList("", status).empty());
    EXPECT_EQ(status, PropertyListStatus::Missing);

    fs::create_directory(dir_ + "folder.plist");
    // Something is there but cannot be read as a file, so this is Damaged and not Missing.
    EXPECT_TRUE(readPropertyList(dir_ + "folder.plist", status).empty());
    EXPECT_EQ(status, PropertyListStatus::Damaged);

    writeRaw(dir_ + "empty.plist", "");
    EXPECT_TRUE(readPropertyList(dir_ + "empty.plist", status).empty());
    EXPECT_EQ(status, PropertyListStatus::Damaged);

    // Too large to be ours: damaged, whether or not there is memory for it.
    writeRaw(dir_ + "huge.plist", "<plist>");
    // truncate extends the seven bytes with a hole to one byte above the limit, so the size is
    // real while hardly any disk space is used.
    ASSERT_EQ(::truncate((dir_ + "huge.plist").c_str(), kMaxPropertyListBytes + 1), 0);  // sparse
    EXPECT_TRUE(readPropertyList(dir_ + "huge.plist", status).empty());
    EXPECT_EQ(status, PropertyListStatus::Damaged);
    EXPECT_TRUE(readPropertyList(dir_ + "empty.plist").empty());
}

// A read that fails for the moment says nothing about the file: it is told
// apart from damage, so that nobody moves a good file aside for it.
TEST_F(PropertyListTest, AReadThatFailsForTheMomentIsToldApartFromDamage) {
    const std::string ours = dir_ + "ours.plist";
    ASSERT_TRUE(writePropertyList({{"a", 1}}, ours));
    // Another writer's form, with enough elements that parsing it takes
    // memory beyond the buffer.
    std::string theirs = "<plist version=\"1.0\"><!-- theirs --><dict>";
    for (int i = 0; i < 3000; ++i) theirs += "<key>k" + std::to_string(i) + "</key><integer>1</integer>";
    theirs += "</dict></plist>";
    const std::string other = dir_ + "theirs.plist";
    writeRaw(other, theirs);

    // Both ways of reading must report the failure. status is set to Ok before each, so that the
    // answer is known to be new.
    auto expectUnavailable = [&](const std::string& path, const char* what) {
        SCOPED_TRACE(what);
        PropertyListStatus status = PropertyListStatus::Ok;
        EXPECT_TRUE(readPropertyList(path, status).empty());
        EXPECT_EQ(status, PropertyListStatus::Unavailable);
        status = PropertyListStatus::Ok;
        EXPECT_TRUE(readPropertyListValue(path, "a", status).isNull());
        EXPECT_EQ(status, PropertyListStatus::Unavailable);
    };
    {
        // The faults last as long as their object, so each one has a block of its own and is gone
        // before the next begins.
        test_faults::NoFreeDescriptors noDescriptors;
        ASSERT_TRUE(noDescriptors.full());
        expectUnavailable(ours, "no free descriptor");
        // Whether a file is missing cannot be told either.
        expectUnavailable(dir_ + "missing.plist", "no free descriptor, missing file");
    }
    {
        test_faults::FailingReads noMemory(test_faults::FailingReads::next(2));
        expectUnavailable(ours, "no memory for the buffer");
    }
    {
        // The buffer is had, the parser runs out.
        std::set<int> parser;
        // The set starts at 2: count 1, the buffer, is left to succeed, so that the failure comes
        // while parsing.
        for (int n = 2; n < 1000; ++n) parser.insert(n);
        test_faults::FailingReads noMemory(parser);
        PropertyListStatus status = PropertyListStatus::Ok;
        EXPECT_TRUE(readPropertyList(other, status).empty());
        EXPECT_EQ(status, PropertyListStatus::Unavailable);
    }
    {
        test_faults::FailingReads noMemory(test_faults::FailingReads::next(1000));
        PropertyListStatus status = PropertyListStatus::Ok;
        // Text in memory needs no file, yet parsing it can run out of memory as well and must give
        // the same status.
        EXPECT_TRUE(propertyListFromString(theirs, status).empty());
        EXPECT_EQ(status, PropertyListStatus::Unavailable);
    }
    // Once the failure has passed, both read again.
    PropertyListStatus status;
    EXPECT_EQ(readPropertyList(ours, status), (ValueDict{{"a", 1}}));
    EXPECT_EQ(status, PropertyListStatus::Ok);
    EXPECT_EQ(readPropertyList(other, status).size(), 3000u);
    EXPECT_EQ(status, PropertyListStatus::Ok);
}

TEST_F(PropertyListTest, ReplacingAFileLeavesNoTemporaryFile) {
    const std::string path = dir_ + "savedata.db";
    ASSERT_TRUE(writePropertyList({{"a", 1}}, path));
    ::chmod(path.c_str(), 0640);
    // Replaces the file whose mode was just changed to 0640. That mode differs from the 0600 of a
    // new file, so the check below can tell a kept mode from a fresh one.
    ASSERT_TRUE(writePropertyList({{"b", "two"}}, path));
    EXPECT_EQ(readPropertyList(path), (ValueDict{{"b", "two"}}));
    EXPECT_EQ(entries(), std::set<std::string>{"savedata.db"});

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "a replaced file keeps its mode";
    ASSERT_TRUE(writePropertyList({}, dir_ + "new.plist"));
    ASSERT_EQ(::stat((dir_ + "new.plist").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a new file is private";
}

TEST_F(PropertyListTest, FailedWriteKeepsTheOldFile) {
    const ValueDict next{{"new", "value"}};
    fs::create_directory(dir_ + "folder");
    writeRaw(dir_ + "folder/inside", "kept");
    writeRaw(dir_ + "plain", "plain file");
    // Paths that cannot be written whoever runs the test, since none of them depends on
    // permissions.
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"target is a folder", dir_ + "folder"},
        {"target ends with a slash", dir_ + "folder/"},
        {"missing parent", dir_ + "missing/settings.plist"},
        {"parent is a file", dir_ + "plain/settings.plist"},
        {"empty path", ""},
    };
    // Taken once the folder and the plain file exist, so any later difference comes from a failed
    // write.
    const std::set<std::string> before = entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(writePropertyList(next, c.path));
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(readRaw(dir_ + "folder/inside"), "kept");
        EXPECT_EQ(readRaw(dir_ + "plain"), "plain file");
    }
}

// A write that fails half way (here: the file-size limit, which holds for
// root too) must leave the old file as it was.
TEST_F(PropertyListTest, WriteCutShortKeepsTheOldFile) {
    const std::string path = dir_ + "savedata.db";
    const ValueDict old{{"dataUUID", "1234"}, {"dataSound", true}};
    ASSERT_TRUE(writePropertyList(old, path));
    const std::string oldBytes = readRaw(path);

    // Over 200000 bytes of text, far above the limit of 4096, so the write cannot be completed.
    ValueDict big;
    for (int i = 0; i < 2000; ++i) big["key" + std::to_string(i)] = std::string(100, 'x');

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error that writePropertyList can report.
    auto* previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Lowers the soft limit alone; the hard one stays, so the old value can be set again without
    // privileges.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Kept in a variable because limit and handler are put back before any check: they hold for
    // the whole process, including what the test framework may write.
    const bool written = writePropertyList(big, path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readRaw(path), oldBytes);
    EXPECT_EQ(readPropertyList(path), old);
    EXPECT_EQ(entries(), std::set<std::string>{"savedata.db"});
}

TEST_F(PropertyListTest, ReadOnlyFolderKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::string path = dir_ + "savedata.db";
    ASSERT_TRUE(writePropertyList({{"a", 1}}, path));
    // Without write permission on the folder no file can be created in it or renamed, though
    // savedata.db itself could still be opened for writing. So the write must fail and not fall
    // back to changing the old file in place.
    ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
    EXPECT_FALSE(writePropertyList({{"b", 2}}, path));
    ::chmod(dir_.c_str(), 0700);
    EXPECT_EQ(readPropertyList(path), (ValueDict{{"a", 1}}));
    EXPECT_EQ(entries(), std::set<std::string>{"savedata.db"});
}

// Writers racing on one file each use their own temporary file: the result
// is always one whole dictionary, never a mix or a leftover.
TEST_F(PropertyListTest, ConcurrentWritersNeverMixFiles) {
    const std::string path = dir_ + "shared.plist";
    // Counted by several threads at once and checked after the join, so the threads make no test
    // assertions themselves.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while threads run; path and failures are shared
        // by reference and outlive the join below.
        threads.emplace_back([&, t] {
            ValueDict dict;
            // Each writer has its own 200 keys and one value, its number. A mix of two writers
            // would show as a size other than 200 or as two different values.
            for (int i = 0; i < 200; ++i) dict["writer" + std::to_string(t) + "_" + std::to_string(i)] = t;
            for (int round = 0; round < 20; ++round)
                if (!writePropertyList(dict, path)) ++failures;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    PropertyListStatus status;
    const ValueDict result = readPropertyList(path, status);
    ASSERT_EQ(status, PropertyListStatus::Ok);
    ASSERT_EQ(result.size(), 200u);
    // Which writer came last is open, so its number is taken from the first entry; the size check
    // above makes sure there is one.
    const int writer = result.begin()->second.asInt();
    for (const auto& [key, value] : result) EXPECT_EQ(value.asInt(), writer) << key;
    EXPECT_EQ(entries(), std::set<std::string>{"shared.plist"});
}

}  // namespace
}  // namespace engine
