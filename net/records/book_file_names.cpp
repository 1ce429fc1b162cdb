#include "net/records/book_file_names.h"

std::vector<std::string> BookFileNames::bookNames() const {
    std::vector<std::string> names;
    for (const JsonValue& name : data_["book_names"].asArray()) {
        // Tested before reading, because asString() would turn a number or null into an empty
        // name.
        if (name.isString()) names.push_back(name.asString());
    }
    return names;
}
