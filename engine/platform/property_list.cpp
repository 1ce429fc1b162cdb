#include "engine/platform/property_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <system_error>

#include "engine/platform/atomic_file.h"

namespace engine {

namespace {

// Whitespace-only text is kept when it is an element's only content, so that
// <string>   </string> reads back as three blanks; blanks between elements are
// skipped by the reader below.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isBlankText(const char* text) {
    for (; *text; ++text)
        if (!isBlank(*text)) return false;
    return true;
}

// Sixteen bytes at a time, in the compiler's portable vectors (SSE2, NEON).
using Block = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kBlock = sizeof(Block);

Block loadBlock(const char* p) {
    Block bytes;
    std::memcpy(&bytes, p, kBlock);
    return bytes;
}

// Whether any byte of a comparison's result is set.
template <typename Found>
bool anyFound(const Found& found) {
    std::uint64_t halves[2];
    static_assert(sizeof found == sizeof halves);
    std::memcpy(halves, &found, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// Whether one of the block's bytes may need escaping: every byte that does
// is found; a tab or line feed also trips it. '<' and '>' differ in one bit.
bool mayNeedEscape(const char* p) {
    const Block bytes = loadBlock(p);
    return anyFound((bytes < 0x20) | (bytes == '&') | ((bytes | 2) == '>'));
}

// Whether one of the block's bytes ends or interrupts a plain run of text
// for the reader: '<', '&', CR or NUL.
bool hasTextStop(const char* p) {
    const Block bytes = loadBlock(p);
    return anyFound((bytes == '<') | (bytes == '&') | (bytes == '\r') | (bytes == 0));
}


std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// ---------------------------------------------------------------- reading

// Number texts, as <integer> and <real> hold them; false when malformed.
bool parseInteger(std::string_view text, GenericValue& out) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ptr != text.data() + text.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return false;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (ec == std::errc() && magnitude <= kMax) {
        const auto value = static_cast<std::int64_t>(magnitude);
        out = GenericValue(negative ? -value : value);
    } else if (ec == std::errc() && negative && magnitude == kMax + 1) {
        out = GenericValue(std::numeric_limits<std::int64_t>::min());
    } else {
        // Beyond 64 bits: keep the magnitude as a double rather than lose it.
        double value = 0;
        if (base == 10) {
            if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
                value = HUGE_VAL;
        } else {
            for (char c : text) value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        out = GenericValue(negative ? -value : value);
    }
    return true;
}

bool parseReal(std::string_view text, GenericValue& out) {
    text = trimmed(text);
    // Other writers spell infinity "+infinity"; from_chars takes no plus.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    if (text.empty()) return false;
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ptr != end) return false;
    if (ec == std::errc::result_out_of_range) {
        const bool negative = text.front() == '-';
        const auto e = text.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
        if (negative) value = -value;
    } else if (ec != std::errc()) {
        return false;
    }
    out = GenericValue(value);
    return true;
}

// Turns the element tree into values; any deviation from the format marks
// the whole document as damaged, so that a caller never works on half a file.
// Values can also be only checked, not built: a read of one key checks every
// entry but builds just the one asked for.
class Reader {
public:
    // The root element's dictionary node; null when the document is not a
    // property list with a dictionary at its root.
    static pugi::xml_node rootDict(const pugi::xml_document& doc) {
        pugi::xml_node root;
        for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            if (root) return {};  // more than one top-level element
            root = child;
        }
        if (!root) return {};
        pugi::xml_node dict = root;
        if (std::strcmp(root.name(), "plist") == 0) {
            dict = pugi::xml_node();
            for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
                if (isSkippable(child)) continue;
                if (child.type() != pugi::node_element || dict) return {};
                dict = child;
            }
            if (!dict) return {};
        }
        if (std::strcmp(dict.name(), "dict") != 0) return {};
        return dict;
    }

    static bool readRoot(const pugi::xml_document& doc, ValueDict& out) {
        const pugi::xml_node dict = rootDict(doc);
        return dict && readDict(dict, &out, 1);
    }

