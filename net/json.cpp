/*
 * Gives JSON text and trees a forgiving value interface: a wrong type, a missing member or
 * unreadable text yields null, zero or an empty container instead of an exception. Values, objects
 * and arrays hold a node pointing into a shared tree, so reading a member hands out another view
 * of that tree, and writing first passes through mutableTree, which copies whatever is shared.
 * JsonObject::memberText works apart from the trees, scanning the raw text for positions.
 */
#include "net/json.h"

#include <cmath>
#include <limits>

namespace json_detail {

// node_ is set from root_, so root_ must stay declared before node_.
Node::Node(Tree tree) : root_(std::make_shared<Tree>(std::move(tree))), node_(root_.get()) {}

// Copy on write: the tree may be changed in place only when this node is its single owner and
// stands at its root. Otherwise just the part under node_ is copied into a new root. An object
// taken from a parsed answer by asObject therefore leaves the answer untouched when it is changed.
// A node without an owner, such as an empty container's, also takes the copying path, so the
// static trees are never written.
Tree& Node::mutableTree() {
    if (!root_ || root_.use_count() != 1 || node_ != root_.get()) {
        root_ = std::make_shared<Tree>(*node_);
        node_ = root_.get();
    }
    return *root_;
}

const Tree& Node::nullTree() {
    static const Tree tree;
    return tree;
}

// One constant tree serves all default objects, which point at it without owning it and so need no
// allocation until their first change.
const Tree& Node::emptyObjectTree() {
    static const Tree tree = Tree::object();
    return tree;
}

const Tree& Node::emptyArrayTree() {
    static const Tree tree = Tree::array();
    return tree;
}

}  // namespace json_detail

