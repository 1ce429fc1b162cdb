#pragma once
// The JSON document model of every server answer and cached text.
//
// Reading never fails: a member that is missing, or that holds another kind
// of value, reads as the empty value of the kind asked for (0, "", false, an
// empty object, an empty array). Indexing by a missing name or an index
// outside an array gives the JSON null, and text that is not JSON parses as
// the JSON null, so every member of it reads as empty. Integers and doubles
// are both JSON numbers: either reads as the other (a double as an integer is
// cut toward zero and clamped to the range asked for).
//
// Values are cheap to copy and to index: a member read out of a document
// shares the document's tree; a change to one value never shows in another
// (the changed value takes its own copy first).
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class JsonObject;
class JsonArray;

namespace json_detail {

using Tree = nlohmann::ordered_json;

// A node inside a shared tree. The default node is a shared constant.
class Node {
public:
    Node() = default;
    explicit Node(Tree tree);
    Node(std::shared_ptr<Tree> root, const Tree* node) : root_(std::move(root)), node_(node) {}

    const Tree& tree() const { return *node_; }
    Node child(const Tree* node) const { return Node(root_, node); }
    // The node alone in a tree of its own, ready to be changed.
    Tree& mutableTree();

    // Fails parse: more nesting than this reads as not JSON, so that hostile
    // text cannot exhaust the stack when it is written out again.
    static constexpr int kMaxDepth = 512;

protected:
    static const Tree& nullTree();
    static const Tree& emptyObjectTree();
    static const Tree& emptyArrayTree();

    std::shared_ptr<Tree> root_;  // null while the node is a shared constant
    const Tree* node_ = &nullTree();

    friend class ::JsonObject;
    friend class ::JsonArray;
};

// A forward iterator over the members or entries of a tree node; what it
// reads (a (name, value) pair or a value) is defined beside JsonObject and
// JsonArray.
template <typename Value>
class TreeIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;

    TreeIterator() = default;
    TreeIterator(const Node* owner, Tree::const_iterator it) : owner_(owner), it_(it) {}
    Value operator*() const;
    TreeIterator& operator++() {
        ++it_;
        return *this;
    }
    TreeIterator operator++(int) {
        TreeIterator old = *this;
        ++it_;
        return old;
    }
    bool operator==(const TreeIterator& other) const { return it_ == other.it_; }

private:
    const Node* owner_ = nullptr;
    Tree::const_iterator it_;
};

}  // namespace json_detail

class JsonValue {
public:
    enum class Type { Null, String, Integer, Double, Object, Array, Boolean };

    JsonValue() = default;  // null
    JsonValue(std::nullptr_t) {}
    JsonValue(const char* text);  // a null pointer gives null
    JsonValue(std::string text);
    JsonValue(std::string_view text);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonValue(T number) : node_(json_detail::Tree(number)) {}
    JsonValue(double number);  // NaN and infinities, which JSON cannot hold, give null
    JsonValue(bool flag);
    JsonValue(const JsonObject& object);
    JsonValue(const JsonArray& array);

    // Text that is not a JSON document (or nests deeper than 512) gives null.
    static JsonValue parse(std::string_view text);
    // Compact JSON text; invalid UTF-8 in texts is replaced by U+FFFD.
    std::string serialize() const;

    Type getType() const;
    bool isNull() const { return getType() == Type::Null; }
    bool isString() const { return getType() == Type::String; }
    bool isInt() const { return getType() == Type::Integer; }
    bool isDouble() const { return getType() == Type::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isBool() const { return getType() == Type::Boolean; }
    bool isObject() const { return getType() == Type::Object; }
    bool isArray() const { return getType() == Type::Array; }

    std::string asString() const;
    int asInt() const;
    std::int64_t asInt64() const;
    double asDouble() const;
    bool asBool() const;
    JsonObject asObject() const;
    JsonArray asArray() const;

    // The member of an object, the entry of an array; null otherwise.
    JsonValue operator[](std::string_view name) const;
    JsonValue operator[](const char* name) const { return (*this)[std::string_view(name ? name : "")]; }
    JsonValue operator[](const std::string& name) const { return (*this)[std::string_view(name)]; }
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    JsonValue operator[](I index) const {
        if constexpr (std::is_signed_v<I>) {
            if (index < 0) return {};
        }
        return at(static_cast<std::size_t>(index));
    }
    // The entry of an array; null outside it or for another kind.
    JsonValue at(std::size_t index) const;

    // Same kind and content; an integer and a double of equal value are equal.
    bool operator==(const JsonValue& other) const;

    // Internal: a value over a node of a shared tree.
    explicit JsonValue(json_detail::Node node) : node_(std::move(node)) {}

private:
    json_detail::Node node_;

    friend class JsonObject;
    friend class JsonArray;
};

// A JSON object: names in the order they were first set, each once.
class JsonObject {
public:
    JsonObject();  // empty

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    bool hasMember(std::string_view name) const;
    // The member, or null when there is none.
    JsonValue operator[](std::string_view name) const;
    JsonValue operator[](const char* name) const { return (*this)[std::string_view(name ? name : "")]; }
    JsonValue operator[](const std::string& name) const { return (*this)[std::string_view(name)]; }
    // Replaces a member in its place, or appends a new one.
    void set(const std::string& name, const JsonValue& value);
    // False when there was no such member.
    bool erase(std::string_view name);
    std::vector<std::string> names() const;

    // The object of a text; an empty object when the text is not a JSON object.
    static JsonObject parse(std::string_view text);
    std::string serialize() const;

    // Member `name` of the object written in `text` as it is written there,
    // from the first to the last byte of its value (the last such member when
    // the name repeats, the one the parse keeps). For a text that parse reads
    // as an object, reading the slice again gives the member's value: storing
    // the slice stores what serialize() of the member would, at the cost of a
    // copy. Nothing when the text is not an object or has no such member; for
    // other broken text, nothing or some slice of it, never more.
    static std::optional<std::string_view> memberText(std::string_view text, std::string_view name);

    bool operator==(const JsonObject& other) const { return JsonValue(*this) == JsonValue(other); }

    // Iteration in member order, as (name, value) pairs.
    using const_iterator = json_detail::TreeIterator<std::pair<std::string, JsonValue>>;
    const_iterator begin() const;
    const_iterator end() const;

private:
    explicit JsonObject(json_detail::Node node) : node_(std::move(node)) {}  // an object node
    json_detail::Node node_;
    friend class JsonValue;
};

// A JSON array.
class JsonArray {
public:
    JsonArray();  // empty

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // The entry, or null outside the array.
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    JsonValue operator[](I index) const {
        return JsonValue(*this)[index];
    }
    void push_back(const JsonValue& value);
    // Replaces an entry; false outside the array.
    bool set(std::size_t index, const JsonValue& value);
    // False outside the array.
    bool erase(std::size_t index);

    // The array of a text; an empty array when the text is not a JSON array.
    static JsonArray parse(std::string_view text);
    std::string serialize() const;

    bool operator==(const JsonArray& other) const { return JsonValue(*this) == JsonValue(other); }

    using const_iterator = json_detail::TreeIterator<JsonValue>;
    const_iterator begin() const;
    const_iterator end() const;

private:
    explicit JsonArray(json_detail::Node node) : node_(std::move(node)) {}  // an array node
    json_detail::Node node_;
    friend class JsonValue;
};

namespace json_detail {
template <>
std::pair<std::string, JsonValue> TreeIterator<std::pair<std::string, JsonValue>>::operator*() const;
template <>
JsonValue TreeIterator<JsonValue>::operator*() const;
}  // namespace json_detail