    // The whole document checked; `out` gets the root entry under `key`
    // (the last one when the key is repeated), None when there is none.
    static bool readRootEntry(const pugi::xml_document& doc, std::string_view key, GenericValue& out) {
        const pugi::xml_node dict = rootDict(doc);
        if (!dict) return false;
        return forEachEntry(dict, [&](std::string_view name, pugi::xml_node value) {
            if (name != key) return readValue(value, nullptr, 1);
            GenericValue found;
            if (!readValue(value, &found, 1)) return false;
            out = std::move(found);
            return true;
        });
    }

private:
    static bool isSkippable(pugi::xml_node node) {
        const auto type = node.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) return isBlankText(node.value());
        return type == pugi::node_comment || type == pugi::node_pi || type == pugi::node_declaration;
    }

    // The text content of a leaf element; false when it holds elements. Text
    // in one piece (the usual case) is seen where it lies; text in several
    // pieces (around comments, CDATA sections) is joined in `scratch`.
    static bool readText(pugi::xml_node node, std::string& scratch, std::string_view& out) {
        pugi::xml_node child = node.first_child();
        if (!child) {
            out = {};
            return true;
        }
        if (!child.next_sibling()) {
            const auto type = child.type();
            if (type == pugi::node_element) return false;
            out = type == pugi::node_pcdata || type == pugi::node_cdata ? std::string_view(child.value())
                                                                         : std::string_view();
            return true;
        }
        scratch.clear();
        for (; child; child = child.next_sibling()) {
            const auto type = child.type();
            if (type == pugi::node_pcdata || type == pugi::node_cdata) {
                scratch += child.value();
            } else if (type == pugi::node_element) {
                return false;
            }
        }
        out = scratch;
        return true;
    }

    // Checks one value and, when `out` is given, builds it there.
    static bool readValue(pugi::xml_node node, GenericValue* out, int depth) {
        const char* name = node.name();
        std::string scratch;
        std::string_view text;
        switch (name[0]) {
            case 's':
                if (std::strcmp(name, "string") == 0) {
                    if (!readText(node, scratch, text)) return false;
                    if (out) *out = GenericValue(std::string(text));
                    return true;
                }
                break;
            case 'i':
                if (std::strcmp(name, "integer") == 0) {
                    GenericValue number;
                    if (!readText(node, scratch, text) || !parseInteger(text, number)) return false;
                    if (out) *out = std::move(number);
                    return true;
                }
                break;
            case 'r':
                if (std::strcmp(name, "real") == 0) {
                    GenericValue number;
                    if (!readText(node, scratch, text) || !parseReal(text, number)) return false;
                    if (out) *out = std::move(number);
                    return true;
                }
                break;
            case 't':
            case 'f':
                if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
                    if (!readText(node, scratch, text) || !trimmed(text).empty()) return false;
                    if (out) *out = GenericValue(name[0] == 't');
                    return true;
                }
                break;
            case 'a':
                if (std::strcmp(name, "array") == 0) {
                    if (depth >= kMaxPropertyListDepth) return false;
                    ValueList list;
                    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                        if (isSkippable(child)) continue;
                        if (child.type() != pugi::node_element) return false;
                        if (!out) {
                            if (!readValue(child, nullptr, depth + 1)) return false;
                            continue;
                        }
                        GenericValue item;
                        if (!readValue(child, &item, depth + 1)) return false;
                        list.push_back(std::move(item));
                    }
                    if (out) *out = GenericValue(std::move(list));
                    return true;
                }
                break;
            case 'd':
                if (std::strcmp(name, "dict") == 0) {
                    if (depth >= kMaxPropertyListDepth) return false;
                    if (!out) return readDict(node, nullptr, depth + 1);
                    ValueDict dict;
                    if (!readDict(node, &dict, depth + 1)) return false;
                    *out = GenericValue(std::move(dict));
                    return true;
                }
                if (std::strcmp(name, "date") == 0) {
                    if (!readText(node, scratch, text)) return false;
                    if (out) *out = GenericValue(std::string(trimmed(text)));
                    return true;
                }
                if (std::strcmp(name, "data") == 0) {
                    if (!readText(node, scratch, text)) return false;
                    if (out) {
                        std::string bytes(text);
                        bytes.erase(std::remove_if(bytes.begin(), bytes.end(), isBlank), bytes.end());
                        *out = GenericValue(std::move(bytes));
                    }
                    return true;
                }
                break;
            default:
                break;
        }
        return false;  // unknown element
    }

    // Walks the key/value pairs of a dictionary, checking their form, and
    // hands each key and value node to `onEntry` (false: damaged).
    template <typename OnEntry>
    static bool forEachEntry(pugi::xml_node node, OnEntry&& onEntry) {
        std::string scratch;
        std::string_view key;
        pugi::xml_node child = node.first_child();
        while (child) {
            if (isSkippable(child)) {
                child = child.next_sibling();
                continue;
            }
            if (child.type() != pugi::node_element || std::strcmp(child.name(), "key") != 0) return false;
            if (!readText(child, scratch, key)) return false;
            // A key joined from pieces lives in `scratch`, which the value's
            // own reading must not overwrite: it is local to this level.
            child = child.next_sibling();
            while (child && isSkippable(child)) child = child.next_sibling();
            if (!child || child.type() != pugi::node_element) return false;  // a key without a value
            if (!onEntry(key, child)) return false;
            child = child.next_sibling();
        }
        return true;
    }

    static bool readDict(pugi::xml_node node, ValueDict* out, int depth) {
        if (!out) return forEachEntry(node, [depth](std::string_view, pugi::xml_node value) {
            return readValue(value, nullptr, depth);
        });
        return forEachEntry(node, [out, depth](std::string_view key, pugi::xml_node value) {
            GenericValue item;
            if (!readValue(value, &item, depth)) return false;
            // Our own files come sorted, so the end is the right place almost
            // always; a repeated key keeps the later value.
            out->insert_or_assign(out->end(), std::string(key), std::move(item));
            return true;
        });
    }
};

