#pragma once
// The video URLs of one series, for deleting all its stored files.
#include <string>
#include <vector>

#include "net/json.h"

class BookFileNames {
public:
    explicit BookFileNames(JsonObject data) : data_(std::move(data)) {}

    // The texts of "book_names", in order; entries of another kind are left out.
    std::vector<std::string> bookNames() const;

private:
    JsonObject data_;
};