namespace {

using json_detail::Node;
using json_detail::Tree;

// Nesting depth of a text, counting brackets outside strings; stops counting
// once past the limit.
bool nestsTooDeep(std::string_view text) {
    // Run before parsing, because copying and dumping a tree recurse once per level and a very
    // deep text could exhaust the stack. "[[1]]" reaches depth 2, while the bracket in ["["] is
    // text and is not counted. Malformed text needs no care here, since the parser refuses it
    // afterwards.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > Node::kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// A scan of JSON text as written, for memberText: positions only, no values.
class TextScan {
public:
    // Holds only a view: the text must outlive the scan and the slices cut from it.
    explicit TextScan(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    std::size_t pos() const { return pos_; }
    std::string_view slice(std::size_t from) const { return text_.substr(from, pos_ - from); }

    void skipByteOrderMark() {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }
    void skipSpace() {
        while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool take(char c) {
        // peek gives '\0' at the end as well as for a real zero byte, hence the second test.
        if (peek() != c || atEnd()) return false;
        ++pos_;
        return true;
    }
    // From an opening quote past its closing one: the next quote that an
    // even run of backslashes leads.
    bool skipString() {
        if (!take('"')) return false;
        for (;;) {
            const std::size_t quote = text_.find('"', pos_);
            if (quote == std::string_view::npos) {
                pos_ = text_.size();
                return false;
            }
            // An odd run means the quote itself is escaped. In "a\"b" the first quote found has
            // one backslash before it, so the search goes on; in "a\\" the run is two, an escaped
            // backslash, and the quote closes the string. Counting stops at pos_, so it never
            // reaches back past the opening quote.
            std::size_t backslashes = 0;
            while (quote - backslashes > pos_ && text_[quote - backslashes - 1] == '\\') ++backslashes;
            pos_ = quote + 1;
            if (backslashes % 2 == 0) return true;
        }
    }
    // Past one value; nesting is counted, not recursed into.
    bool skipValue() {
        const char first = peek();
        if (first == '"') return skipString();
        if (first != '{' && first != '[') {
            // A number or literal runs to the next delimiter and is not checked for validity; an
            // empty run, as in {"a":,}, fails.
            const std::size_t start = pos_;
            while (!atEnd() && std::string_view(",}] \t\r\n").find(text_[pos_]) == std::string_view::npos) ++pos_;
            return pos_ > start;
        }
        // The first character is known to open a bracket, so depth is 1 before any closing one can
        // lower it. Strings are skipped whole, which keeps brackets inside them out of the count.
        std::size_t depth = 0;
        while (!atEnd()) {
            const char c = text_[pos_];
            if (c == '"') {
                if (!skipString()) return false;
                continue;
            }
            ++pos_;
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return true;
            }
        }
        return false;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A member name as written (quotes included) read as the text it stands for.
std::string nameOf(std::string_view quoted) {
    if (quoted.find('\\') == std::string_view::npos) return std::string(quoted.substr(1, quoted.size() - 2));
    const Tree name = Tree::parse(quoted.begin(), quoted.end(), nullptr, /*allow_exceptions=*/false);
    return name.is_string() ? name.get<std::string>() : std::string();
}

// Compact output; bytes that are not valid UTF-8 become the replacement character, where the
// library's default handler would throw.
std::string dump(const Tree& tree) { return tree.dump(-1, ' ', false, Tree::error_handler_t::replace); }

}  // namespace

// ---------------------------------------------------------------- JsonValue

JsonValue::JsonValue(const char* text) {
    // A null pointer keeps the default value, since building a string from it would be undefined.
    if (text) node_ = Node(Tree(text));
}
JsonValue::JsonValue(std::string text) : node_(Tree(std::move(text))) {}
JsonValue::JsonValue(std::string_view text) : node_(Tree(std::string(text))) {}
JsonValue::JsonValue(double number) {
    // JSON has no form for NaN or infinity, so these keep the default value.
    if (std::isfinite(number)) node_ = Node(Tree(number));
}
JsonValue::JsonValue(bool flag) : node_(Tree(flag)) {}
JsonValue::JsonValue(const JsonObject& object) : node_(object.node_) {}
JsonValue::JsonValue(const JsonArray& array) : node_(array.node_) {}

// A failed parse and the text "null" both give a null value, so callers cannot tell them apart by
// the result. Syntax errors come back as a discarded tree rather than an exception; the catch is
// for what can still throw, such as a failed allocation.
JsonValue JsonValue::parse(std::string_view text) {
    if (nestsTooDeep(text)) return {};
    try {
        Tree tree = Tree::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (tree.is_discarded()) return {};
        return JsonValue(Node(std::move(tree)));
    } catch (const std::exception&) {
        return {};
    }
}

std::string JsonValue::serialize() const { return dump(node_.tree()); }

JsonValue::Type JsonValue::getType() const {
    switch (node_.tree().type()) {
        case Tree::value_t::string: return Type::String;
        case Tree::value_t::boolean: return Type::Boolean;
        // The parser stores 5 as unsigned and -5 as signed; both count as Integer.
        case Tree::value_t::number_integer:
        case Tree::value_t::number_unsigned: return Type::Integer;
        case Tree::value_t::number_float: return Type::Double;
        case Tree::value_t::object: return Type::Object;
        case Tree::value_t::array: return Type::Array;
        default: return Type::Null;
    }
}

// No conversion takes place: the number 12 gives an empty string, not "12".
std::string JsonValue::asString() const {
    const Tree& tree = node_.tree();
    return tree.is_string() ? tree.get_ref<const std::string&>() : std::string();
}

std::int64_t JsonValue::asInt64() const {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const Tree& tree = node_.tree();
    switch (tree.type()) {
        case Tree::value_t::number_integer: return tree.get<std::int64_t>();
        case Tree::value_t::number_unsigned: {
            const auto value = tree.get<std::uint64_t>();
            // Values above the signed range are held at its maximum instead of wrapping to
            // negative.
            return value > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(value);
        }
        case Tree::value_t::number_float: {
            // Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
            const double value = std::trunc(tree.get<double>());
            // As a double this constant rounds up to 2^63, the first value that no longer fits, so
            // the test must be >=; casting such a value would be undefined.
            if (value >= 9223372036854775807.0) return kMax;
            if (value <= -9223372036854775808.0) return kMin;
            return static_cast<std::int64_t>(value);
        }
        default: return 0;
    }
}

// Clamps rather than wraps: 3000000000 gives 2147483647.
int JsonValue::asInt() const {
    const std::int64_t value = asInt64();
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Integers beyond 2^53 may lose their last digits here; asInt64 keeps them.
double JsonValue::asDouble() const {
    const Tree& tree = node_.tree();
    return tree.is_number() ? tree.get<double>() : 0.0;
}

// Only a real true counts; the number 1 and the string "true" give false.
bool JsonValue::asBool() const {
    const Tree& tree = node_.tree();
    return tree.is_boolean() && tree.get<bool>();
}

JsonObject JsonValue::asObject() const { return isObject() ? JsonObject(node_) : JsonObject(); }
JsonArray JsonValue::asArray() const { return isArray() ? JsonArray(node_) : JsonArray(); }

// Since a missing name or a non-object gives null, which can be indexed again, chains such as
// v["a"]["b"] need no checks between steps.
JsonValue JsonValue::operator[](std::string_view name) const {
    const Tree& tree = node_.tree();
    if (!tree.is_object()) return {};
    const auto it = tree.find(name);
    return it == tree.end() ? JsonValue() : JsonValue(node_.child(&*it));
}

JsonValue JsonValue::at(std::size_t index) const {
    const Tree& tree = node_.tree();
    // The library does not check the index of a constant array, so the bound must be tested first.
    if (!tree.is_array() || index >= tree.size()) return {};
    return JsonValue(node_.child(&tree[index]));
}

// Compares content, not identity; the library compares numbers by value, so 1 equals 1.0.
bool JsonValue::operator==(const JsonValue& other) const { return node_.tree() == other.node_.tree(); }

// ---------------------------------------------------------------- JsonObject

JsonObject::JsonObject() : node_(nullptr, &Node::emptyObjectTree()) {}

std::size_t JsonObject::size() const { return node_.tree().size(); }

bool JsonObject::hasMember(std::string_view name) const { return node_.tree().contains(name); }

JsonValue JsonObject::operator[](std::string_view name) const { return JsonValue(*this)[name]; }

// Stores a copy of the value. Even a value taken from this same object is fine: it shares the
// tree, so mutableTree writes to a fresh copy while the value keeps the old one alive.
void JsonObject::set(const std::string& name, const JsonValue& value) {
    node_.mutableTree()[name] = value.node_.tree();
}

bool JsonObject::erase(std::string_view name) {
    // Checked first so that a missing name causes no copy and erase never receives the end
    // position.
    if (!hasMember(name)) return false;
    // mutableTree runs before the argument is evaluated (guaranteed since C++17), so find searches
    // the tree that is about to change, not the one it was copied from.
    node_.mutableTree().erase(node_.tree().find(name));
    return true;
}

std::vector<std::string> JsonObject::names() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (auto it = node_.tree().begin(); it != node_.tree().end(); ++it) out.push_back(it.key());
    return out;
}

JsonObject JsonObject::parse(std::string_view text) { return JsonValue::parse(text).asObject(); }

std::string JsonObject::serialize() const { return dump(node_.tree()); }

// Returns the member's value exactly as written, as a view into the given text, keeping spacing
// and number spelling that parsing and dumping would lose. For {"a":1, "data" : [1, 2] } and the
// name data it gives [1, 2].
std::optional<std::string_view> JsonObject::memberText(std::string_view text, std::string_view name) {
    TextScan scan(text);
    scan.skipByteOrderMark();
    scan.skipSpace();
    if (!scan.take('{')) return std::nullopt;
    std::optional<std::string_view> found;
    scan.skipSpace();
    if (scan.take('}')) return std::nullopt;
    for (;;) {
        scan.skipSpace();
        const std::size_t nameStart = scan.pos();
        if (!scan.skipString()) return std::nullopt;
        const std::string_view quoted = scan.slice(nameStart);
        scan.skipSpace();
        if (!scan.take(':')) return std::nullopt;
        scan.skipSpace();
        const std::size_t valueStart = scan.pos();
        if (!scan.skipValue()) return std::nullopt;
        // No early return: a later duplicate replaces an earlier one, as in the parser, and the
        // result counts only once the closing brace is reached. Text cut off after the member
        // therefore gives nothing.
        if (nameOf(quoted) == name) found = scan.slice(valueStart);
        scan.skipSpace();
        if (scan.take(',')) continue;
        if (scan.take('}')) return found;
        return std::nullopt;
    }
}

// Yields a new pair on each step: the name is copied, the value is a view into the owner's tree.
template <>
std::pair<std::string, JsonValue> json_detail::TreeIterator<std::pair<std::string, JsonValue>>::operator*() const {
    return {it_.key(), JsonValue(owner_->child(&it_.value()))};
}

// The iterator keeps the address of this object's node, so the object must outlive it and must not
// be changed during the loop, as a change may replace the tree.
JsonObject::const_iterator JsonObject::begin() const { return const_iterator(&node_, node_.tree().cbegin()); }
JsonObject::const_iterator JsonObject::end() const { return const_iterator(&node_, node_.tree().cend()); }

// ---------------------------------------------------------------- JsonArray

JsonArray::JsonArray() : node_(nullptr, &Node::emptyArrayTree()) {}

std::size_t JsonArray::size() const { return node_.tree().size(); }


void JsonArray::push_back(const JsonValue& value) { node_.mutableTree().push_back(value.node_.tree()); }

bool JsonArray::set(std::size_t index, const JsonValue& value) {
    // Replaces existing elements only; without the test the library would grow the array, filling
    // the gap with nulls.
    if (index >= size()) return false;
    node_.mutableTree()[index] = value.node_.tree();
    return true;
}

bool JsonArray::erase(std::size_t index) {
    if (index >= size()) return false;
    node_.mutableTree().erase(index);
    return true;
}

JsonArray JsonArray::parse(std::string_view text) { return JsonValue::parse(text).asArray(); }

std::string JsonArray::serialize() const { return dump(node_.tree()); }

// Elements come by value, so changing one inside a loop does not alter the array; use set for
// that.
template <>
JsonValue json_detail::TreeIterator<JsonValue>::operator*() const {
    return JsonValue(owner_->child(&*it_));
}

JsonArray::const_iterator JsonArray::begin() const { return const_iterator(&node_, node_.tree().cbegin()); }
JsonArray::const_iterator JsonArray::end() const { return const_iterator(&node_, node_.tree().cend()); }
