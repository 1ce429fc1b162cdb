#pragma once
// The settings store: one property-list dictionary, "savedata.db" in the
// writable path, read whole on every read and written whole on every write.
// Nothing is kept in memory (but the dictionary of an open batch, below), so
// every instance sees the same file; for many reads at once take the
// dictionary with getDirectory() and use the forms that read a dictionary.
//
// A missing file is created with {"default": "default"}. A damaged file (one
// that cannot be opened or does not parse) reads as an empty dictionary;
// before a write replaces it, it is moved aside as "savedata.db.bad", the
// newest of at most three kept copies (".bad", ".bad.1", ".bad.2"), so that
// a damaged file is never silently lost. A file that could not be read just
// now (no free descriptor, no memory) also reads as empty, but is never
// moved aside or written over: a write after such a read fails. Writes
// replace the file atomically. A failed write is logged, not reported to
// the caller. Main thread only.
//
// A caller that reads a value, changes it and writes it back reads with
// readDirectory(), which tells a failed read apart, and writes nothing when
// it failed: the default it would start from would replace what is stored.
//
// Work that makes several changes at once (the handling of one answer) takes
// a Batch: one read and one write of the file for all of them.
#include <memory>
#include <optional>
#include <string>

#include "engine/base/generic_value.h"
#include "engine/platform/property_list.h"

class DataManager {
public:
    class Batch;

    static DataManager* getInstance();
    // Constructible for tests that simulate a new process: an instance has no
    // state, so a new one is exactly what the next launch makes.
    DataManager() = default;

    // The file's full path: the writable path followed by "savedata.db".
    static std::string filePath();

    engine::ValueDict getDirectory();
    // The same, or nullopt when the file could not be read just now (see
    // engine::PropertyListStatus::Unavailable); read the values from it with
    // the forms that take a dictionary.
    std::optional<engine::ValueDict> readDirectory();
    engine::ValueDict setDefaultValue();
    void flush(const engine::ValueDict& dict);

    bool getBoolData(const std::string& key, bool defaultValue);
    void setBoolData(const std::string& key, bool value);
    bool getBoolData(const engine::ValueDict& dict, const std::string& key, bool defaultValue);
    void setBoolData(engine::ValueDict& dict, const std::string& key, bool value);

    int getIntData(const std::string& key, int defaultValue);
    void setIntData(const std::string& key, int value);
    int getIntData(const engine::ValueDict& dict, const std::string& key, int defaultValue);
    void setIntData(engine::ValueDict& dict, const std::string& key, int value);

    float getFloatData(const std::string& key, float defaultValue);
    void setFloatData(const std::string& key, float value);
    float getFloatData(const engine::ValueDict& dict, const std::string& key, float defaultValue);
    void setFloatData(engine::ValueDict& dict, const std::string& key, float value);

    std::string getStringData(const std::string& key, const std::string& defaultValue);
    void setStringData(const std::string& key, const std::string& value);
    std::string getStringData(const engine::ValueDict& dict, const std::string& key, const std::string& defaultValue);
    void setStringData(engine::ValueDict& dict, const std::string& key, const std::string& value);

    engine::ValueList getArrayData(const std::string& key, const engine::ValueList& defaultValue);
    void setArrayData(const std::string& key, const engine::ValueList& value);
    engine::ValueList getArrayData(const engine::ValueDict& dict, const std::string& key,
                                   const engine::ValueList& defaultValue);
    void setArrayData(engine::ValueDict& dict, const std::string& key, const engine::ValueList& value);

    engine::ValueDict getDicData(const std::string& key, const engine::ValueDict& defaultValue);
    void setDicData(const std::string& key, const engine::ValueDict& value);
    engine::ValueDict getDicData(const engine::ValueDict& dict, const std::string& key,
                                 const engine::ValueDict& defaultValue);
    void setDicData(engine::ValueDict& dict, const std::string& key, const engine::ValueDict& value);

private:
    struct BatchState;
    // The batch open now, shared by every instance (they share the file).
    static BatchState* openBatch_;

    // The stored dictionary and how the file was found.
    engine::ValueDict read(engine::PropertyListStatus& status);
    // Replaces the file, first moving a damaged one aside; nothing is written
    // when that move fails or when the file could not be read (`current`).
    // False, logged, when nothing was written.
    bool write(const engine::ValueDict& dict, engine::PropertyListStatus current);
    // A read by key: the value under the key, or null when it is missing.
    engine::GenericValue lookup(const std::string& key);
    void store(const std::string& key, engine::GenericValue value);
};

// Many changes in one read and one write of the settings file. Taking a
// batch reads the file; every change goes to that dictionary, and the file
// is written once, atomically, when the batch is committed or ends, and only
// when something changed. The written file is the one the same changes made
// one by one would leave.
//
// While a batch is open, every read and write by key (and getDirectory,
// readDirectory, flush) of every DataManager goes to the batch's dictionary,
// so that code which knows nothing of the batch neither reads stale values
// nor has its writes overwritten by the batch's. A batch taken while another
// is open joins it: it reads and writes nothing of its own.
//
// The store's rules hold for the batch as a whole: when its read failed for
// the moment (readable() false) it writes nothing, the reads in it give
// nothing (readDirectory() nullopt) and its changes are dropped, logged; a
// damaged file is moved aside before the batch's write; a missing file is
// created. Batches nest as scopes do (a joined batch ends before the one it
// joined). Main thread only.
class DataManager::Batch {
public:
    Batch();
    ~Batch();  // commits
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // False when the file could not be read just now.
    bool readable() const;
    // The stored dictionary with the changes made so far (once committed:
    // as written, but lent dictionaries as they are now); empty when not
    // readable.
    const engine::ValueDict& directory();
    // The value under the key, None when it is missing or not readable; a
    // read of one entry that copies no other.
    engine::GenericValue get(const std::string& key) const;
    // Sets the key (replacing any value of any type), as the set operations
    // by key do.
    void set(const std::string& key, engine::GenericValue value);
    // Sets the key to the dictionary `source` as it is when the batch is
    // written: for an entry changed several times in one batch and costly to
    // copy (the answer cache). It is lent to the write, not copied, and is
    // the same afterwards; only a look at the batch's dictionary before
    // then copies it. `source` must live until the batch ends.
    void setDictionaryFrom(const std::string& key, engine::ValueDict& source);
    // Writes the file when anything changed, and ends the batch: later
    // changes through this object are written one by one, as without a
    // batch. A batch that joined another only leaves the writing to it.
    // False (logged) when something was to be written and could not be.
    bool commit();

private:
    bool isOpen() const { return state_ == openBatch_; }

    std::unique_ptr<BatchState> own_;  // null when this batch joined another
    BatchState* state_;                // its own or the one it joined
};
