/*
 * Keeps the app's settings as one dictionary in one property list file, read and written as a
 * whole. Typed getters go through lookup and typed setters through store; both turn to the open
 * batch if there is one and to the file otherwise. A Batch reads the file once, collects changes
 * in memory and writes them once at commit, and batches opened inside it join it. The status of
 * the last read travels with the dictionary to write, which uses it to decide whether the file may
 * be replaced.
 */
#include "services/data_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/base/log.h"
#include "engine/platform/file_utils.h"

using engine::GenericValue;
using engine::PropertyListStatus;
using engine::ValueDict;
using engine::ValueList;

namespace {

const char kFileName[] = "savedata.db";
const char kLogTag[] = "DataManager";
// Damaged files kept beside the settings file, newest first: ".bad",
// ".bad.1", ".bad.2".
constexpr int kKeptDamaged = 3;

ValueDict defaultDictionary() { return ValueDict{{"default", "default"}}; }

// Age 0 is the newest copy and has no number: age 0 gives ".bad", age 2 gives ".bad.2".
std::string damagedName(const std::string& path, int age) {
    return age == 0 ? path + ".bad" : path + ".bad." + std::to_string(age);
}

// Moves a damaged file out of the way as the newest kept copy; the oldest
// kept copy goes. Copies numbered beyond those kept (earlier versions
// numbered on up to a limit) go too, so that this never runs out of names.
bool moveAside(const std::string& path) {
    // Works from the oldest down, so no copy is overwritten before it has moved: ".bad.1" replaces
    // ".bad.2", then ".bad" becomes ".bad.1". ENOENT just means that there was no copy of that
    // age.
    for (int age = kKeptDamaged - 1; age > 0; --age) {
        if (std::rename(damagedName(path, age - 1).c_str(), damagedName(path, age).c_str()) != 0 && errno != ENOENT)
            return false;
    }
    // Starts at ".bad.3" and stops at the first number that cannot be removed.
    for (int age = kKeptDamaged; std::remove(damagedName(path, age).c_str()) == 0; ++age) {
    }
    // Gone meanwhile: nothing left to keep.
    return std::rename(path.c_str(), damagedName(path, 0).c_str()) == 0 || errno == ENOENT;
}

}  // namespace

// ---------------------------------------------------------------- batches

struct DataManager::BatchState {
    ValueDict dict;
    // What the read found on disk; commit hands it to write, so it must describe the file and not
    // the dictionary in memory.
    PropertyListStatus status = PropertyListStatus::Ok;
    bool changed = false;
    // Keys whose value is a dictionary kept elsewhere (setDictionaryFrom).
    std::map<std::string, ValueDict*> lent;

    // Missing and Damaged count as readable: the batch then works on and may replace the file.
    // Unavailable alone blocks changes.
    bool readable() const { return status != PropertyListStatus::Unavailable; }
    // Copies the lent dictionaries in, for a look at the whole dictionary.
    void settle() {
        // Ends the lending: what the owner changes afterwards is not written unless it lends the
        // dictionary again.
        for (auto& [key, source] : lent) dict.insert_or_assign(key, *source);
        lent.clear();
    }
    // One value, settling nothing else; None when missing.
    GenericValue value(const std::string& key) const {
        // The lent dictionary comes first, because dict may still hold an older value under the
        // same key.
        if (const auto source = lent.find(key); source != lent.end()) return GenericValue(*source->second);
        const auto it = dict.find(key);
        return it == dict.end() ? GenericValue() : it->second;
    }
    // Guards each change to the batch. After a failed read the dictionary lacks the stored
    // settings, and writing it would wipe them out.
    bool refused(const std::string& key) const {
        if (readable()) return false;
        engine::debugLog(kLogTag, "%s not stored: %s could not be read just now", key.c_str(), kFileName);
        return true;
    }
    void set(const std::string& key, GenericValue value) {
        if (refused(key)) return;
        // The later call wins: a lending left in place would cover this value at commit.
        lent.erase(key);
        dict.insert_or_assign(key, std::move(value));
        changed = true;
    }
    void replace(const ValueDict& whole) {
        if (refused("the whole dictionary")) return;
        // Older lendings must go as well, or they would be put back over the new dictionary at
        // commit.
        lent.clear();
        dict = whole;
        changed = true;
    }
};

// The batch that the whole class works on at the moment, or null. It is a plain pointer without a
// lock, which relies on use from one thread.
DataManager::BatchState* DataManager::openBatch_ = nullptr;

DataManager::Batch::Batch() : state_(openBatch_) {
    // own_ stays null in a joined batch, and that is how commit knows to leave the writing to the
    // batch that opened it.
    if (state_) return;  // joins the open one
    own_ = std::make_unique<BatchState>();
    state_ = own_.get();
    state_->dict = engine::readPropertyList(filePath(), state_->status);
    // A missing file is created, as any first access creates it: with the
    // batch's changes, in its one write.
    if (state_->status == PropertyListStatus::Missing) {
        state_->dict = defaultDictionary();
        // Makes commit write the file even if nobody sets a value.
        state_->changed = true;
    }
    openBatch_ = state_;
}