// A reader for files laid out as this file's writer lays them out (the
// settings file and our sprite sheets), without building an element tree:
// text is found with memchr, so reading costs little more than the bytes.
//
// It accepts only input whose every byte it understands, and for that input
// gives exactly what the element-tree reader gives. Anything else (a CR, a
// comment, CDATA, attributes, another declaration, an unknown entity, nesting
// near the limit, anything malformed) makes it give up, and the caller reads
// the text with the element-tree reader, which decides. So it changes
// nothing about what is accepted or refused, only how fast.
class FastReader {
    // The bytes that end or interrupt a plain run of text.
    static constexpr auto kTextStop = [] {
        std::array<bool, 256> stop{};
        for (unsigned char c : {'<', '&', '\r', '\0'}) stop[c] = true;
        return stop;
    }();

public:
    FastReader(const char* begin, const char* end) : p_(begin), end_(end) {}

    // False: not handled here.
    bool readRoot(ValueDict& out) { return document([&] { return dict(&out, 1); }); }
    bool readRootEntry(std::string_view key, GenericValue& out) {
        return document([&] {
            return entries([&](std::string_view name) {
                if (name != key) return value(nullptr, 1);
                GenericValue found;
                if (!value(&found, 1)) return false;
                out = std::move(found);
                return true;
            });
        });
    }

private:
    template <typename Body>
    bool document(Body&& body) {
        skipLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        skipBlanks();
        skipLiteral(
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
        skipBlanks();
        if (!literal("<plist version=\"1.0\">")) return false;
        skipBlanks();
        if (!body()) return false;
        skipBlanks();
        if (!literal("</plist>")) return false;
        skipBlanks();
        return p_ == end_;
    }

    bool literal(std::string_view text) {
        if (static_cast<std::size_t>(end_ - p_) < text.size() || std::memcmp(p_, text.data(), text.size()) != 0)
            return false;
        p_ += text.size();
        return true;
    }
    void skipLiteral(std::string_view text) { literal(text); }
    void skipBlanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n')) ++p_;
    }

