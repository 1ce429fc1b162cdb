#pragma once
// One book video.
#include <string>

#include "net/json.h"

class BookInfo {
public:
    explicit BookInfo(JsonValue book) : book_(std::move(book)) {}

    int id() const { return book_["id"].asInt(); }
    std::string title() const { return book_["title"].asString(); }
    // Null keeps the placeholder picture.
    std::string thumbnail() const { return book_["thumbnail"].asString(); }
    bool hasThumbnail() const { return book_["thumbnail"].isString(); }
    // The video to download, store and play; a missing or null "video" (or
    // one that is not a text) means the book has none.
    std::string video() const { return book_["video"].asString(); }
    bool hasVideo() const { return book_["video"].isString(); }
    std::string everyplay() const { return book_["everyplay"].asString(); }
    int categoryId() const { return book_["category_id"].asInt(); }
    std::string authorDescription() const { return book_["author_description"].asString(); }
    // Written by the looping thumbnail list into its own copy; not sent.
    int index() const { return book_["index"].asInt(); }

    const JsonValue& json() const { return book_; }

private:
    JsonValue book_;
};