// The result is dropped here; a caller that must know whether the write worked calls commit()
// itself.
DataManager::Batch::~Batch() { commit(); }

bool DataManager::Batch::readable() const { return state_->readable(); }

// Gives a reference into the batch, so later changes show through it and it must not be used after
// the batch has gone. Settling first makes lent dictionaries visible in it.
const ValueDict& DataManager::Batch::directory() {
    static const ValueDict kNothing;
    state_->settle();
    return state_->readable() ? state_->dict : kNothing;
}

GenericValue DataManager::Batch::get(const std::string& key) const {
    return state_->readable() ? state_->value(key) : GenericValue();
}

void DataManager::Batch::set(const std::string& key, GenericValue value) {
    if (isOpen()) {
        state_->set(key, std::move(value));
    } else {
        // After commit the batch no longer collects; the value is stored at once, or goes to
        // another batch that is open by then.
        getInstance()->store(key, std::move(value));
    }
}

// While the batch is open only the address is kept: source must live until commit, and changes
// made to it until then are written too. After commit its content is copied and stored at once.
void DataManager::Batch::setDictionaryFrom(const std::string& key, ValueDict& source) {
    if (!isOpen()) {
        getInstance()->store(key, source);
        return;
    }
    if (state_->refused(key)) return;
    state_->lent.insert_or_assign(key, &source);
    state_->changed = true;
}

namespace {

// Moves lent dictionaries into the batch's for its write, and back to their
// owners afterwards, whatever happens.
class Lending {
public:
    // Swaps each lent dictionary with an empty one in its slot, so even a large cache is written
    // without being copied. The owners' dictionaries are empty until the destructor runs.
    Lending(ValueDict& dict, const std::map<std::string, ValueDict*>& lent) {
        for (const auto& [key, source] : lent) {
            GenericValue& slot = dict.insert_or_assign(key, GenericValue(ValueDict{})).first->second;
            std::swap(*slot.getDictIf(), *source);
            moved_.emplace_back(slot.getDictIf(), source);
        }
    }
    // Swapping again returns the contents on every way out of the scope, an exception included.
    ~Lending() {
        for (const auto& [slot, source] : moved_) std::swap(*slot, *source);
    }
    // A copy would swap the same pairs a second time and empty the owners' dictionaries again.
    Lending(const Lending&) = delete;
    Lending& operator=(const Lending&) = delete;

private:
    std::vector<std::pair<ValueDict*, ValueDict*>> moved_;
};

}  // namespace

// Writes for the batch that opened; in a joined batch, or when called again, it does nothing and
// returns true. The batch is closed before the write, so a failed write is not tried again by the
// destructor.
bool DataManager::Batch::commit() {
    if (!own_ || !isOpen()) return true;
    openBatch_ = nullptr;
    if (!own_->changed || !own_->readable()) return true;
    own_->changed = false;
    bool written;
    {
        // The inner scope hands the lent dictionaries back before the result is looked at.
        const Lending lending(own_->dict, own_->lent);
        written = getInstance()->write(own_->dict, own_->status);
    }
    if (!written) return false;
    // A damaged file has been moved aside and replaced by now, so the old status no longer holds.
    own_->status = PropertyListStatus::Ok;
    return true;
}

// ---------------------------------------------------------------- the store

DataManager* DataManager::getInstance() {
    static DataManager* instance = new DataManager();
    return instance;
}

std::string DataManager::filePath() { return engine::FileUtils::getInstance()->getWritablePath() + kFileName; }

// Creates the file with the defaults when it is missing, but leaves status at Missing, so callers
// can still tell.
ValueDict DataManager::read(PropertyListStatus& status) {
    ValueDict dict = engine::readPropertyList(filePath(), status);
    if (status == PropertyListStatus::Missing) return setDefaultValue();
    return dict;
}

// The one way to the file for batches and direct stores alike. current must come from a read made
// just before, since it decides between refusing, moving the old file aside and plain writing.
bool DataManager::write(const ValueDict& dict, PropertyListStatus current) {
    // A file that could not be read just now is most likely fine: moving it
    // aside or writing over it would lose every setting for a passing error.
    if (current == PropertyListStatus::Unavailable) {
        engine::debugLog(kLogTag, "%s not written: it could not be read just now", kFileName);
        return false;
    }
    const std::string path = filePath();
    // The damaged file is moved before the new one is written, because both use the same path. If
    // it cannot be moved it stays as it is and nothing is written.
    if (current == PropertyListStatus::Damaged && !moveAside(path)) {
        engine::debugLog(kLogTag, "%s not written: the damaged file could not be moved aside (%s)", kFileName,
                         std::strerror(errno));
        return false;
    }
    if (!engine::writePropertyList(dict, path)) {
        engine::debugLog(kLogTag, "%s could not be written (%s)", kFileName, std::strerror(errno));
        return false;
    }
    return true;
}

