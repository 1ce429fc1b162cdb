#include "services/data_manager.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/platform/file_utils.h"

using engine::GenericValue;
using engine::PropertyListStatus;
using engine::ValueDict;
using engine::ValueList;

namespace {

const char kFileName[] = "savedata.db";

ValueDict defaultDictionary() { return ValueDict{{"default", "default"}}; }

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Moves a damaged file out of the way under a name that holds nothing yet.
bool moveAside(const std::string& path) {
    std::string target = path + ".bad";
    for (int n = 1; pathExists(target); ++n) {
        if (n > 999) return false;
        target = path + ".bad." + std::to_string(n);
    }
    return std::rename(path.c_str(), target.c_str()) == 0;
}

}  // namespace

DataManager* DataManager::getInstance() {
    static DataManager* instance = new DataManager();
    return instance;
}

std::string DataManager::filePath() { return engine::FileUtils::getInstance()->getWritablePath() + kFileName; }

ValueDict DataManager::read(PropertyListStatus& status) {
    const std::string path = filePath();
    ValueDict dict = engine::readPropertyList(path, status);
    if (status == PropertyListStatus::Missing) return setDefaultValue();
    return dict;
}

void DataManager::write(const ValueDict& dict, PropertyListStatus current) {
    const std::string path = filePath();
    if (current == PropertyListStatus::Damaged && pathExists(path) && !moveAside(path)) return;
    engine::writePropertyList(dict, path);
}

ValueDict DataManager::getDirectory() {
    PropertyListStatus status;
    return read(status);
}

ValueDict DataManager::setDefaultValue() {
    ValueDict dict = defaultDictionary();
    flush(dict);
    return dict;
}

void DataManager::flush(const ValueDict& dict) {
    // Whoever calls this may not have read the file first: find out whether
    // there is a damaged file to keep.
    // Checking the file costs a read that builds nothing.
    PropertyListStatus status;
    engine::readPropertyListValue(filePath(), std::string(), status);
    write(dict, status);
}

GenericValue DataManager::lookup(const std::string& key) {
    // The whole file is read and checked; only the one value is built.
    PropertyListStatus status;
    GenericValue value = engine::readPropertyListValue(filePath(), key, status);
    if (status != PropertyListStatus::Missing) return value;
    ValueDict dict = setDefaultValue();
    auto it = dict.find(key);
    return it == dict.end() ? GenericValue() : std::move(it->second);
}

void DataManager::store(const std::string& key, GenericValue value) {
    PropertyListStatus status;
    ValueDict dict = read(status);
    dict.insert_or_assign(key, std::move(value));
    write(dict, status);
}

// ---------------------------------------------------------------- by key

bool DataManager::getBoolData(const std::string& key, bool defaultValue) {
    const GenericValue value = lookup(key);
    return value.isNull() ? defaultValue : value.asBool();
}
void DataManager::setBoolData(const std::string& key, bool value) { store(key, value); }

int DataManager::getIntData(const std::string& key, int defaultValue) {
    const GenericValue value = lookup(key);
    return value.isNull() ? defaultValue : value.asInt();
}
void DataManager::setIntData(const std::string& key, int value) { store(key, value); }

float DataManager::getFloatData(const std::string& key, float defaultValue) {
    const GenericValue value = lookup(key);
    return value.isNull() ? defaultValue : value.asFloat();
}
void DataManager::setFloatData(const std::string& key, float value) { store(key, value); }

std::string DataManager::getStringData(const std::string& key, const std::string& defaultValue) {
    const GenericValue value = lookup(key);
    return value.isNull() ? defaultValue : value.asString();
}
void DataManager::setStringData(const std::string& key, const std::string& value) { store(key, value); }

ValueList DataManager::getArrayData(const std::string& key, const ValueList& defaultValue) {
    const GenericValue value = lookup(key);
    return value.isNull() ? defaultValue : value.asValueList();
}
void DataManager::setArrayData(const std::string& key, const ValueList& value) { store(key, value); }

ValueDict DataManager::getDicData(const std::string& key, const ValueDict& defaultValue) {
    const GenericValue value = lookup(key);
    return value.isNull() ? defaultValue : value.asValueDict();
}
void DataManager::setDicData(const std::string& key, const ValueDict& value) { store(key, value); }

// ---------------------------------------------------------------- on a dictionary

namespace {

const GenericValue* find(const ValueDict& dict, const std::string& key) {
    const auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

}  // namespace

bool DataManager::getBoolData(const ValueDict& dict, const std::string& key, bool defaultValue) {
    const GenericValue* value = find(dict, key);
    return value ? value->asBool() : defaultValue;
}
void DataManager::setBoolData(ValueDict& dict, const std::string& key, bool value) {
    dict.insert_or_assign(key, value);
}

int DataManager::getIntData(const ValueDict& dict, const std::string& key, int defaultValue) {
    const GenericValue* value = find(dict, key);
    return value ? value->asInt() : defaultValue;
}
void DataManager::setIntData(ValueDict& dict, const std::string& key, int value) {
    dict.insert_or_assign(key, value);
}

float DataManager::getFloatData(const ValueDict& dict, const std::string& key, float defaultValue) {
    const GenericValue* value = find(dict, key);
    return value ? value->asFloat() : defaultValue;
}
void DataManager::setFloatData(ValueDict& dict, const std::string& key, float value) {
    dict.insert_or_assign(key, value);
}

std::string DataManager::getStringData(const ValueDict& dict, const std::string& key,
                                       const std::string& defaultValue) {
    const GenericValue* value = find(dict, key);
    return value ? value->asString() : defaultValue;
}
void DataManager::setStringData(ValueDict& dict, const std::string& key, const std::string& value) {
    dict.insert_or_assign(key, value);
}

ValueList DataManager::getArrayData(const ValueDict& dict, const std::string& key, const ValueList& defaultValue) {
    const GenericValue* value = find(dict, key);
    return value ? value->asValueList() : defaultValue;
}
void DataManager::setArrayData(ValueDict& dict, const std::string& key, const ValueList& value) {
    dict.insert_or_assign(key, value);
}

ValueDict DataManager::getDicData(const ValueDict& dict, const std::string& key, const ValueDict& defaultValue) {
    const GenericValue* value = find(dict, key);
    return value ? value->asValueDict() : defaultValue;
}
void DataManager::setDicData(ValueDict& dict, const std::string& key, const ValueDict& value) {
    dict.insert_or_assign(key, value);
}