    // The text up to the next '<', entities decoded (into `scratch` only when
    // there are any); with `decode` false they are only checked. False for
    // text this reader leaves to the other one.
    bool text(std::string& scratch, std::string_view& out, bool decode = true) {
        // One pass to the '<' that ends the text, over runs of plain bytes
        // sixteen at a time; entities are decoded where they stand, the runs
        // between them appended whole.
        const char* q = p_;
        const char* run = p_;  // the start of the run not yet appended
        bool entities = false;
        for (;;) {
            while (static_cast<std::size_t>(end_ - q) >= kBlock && !hasTextStop(q)) q += kBlock;
            const char* const stop = std::min(q + kBlock, end_);
            while (q != stop && !kTextStop[static_cast<unsigned char>(*q)]) ++q;
            if (q == end_) return false;  // no end tag
            if (q == stop) continue;
            if (*q == '<') break;
            if (*q != '&') return false;  // CR or NUL
            // The names read here are at most four long: a ';' further on
            // ends a name this reader leaves to the other one.
            const char* const window = std::min(q + 2 + kMaxEntityName, end_);
            const char* semi = q + 1;
            while (semi != window && *semi != ';') ++semi;
            if (semi == window) return false;
            const char c = entity(std::string_view(q + 1, static_cast<std::size_t>(semi - q - 1)));
            if (!c) return false;
            if (decode) {
                if (!entities) scratch.clear();
                scratch.append(run, static_cast<std::size_t>(q - run));
                scratch += c;
            }
            entities = true;
            q = run = semi + 1;
        }
        if (!entities) {
            out = std::string_view(p_, static_cast<std::size_t>(q - p_));
        } else if (decode) {
            scratch.append(run, static_cast<std::size_t>(q - run));
            out = scratch;
        } else {
            out = {};
        }
        p_ = q;
        return true;
    }
    // The longest entity name entity() takes ("quot", "apos", "#127").
    static constexpr std::ptrdiff_t kMaxEntityName = 4;
    // The character an entity stands for; 0 for one left to the other reader.
    static char entity(std::string_view name) {
        if (name == "amp") return '&';
        if (name == "lt") return '<';
        if (name == "gt") return '>';
        if (name == "quot") return '"';
        if (name == "apos") return '\'';
        return characterReference(name);
    }
    // "#<decimal>" of an ASCII character other than NUL, as the writer spells it.
    static char characterReference(std::string_view name) {
        if (name.size() < 2 || name.size() > 4 || name[0] != '#' || name[1] == '0') return 0;
        int code = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return 0;
            code = code * 10 + (c - '0');
        }
        return code <= 127 ? static_cast<char>(code) : 0;
    }

    // The rest of <name>text</name> or <name/> after "<name".
    bool leaf(std::string_view name, std::string& scratch, std::string_view& out, bool decode = true) {
        if (literal("/>")) {
            out = {};
            return true;
        }
        if (!literal(">") || !text(scratch, out, decode)) return false;
        return literal("</") && literal(name) && literal(">");
    }

    bool value(GenericValue* out, int depth) {
        if (end_ - p_ < 2 || *p_ != '<') return false;
        ++p_;
        switch (*p_) {
            case 's':
                if (literal("string")) {
                    std::string scratch;
                    std::string_view content;
                    if (!leaf("string", scratch, content, out != nullptr)) return false;
                    if (out) *out = GenericValue(std::string(content));
                    return true;
                }
                return false;
            case 'i':
                return literal("integer") && number("integer", parseInteger, out);
            case 'r':
                return literal("real") && number("real", parseReal, out);
            case 't':
                if (!literal("true/>")) return false;
                if (out) *out = GenericValue(true);
                return true;
            case 'f':
                if (!literal("false/>")) return false;
                if (out) *out = GenericValue(false);
                return true;
            case 'a':
                return literal("array") && array(out, depth);
            case 'd':
                if (!literal("dict") || depth + 1 >= kMaxPropertyListDepth) return false;
                if (!out) return dictBody(nullptr, depth + 1);
                {
                    ValueDict inner;
                    if (!dictBody(&inner, depth + 1)) return false;
                    *out = GenericValue(std::move(inner));
                }
                return true;
            default:
                return false;
        }
    }

    // The rest of an <integer> or <real> element.
    bool number(std::string_view name, bool (*parse)(std::string_view, GenericValue&), GenericValue* out) {
        std::string scratch;
        std::string_view content;
        GenericValue parsed;
        if (!leaf(name, scratch, content) || !parse(content, parsed)) return false;
        if (out) *out = std::move(parsed);
        return true;
    }

    // The rest of an <array> element. Near the depth limit the other reader decides.
    bool array(GenericValue* out, int depth) {
        if (depth + 1 >= kMaxPropertyListDepth) return false;
        if (literal("/>")) {
            if (out) *out = GenericValue(ValueList{});
            return true;
        }
        if (!literal(">")) return false;
        ValueList list;
        for (;;) {
            skipBlanks();
            if (literal("</array>")) break;
            if (!out) {
                if (!value(nullptr, depth + 1)) return false;
                continue;
            }
            GenericValue item;
            if (!value(&item, depth + 1)) return false;
            list.push_back(std::move(item));
        }
        if (out) *out = GenericValue(std::move(list));
        return true;
    }

    // A whole <dict> element.
    bool dict(ValueDict* out, int depth) { return literal("<dict") && dictBody(out, depth); }
    // The rest of a <dict> element after its "<dict".
    bool dictBody(ValueDict* out, int depth) {
        if (literal("/>")) return true;
        if (!literal(">")) return false;
        return entries(
            [&](std::string_view key) {
                if (!out) return value(nullptr, depth);
                GenericValue item;
                if (!value(&item, depth)) return false;
                // Sorted files make the end the right place; a repeated key
                // keeps the later value.
                out->insert_or_assign(out->end(), std::string(key), std::move(item));
                return true;
            },
            /*opened=*/true);
    }

    // The key/value pairs of a dictionary up to its end tag; `onEntry(key)`
    // reads the value that follows the key. Without `opened`, the
    // dictionary's start tag is read first.
    template <typename OnEntry>
    bool entries(OnEntry&& onEntry, bool opened = false) {
        if (!opened) {
            if (literal("<dict/>")) return true;
            if (!literal("<dict>")) return false;
        }
        // A key with entities is decoded here; the value's own reading
        // does not touch this.
        std::string scratch;
        for (;;) {
            skipBlanks();
            if (literal("</dict>")) return true;
            std::string_view key;
            if (!literal("<key>") || !text(scratch, key) || !literal("</key>")) return false;
            skipBlanks();
            if (!onEntry(key)) return false;
        }
    }

    const char* p_;
    const char* end_;
};