// Returns a copy, lent dictionaries included. In an unreadable batch it is empty, which looks the
// same as having no settings; readDirectory tells the two apart.
ValueDict DataManager::getDirectory() {
    if (openBatch_) {
        openBatch_->settle();
        return openBatch_->readable() ? openBatch_->dict : ValueDict();
    }
    PropertyListStatus status;
    return read(status);
}

std::optional<ValueDict> DataManager::readDirectory() {
    if (openBatch_) {
        if (!openBatch_->readable()) return std::nullopt;
        openBatch_->settle();
        return openBatch_->dict;
    }
    PropertyListStatus status;
    ValueDict dict = read(status);
    // A missing file is no failure: read has supplied the defaults by then.
    if (status == PropertyListStatus::Unavailable) return std::nullopt;
    return dict;
}

// Returns the defaults whether or not the write succeeded.
ValueDict DataManager::setDefaultValue() {
    ValueDict dict = defaultDictionary();
    flush(dict);
    return dict;
}

void DataManager::flush(const ValueDict& dict) {
    if (openBatch_) {
        // Nothing reaches the disk yet; the batch writes it at commit.
        openBatch_->replace(dict);
        return;
    }
    // Whoever calls this may not have read the file first: find out whether
    // there is a damaged file to keep, or a file that cannot be read now.
    // Checking the file costs a read that builds nothing.
    PropertyListStatus status;
    engine::readPropertyListValue(filePath(), std::string(), status);
    write(dict, status);
}

// Gives null for a key that is not there, which the getters by key turn into the caller's default.
GenericValue DataManager::lookup(const std::string& key) {
    if (openBatch_) return openBatch_->readable() ? openBatch_->value(key) : GenericValue();
    // The whole file is read and checked; only the one value is built.
    PropertyListStatus status;
    GenericValue value = engine::readPropertyListValue(filePath(), key, status);
    if (status != PropertyListStatus::Missing) return value;
    // The file is created by this first access, even though it is a read. The answer then comes
    // from the defaults, so any key but "default" gives null.
    ValueDict dict = setDefaultValue();
    auto it = dict.find(key);
    return it == dict.end() ? GenericValue() : std::move(it->second);
}

// Outside a batch each call reads and rewrites the whole file, so ten settings cost ten rounds;
// within a batch they share one.
void DataManager::store(const std::string& key, GenericValue value) {
    if (openBatch_) {
        openBatch_->set(key, std::move(value));
        return;
    }
    PropertyListStatus status;
    ValueDict dict = engine::readPropertyList(filePath(), status);
    // A missing file is created with this key: one write.
    if (status == PropertyListStatus::Missing) dict = defaultDictionary();
    dict.insert_or_assign(key, std::move(value));
    // If the read was Unavailable, write refuses and the change above is lost with the local
    // dictionary.
    write(dict, status);
}

// ---------------------------------------------------------------- by key

bool DataManager::getBoolData(const std::string& key, bool defaultValue) {
    const GenericValue value = lookup(key);
    return value.isNull() ? defaultValue : value.asBool();
}
void DataManager::setBoolData(const std::string& key, bool value) { store(key, value); }

// A stored null is treated like a missing key and gives the default; other values are converted by
// asInt.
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
// Copies the whole dictionary; for a large one, Batch::setDictionaryFrom avoids that while a batch
// is open.
void DataManager::setDicData(const std::string& key, const ValueDict& value) { store(key, value); }

// ---------------------------------------------------------------- on a dictionary

namespace {

// The pointer leads into dict and holds until that entry is replaced or removed.
const GenericValue* find(const ValueDict& dict, const std::string& key) {
    const auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

}  // namespace

// The overloads from here on work on the dictionary passed in and touch neither the file nor a
// batch. The default covers a missing key alone: a null value that is present goes through the
// conversion, unlike in the getters by key.
bool DataManager::getBoolData(const ValueDict& dict, const std::string& key, bool defaultValue) {
    const GenericValue* value = find(dict, key);
    return value ? value->asBool() : defaultValue;
}
// Changes the caller's dictionary in memory; it is saved when the caller hands it to flush or
// setDicData.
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

// Returns a copy, so changing the result leaves dict as it was. CacheManager::load reads its entry
// this way from a batch's directory().
ValueDict DataManager::getDicData(const ValueDict& dict, const std::string& key, const ValueDict& defaultValue) {
    const GenericValue* value = find(dict, key);
    return value ? value->asValueDict() : defaultValue;
}
void DataManager::setDicData(ValueDict& dict, const std::string& key, const ValueDict& value) {
    dict.insert_or_assign(key, value);
}