// Failures that say nothing about the file, only about this moment: no free
// descriptor, no memory, a signal. A read that meets one is no verdict on the
// file, which must then be neither replaced nor moved aside.
bool isPassingFailure(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == EINTR;
}

PropertyListStatus parseFailure(const pugi::xml_parse_result& parsed) {
    return parsed.status == pugi::status_out_of_memory ? PropertyListStatus::Unavailable
                                                       : PropertyListStatus::Damaged;
}

ValueDict convert(const pugi::xml_document& doc, const pugi::xml_parse_result& parsed, PropertyListStatus& status) {
    ValueDict dict;
    if (parsed && Reader::readRoot(doc, dict)) {
        status = PropertyListStatus::Ok;
        return dict;
    }
    status = parsed ? PropertyListStatus::Damaged : parseFailure(parsed);
    return {};
}

// A file's bytes in a buffer of pugixml's allocator, so that a document can
// parse it in place and then own it.
struct BufferDeleter {
    void operator()(char* buffer) const { pugi::get_memory_deallocation_function()(buffer); }
};
using Buffer = std::unique_ptr<char, BufferDeleter>;

// The whole file; null with `status` set when it cannot be had.
Buffer readWholeFile(const std::string& path, std::size_t& size, PropertyListStatus& status) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            status = PropertyListStatus::Missing;
        } else {
            status = isPassingFailure(errno) ? PropertyListStatus::Unavailable : PropertyListStatus::Damaged;
        }
        return nullptr;
    }
    status = PropertyListStatus::Damaged;
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > kMaxPropertyListBytes) {
        if (!statted && isPassingFailure(errno)) status = PropertyListStatus::Unavailable;
        ::close(fd);
        return nullptr;
    }
    size = static_cast<std::size_t>(info.st_size);
    Buffer buffer(static_cast<char*>(pugi::get_memory_allocation_function()(size)));
    if (!buffer) {
        ::close(fd);
        status = PropertyListStatus::Unavailable;
        return nullptr;
    }
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && isPassingFailure(errno)) status = PropertyListStatus::Unavailable;
        if (n <= 0) break;  // an error, or the file shrank under us
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != size) return nullptr;
    return buffer;
}

// Runs a read; running out of memory while building its values is a passing
// failure like any other.
template <typename Read>
auto guarded(PropertyListStatus& status, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        status = PropertyListStatus::Unavailable;
        return {};
    }
}

// ---------------------------------------------------------------- writing

// The bytes a text cannot hold as they are: the three markup characters and
// the control characters other than tab and line feed. A literal CR would
// come back as LF (XML line-end rule), so it and the other control characters
// are written as character references; NUL, which XML cannot hold, is dropped.
constexpr auto kNeedsEscape = [] {
    std::array<bool, 256> needs{};
    for (unsigned c = 0; c < 0x20; ++c) needs[c] = c != '\t' && c != '\n';
    for (unsigned char c : {'&', '<', '>'}) needs[c] = true;  // '>' keeps "]]>" out of the text
    return needs;
}();

void appendReplacement(std::string& out, unsigned char c) {
    switch (c) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        case '\0': return;
        default: {
            const char reference[] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
            if (c < 10) {
                out.append(reference, 2);
                out.append(reference + 3, 2);
            } else {
                out.append(reference, sizeof reference);
            }
        }
    }
}

// Plain runs go sixteen bytes at a time and are appended whole; most texts
// (answer texts of a megabyte) hold few bytes to replace.
void appendEscaped(std::string& out, std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* run = p;
    while (p != end) {
        while (static_cast<std::size_t>(end - p) >= kBlock && !mayNeedEscape(p)) p += kBlock;
        const char* const stop = std::min(p + kBlock, end);
        while (p != stop && !kNeedsEscape[static_cast<unsigned char>(*p)]) ++p;
        if (p == stop) continue;
        out.append(run, static_cast<std::size_t>(p - run));
        appendReplacement(out, static_cast<unsigned char>(*p));
        run = ++p;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

void appendIndent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

void appendDictBody(std::string& out, const ValueDict& dict, int depth);

void appendValue(std::string& out, const GenericValue& value, int depth) {
    using Type = GenericValue::Type;
    switch (value.getType()) {
        case Type::None: return;
        case Type::String:
            appendIndent(out, depth);
            out += "<string>";
            appendEscaped(out, *value.getStringIf());
            out += "</string>\n";
            return;
        case Type::Int:
            appendIndent(out, depth);
            out += "<integer>";
            out += value.asString();
            out += "</integer>\n";
            return;
        case Type::Float:
        case Type::Double:
            appendIndent(out, depth);
            out += "<real>";
            out += value.asString();
            out += "</real>\n";
            return;
        case Type::Bool:
            appendIndent(out, depth);
            out += value.asBool() ? "<true/>\n" : "<false/>\n";
            return;
        case Type::List: {
            const ValueList& list = value.asValueList();
            appendIndent(out, depth);
            if (std::none_of(list.begin(), list.end(), [](const GenericValue& v) { return !v.isNull(); })) {
                out += "<array/>\n";
                return;
            }
            out += "<array>\n";
            for (const auto& item : list) appendValue(out, item, depth + 1);
            appendIndent(out, depth);
            out += "</array>\n";
            return;
        }
        case Type::Dict:
            appendDictBody(out, value.asValueDict(), depth);
            return;
    }
}

void appendDictBody(std::string& out, const ValueDict& dict, int depth) {
    appendIndent(out, depth);
    if (std::none_of(dict.begin(), dict.end(), [](const auto& entry) { return !entry.second.isNull(); })) {
        out += "<dict/>\n";
        return;
    }
    out += "<dict>\n";
    for (const auto& [key, value] : dict) {
        if (value.isNull()) continue;
        appendIndent(out, depth + 1);
        out += "<key>";
        appendEscaped(out, key);
        out += "</key>\n";
        appendValue(out, value, depth + 1);
    }
    appendIndent(out, depth);
    out += "</dict>\n";
}

}  // namespace

ValueDict readPropertyList(const std::string& path) {
    PropertyListStatus status;
    return readPropertyList(path, status);
}

ValueDict readPropertyList(const std::string& path, PropertyListStatus& status) {
    return guarded(status, [&]() -> ValueDict {
        std::size_t size = 0;
        Buffer buffer = readWholeFile(path, size, status);
        if (!buffer) return {};
        ValueDict dict;
        if (FastReader(buffer.get(), buffer.get() + size).readRoot(dict)) {
            status = PropertyListStatus::Ok;
            return dict;
        }
        pugi::xml_document doc;
        // The document takes the buffer over, also when parsing fails.
        const pugi::xml_parse_result parsed = doc.load_buffer_inplace_own(buffer.release(), size, kParseOptions);
        return convert(doc, parsed, status);
    });
}

GenericValue readPropertyListValue(const std::string& path, const std::string& key, PropertyListStatus& status) {
    return guarded(status, [&]() -> GenericValue {
        std::size_t size = 0;
        Buffer buffer = readWholeFile(path, size, status);
        if (!buffer) return {};
        GenericValue value;
        if (FastReader(buffer.get(), buffer.get() + size).readRootEntry(key, value)) {
            status = PropertyListStatus::Ok;
            return value;
        }
        value = GenericValue();
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed = doc.load_buffer_inplace_own(buffer.release(), size, kParseOptions);
        if (parsed && Reader::readRootEntry(doc, key, value)) {
            status = PropertyListStatus::Ok;
            return value;
        }
        status = parsed ? PropertyListStatus::Damaged : parseFailure(parsed);
        return {};
    });
}

bool writePropertyList(const ValueDict& dict, const std::string& path) {
    const std::string text = propertyListToString(dict);
    return writeFileAtomically(path, text.data(), text.size());
}

ValueDict propertyListFromString(std::string_view xml) {
    PropertyListStatus status;
    return propertyListFromString(xml, status);
}

ValueDict propertyListFromString(std::string_view xml, PropertyListStatus& status) {
    return guarded(status, [&]() -> ValueDict {
        ValueDict dict;
        if (detail::readPropertyListFast(xml, dict)) {
            status = PropertyListStatus::Ok;
            return dict;
        }
        return detail::readPropertyListTree(xml, status);
    });
}

namespace detail {

bool readPropertyListFast(std::string_view xml, ValueDict& out) {
    out.clear();
    if (FastReader(xml.data(), xml.data() + xml.size()).readRoot(out)) return true;
    out.clear();
    return false;
}

ValueDict readPropertyListTree(std::string_view xml, PropertyListStatus& status) {
    status = PropertyListStatus::Damaged;
    if (xml.empty()) return {};
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), kParseOptions);
    return convert(doc, parsed, status);
}

}  // namespace detail

std::string propertyListToString(const ValueDict& dict) {
    std::string out;
    out.reserve(4096);
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    appendDictBody(out, dict, 0);
    out += "</plist>\n";
    return out;
}

}  // namespace engine
