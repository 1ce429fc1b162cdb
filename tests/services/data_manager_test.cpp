#include "services/data_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "engine/platform/property_list.h"
#include "tests/services/settings_fixture.h"
#include "tests/support/settings_faults.h"
#include "tests/support/sync_counts.h"

namespace {

using engine::GenericValue;
using engine::ValueDict;
using engine::ValueList;

class DataManagerTest : public services_test::SettingsTest {};

// The store's log lines (without their "D/DataManager: ") while it lives.
class LogCapture {
public:
    LogCapture() { ::testing::internal::CaptureStderr(); }
    ~LogCapture() {
        if (!taken_) ::testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> lines() {
        taken_ = true;
        std::istringstream text(::testing::internal::GetCapturedStderr());
        std::vector<std::string> found;
        for (std::string line; std::getline(text, line);) {
            if (line.rfind(kPrefix, 0) == 0) found.push_back(line.substr(std::strlen(kPrefix)));
        }
        return found;
    }

private:
    static constexpr const char* kPrefix = "D/DataManager: ";
    bool taken_ = false;
};

TEST_F(DataManagerTest, FirstReadOnAFreshInstallCreatesTheDefaultFile) {
    EXPECT_EQ(DataManager::filePath(), file);
    EXPECT_EQ(DataManager::getInstance()->getIntData("dataOfflineCount", 7), 7);
    engine::PropertyListStatus status;
    EXPECT_EQ(engine::readPropertyList(file, status), (ValueDict{{"default", "default"}}));
    EXPECT_EQ(status, engine::PropertyListStatus::Ok);
    // Reads leave an existing file alone.
    const ino_t before = inode(file);
    EXPECT_EQ(DataManager::getInstance()->getStringData("dataUUID", ""), "");
    EXPECT_EQ(inode(file), before);
}

TEST_F(DataManagerTest, EveryTypeSurvivesARestart) {
    const ValueList names{"a.mp4", "b.mp4"};
    const ValueDict series{{"seriesBookFileNameArray", names}};
    {
        DataManager first;
        first.setBoolData("dataSound", false);
        first.setIntData("dataOfflineCount", 5);
        first.setFloatData("volume", 0.25f);
        first.setStringData("dataUUID", "3F2504E0-あ");
        first.setArrayData("favoriteArray", ValueList{4, 8});
        first.setDicData("series_3", series);
        EXPECT_EQ(first.getIntData("dataOfflineCount", 0), 5);
    }
    DataManager next;  // a new process: nothing but the file
    EXPECT_FALSE(next.getBoolData("dataSound", true));
    EXPECT_EQ(next.getIntData("dataOfflineCount", 0), 5);
    EXPECT_FLOAT_EQ(next.getFloatData("volume", 1.0f), 0.25f);
    EXPECT_EQ(next.getStringData("dataUUID", ""), "3F2504E0-あ");
    EXPECT_EQ(next.getArrayData("favoriteArray", {}), (ValueList{4, 8}));
    EXPECT_EQ(next.getDicData("series_3", {}), series);
    EXPECT_EQ(next.getDirectory().at("default"), GenericValue("default"));
}

TEST_F(DataManagerTest, MissingKeysGiveTheCallersDefault) {
    DataManager* data = DataManager::getInstance();
    EXPECT_TRUE(data->getBoolData("book_12", true));
    EXPECT_EQ(data->getIntData("dataReview", -3), -3);
    EXPECT_FLOAT_EQ(data->getFloatData("volume", 0.5f), 0.5f);
    EXPECT_EQ(data->getStringData("dataMovieAdUrl", "none"), "none");
    EXPECT_EQ(data->getArrayData("favoriteArray", ValueList{1}), ValueList{1});
    EXPECT_EQ(data->getDicData("cache", ValueDict{{"k", 1}}), (ValueDict{{"k", 1}}));
}

TEST_F(DataManagerTest, ASnapshotDoesNotSeeLaterWrites) {
    DataManager* data = DataManager::getInstance();
    const ValueDict snapshot = data->getDirectory();
    data->setBoolData("book_12", false);
    EXPECT_TRUE(data->getBoolData(snapshot, "book_12", true));
    EXPECT_FALSE(data->getBoolData(data->getDirectory(), "book_12", true));
}

TEST_F(DataManagerTest, TheDictionaryFormsNeverTouchTheFile) {
    DataManager* data = DataManager::getInstance();
    data->setIntData("dataOfflineCount", 1);
    const std::string before = contents(file);
    ValueDict dict = data->getDirectory();
    data->setBoolData(dict, "b", true);
    data->setIntData(dict, "dataOfflineCount", 9);
    data->setFloatData(dict, "f", 1.5f);
    data->setStringData(dict, "s", "x");
    data->setArrayData(dict, "a", ValueList{1});
    data->setDicData(dict, "d", ValueDict{{"k", "v"}});
    EXPECT_EQ(contents(file), before);
    EXPECT_TRUE(data->getBoolData(dict, "b", false));
    EXPECT_EQ(data->getIntData(dict, "dataOfflineCount", 0), 9);
    EXPECT_FLOAT_EQ(data->getFloatData(dict, "f", 0), 1.5f);
    EXPECT_EQ(data->getStringData(dict, "s", ""), "x");
    EXPECT_EQ(data->getArrayData(dict, "a", {}), ValueList{1});
    EXPECT_EQ(data->getDicData(dict, "d", {}), (ValueDict{{"k", "v"}}));
    EXPECT_EQ(data->getIntData("dataOfflineCount", 0), 1);
}

TEST_F(DataManagerTest, AWriteReplacesTheWholeValueOfAnyType) {
    DataManager* data = DataManager::getInstance();
    data->setDicData("series_3", ValueDict{{"seriesBookFileNameArray", ValueList{"a.mp4"}}, {"x", 1}});
    data->setDicData("series_3", ValueDict{{"x", 2}});
    EXPECT_EQ(data->getDicData("series_3", {}), (ValueDict{{"x", 2}}));

    data->setIntData("key", 5);
    data->setStringData("key", "12abc");
    EXPECT_EQ(data->getDirectory().at("key").getType(), GenericValue::Type::String);
    // A typed read of another type is the value's conversion.
    EXPECT_EQ(data->getIntData("key", 0), 12);
    EXPECT_EQ(data->getStringData("key", ""), "12abc");
    data->setBoolData("key", true);
    EXPECT_EQ(data->getDirectory().at("key"), GenericValue(true));
    EXPECT_EQ(data->getIntData("key", 0), 1);
    EXPECT_TRUE(data->getArrayData("key", ValueList{7}).empty());
}

TEST_F(DataManagerTest, AWriteReplacesTheFileAtomically) {
    DataManager* data = DataManager::getInstance();
    data->setIntData("dataOfflineCount", 1);
    const std::string before = contents(file);
    // A reader holding the old file keeps seeing all of it: the new file is
    // written beside it and renamed over it, never rewritten in place.
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    data->setIntData("dataOfflineCount", 2);
    std::string seen(before.size() + 16, '\0');
    const ssize_t n = ::pread(fd, seen.data(), seen.size(), 0);
    ::close(fd);
    ASSERT_GE(n, 0);
    seen.resize(static_cast<size_t>(n));
    EXPECT_EQ(seen, before);
    EXPECT_EQ(data->getIntData("dataOfflineCount", 0), 2);
    // And leaves nothing else behind.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(DataManagerTest, ADamagedFileReadsEmptyAndIsMovedAsideBeforeTheNextWrite) {
    DataManager* data = DataManager::getInstance();
    const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>dataSound</key>";  // cut short
    writeRaw(file, damaged);
    EXPECT_TRUE(data->getBoolData("dataSound", true));
    EXPECT_TRUE(data->getDirectory().empty());
    EXPECT_EQ(data->readDirectory(), ValueDict{});  // damage is no passing failure
    EXPECT_EQ(contents(file), damaged);             // reading changes nothing

    data->setIntData("dataOfflineCount", 5);
    EXPECT_EQ(engine::readPropertyList(file), (ValueDict{{"dataOfflineCount", 5}}));
    EXPECT_EQ(contents(file + ".bad"), damaged);

    // A second damaged file does not take the place of the first.
    writeRaw(file, "not a property list");
    data->setBoolData("dataSound", false);
    EXPECT_EQ(contents(file + ".bad"), "not a property list");
    EXPECT_EQ(contents(file + ".bad.1"), damaged);
    EXPECT_EQ(engine::readPropertyList(file), (ValueDict{{"dataSound", false}}));
}

TEST_F(DataManagerTest, TheThreeNewestDamagedFilesAreKeptAndWritesNeverStop) {
    // What an earlier version left: a thousand numbered copies, after which
    // it stopped writing at all.
    writeRaw(file + ".bad", "old");
    for (int n = 1; n <= 999; ++n) writeRaw(file + ".bad." + std::to_string(n), "old " + std::to_string(n));
    DataManager* data = DataManager::getInstance();
    for (int round = 1; round <= 5; ++round) {
        writeRaw(file, "damaged " + std::to_string(round));
        data->setIntData("round", round);
        EXPECT_EQ(data->getIntData("round", 0), round);
    }
    EXPECT_EQ(contents(file + ".bad"), "damaged 5");
    EXPECT_EQ(contents(file + ".bad.1"), "damaged 4");
    EXPECT_EQ(contents(file + ".bad.2"), "damaged 3");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"savedata.db", "savedata.db.bad", "savedata.db.bad.1", "savedata.db.bad.2"}));
}

TEST_F(DataManagerTest, FlushAndTheDefaultFileKeepADamagedFileToo) {
    DataManager* data = DataManager::getInstance();
    writeRaw(file, "garbage");
    data->flush(ValueDict{{"a", 1}});
    EXPECT_EQ(contents(file + ".bad"), "garbage");
    EXPECT_EQ(engine::readPropertyList(file), (ValueDict{{"a", 1}}));

    writeRaw(file, "garbage 2");
    EXPECT_EQ(data->setDefaultValue(), (ValueDict{{"default", "default"}}));
    EXPECT_EQ(contents(file + ".bad"), "garbage 2");
    EXPECT_EQ(contents(file + ".bad.1"), "garbage");
    EXPECT_EQ(engine::readPropertyList(file), (ValueDict{{"default", "default"}}));
}

// No free descriptor or no memory for a read says nothing about the file:
// it stays as it is, nothing is moved aside, and writes fail (logged) until
// the failure has passed.
TEST_F(DataManagerTest, AFileThatCannotBeReadForThePassingMomentIsKept) {
    enum class Fault { NoDescriptor, NoMemory };
    for (const Fault fault : {Fault::NoDescriptor, Fault::NoMemory}) {
        SCOPED_TRACE(fault == Fault::NoDescriptor ? "no free descriptor" : "no memory");
        DataManager* data = DataManager::getInstance();
        engine::writePropertyList(ValueDict{{"dataUUID", "kept-id"}, {"favoriteArray", ValueList{4, 8}}}, file);
        const std::string before = contents(file);
        std::vector<std::string> lines;
        {
            LogCapture log;
            std::optional<test_faults::NoFreeDescriptors> noDescriptors;
            std::optional<test_faults::FailingReads> noMemory;
            if (fault == Fault::NoDescriptor) {
                noDescriptors.emplace();
                ASSERT_TRUE(noDescriptors->full());
            } else {
                noMemory.emplace(test_faults::FailingReads::next(1000));
            }
            EXPECT_EQ(data->readDirectory(), std::nullopt);
            EXPECT_EQ(data->getStringData("dataUUID", "none"), "none");
            data->setIntData("dataOfflineCount", 9);
            data->flush(ValueDict{{"a", 1}});
            data->setDefaultValue();
            noDescriptors.reset();
            noMemory.reset();
            lines = log.lines();
        }
        EXPECT_EQ(contents(file), before);
        EXPECT_FALSE(std::filesystem::exists(file + ".bad"));
        EXPECT_EQ(lines, std::vector<std::string>(3, "savedata.db not written: it could not be read just now"));
        // Once it has passed, the file reads and writes as ever.
        EXPECT_EQ(data->readDirectory()->at("dataUUID"), GenericValue("kept-id"));
        data->setIntData("dataOfflineCount", 9);
        EXPECT_EQ(engine::readPropertyList(file),
                  (ValueDict{{"dataUUID", "kept-id"}, {"favoriteArray", ValueList{4, 8}}, {"dataOfflineCount", 9}}));
    }
}

TEST_F(DataManagerTest, AFolderThatCannotBeWrittenIgnoresWritesAndReadsDefaults) {
    // The writable path lies under a regular file: nothing can be created.
    writeRaw(folder + "plain", "x");
    engine::FileUtils::getInstance()->setWritablePath(folder + "plain/sub");
    DataManager* data = DataManager::getInstance();
    LogCapture log;
    data->setStringData("dataUUID", "secret-identifier");
    // One line per failed write, naming the file, never its content.
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("savedata.db could not be written (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find("secret"), std::string::npos);
    EXPECT_EQ(data->getIntData("dataOfflineCount", 3), 3);
    EXPECT_EQ(data->getDirectory(), (ValueDict{{"default", "default"}}));
}

// ---------------------------------------------------------------- batches

// Changes of every kind, as the handling of an answer makes them, through the
// set operations by key; inside a batch they go to the batch.
void makeChanges(DataManager* data) {
    data->setIntData("dataMovieBannerId", 7011);
    data->setStringData("dataMovieBannerUrl", "https://x/b.png?a=1&b=<2>");
    data->setBoolData("dataMovieActive", true);
    data->setFloatData("volume", 0.1f);
    data->setStringData("dataOfflineCount", "three");  // another type than stored
    data->setDicData("series_11", ValueDict{{"seriesBookFileNameArray", ValueList{"a.mp4"}}});
    data->setArrayData("favoriteArray", ValueList{5, 12});
    data->setIntData("dataMovieBannerId", 7012);  // changed twice
}

// The file a batch writes is the one the same changes written one by one
// leave, from every state the file can be found in: made with one read and
// one write (one rename, the file's and the folder's fsync), the file
// untouched until the batch ends, a damaged file moved aside once.
TEST_F(DataManagerTest, ABatchWritesOnceTheFileTheWritesOneByOneWould) {
    struct Case {
        const char* name;
        std::optional<std::string> start;  // the file's bytes; none: missing
        bool damaged;
        // What the batch's one read allocates: the file's buffer, nothing
        // when there is no file, the XML parser's pages too for a damaged one.
        int readAllocations;
    } cases[] = {
        {"a stored file",
         engine::propertyListToString(ValueDict{{"dataUUID", "kept-id"},
                                                {"dataOfflineCount", 4},
                                                {"series_11", ValueDict{{"seriesBookFileNameArray", ValueList{"x"}},
                                                                        {"other", 1}}}}),
         false, 1},
        {"no file", std::nullopt, false, 0},
        {"a damaged file", std::string("<plist><dict><key>cut"), true, 2},
    };
    DataManager* data = DataManager::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto arrange = [&] {
            for (const char* suffix : {"", ".bad", ".bad.1"}) std::filesystem::remove(file + suffix);
            if (c.start) writeRaw(file, *c.start);
        };
        arrange();
        makeChanges(data);
        const std::string oneByOne = contents(file);

        arrange();
        int reads = 0;
        test_sync::Counts made;
        {
            test_faults::FailingReads counting({});
            test_sync::Counter counter;
            {
                DataManager::Batch batch;
                EXPECT_TRUE(batch.readable());
                makeChanges(data);
                // Reads see the changes; the file has none of them yet.
                EXPECT_EQ(data->getIntData("dataMovieBannerId", 0), 7012);
                EXPECT_EQ(data->getDirectory().at("dataOfflineCount"), GenericValue("three"));
                EXPECT_EQ(data->readDirectory()->at("volume"), GenericValue(0.1f));
                EXPECT_EQ(batch.directory().at("favoriteArray"), (GenericValue(ValueList{5, 12})));
                EXPECT_EQ(batch.get("dataMovieBannerId"), GenericValue(7012));
                EXPECT_TRUE(batch.get("never written").isNull());
                EXPECT_EQ(std::filesystem::exists(file), c.start.has_value());
                if (c.start) {
                    EXPECT_EQ(contents(file), *c.start);
                }
            }
            reads = counting.count();
            made = counter.made();
        }
        EXPECT_EQ(reads, c.readAllocations);
        EXPECT_EQ(contents(file), oneByOne);
        EXPECT_EQ(made.fsyncs, 2);
        if (c.damaged) {
            EXPECT_EQ(contents(file + ".bad"), *c.start);
            EXPECT_FALSE(std::filesystem::exists(file + ".bad.1"));
        } else {
            EXPECT_EQ(made.renames, 1);
        }
    }
}

// Set and lent values, and a batch taken inside another: the inner one joins
// the outer, whose end writes everything once; a lent dictionary is written
// as it is then, and its owner has it back unchanged.
TEST_F(DataManagerTest, ABatchInsideAnotherJoinsItAndLentDictionariesAreWrittenAsTheyAreAtTheEnd) {
    DataManager* data = DataManager::getInstance();
    data->setIntData("dataOfflineCount", 1);
    const std::string before = contents(file);
    ValueDict source{{"a", "1"}};
    ValueDict replaced{{"x", "lent"}};
    {
        DataManager::Batch outer;
        {
            DataManager::Batch inner;
            inner.setDictionaryFrom("cache", source);
            source["b"] = "2";
            inner.set("dataSound", false);
            EXPECT_TRUE(inner.commit());  // leaves the writing to the outer batch
        }
        EXPECT_EQ(contents(file), before);
        // A look at the dictionary sees the source as it is now.
        EXPECT_EQ(data->getDicData("cache", {}), (ValueDict{{"a", "1"}, {"b", "2"}}));
        outer.setDictionaryFrom("cache", source);
        source["c"] = "3";
        // A value set afterwards wins over the lent one.
        outer.setDictionaryFrom("replaced", replaced);
        outer.set("replaced", "set");
        EXPECT_TRUE(outer.commit());
        EXPECT_EQ(source, (ValueDict{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
        EXPECT_EQ(outer.directory().at("cache"), GenericValue(source));
        // Once committed, changes are written one by one.
        outer.set("late", 1);
        EXPECT_EQ(engine::readPropertyList(file).count("late"), 1u);
    }
    EXPECT_EQ(replaced, (ValueDict{{"x", "lent"}}));
    EXPECT_EQ(engine::readPropertyList(file), (ValueDict{{"default", "default"},
                                                         {"dataOfflineCount", 1},
                                                         {"dataSound", false},
                                                         {"cache", ValueDict{{"a", "1"}, {"b", "2"}, {"c", "3"}}},
                                                         {"replaced", "set"},
                                                         {"late", 1}}));
}

// A batch whose read fails for the moment is no verdict on the file: it
// writes nothing, its reads give nothing, and its changes are dropped with a
// log line each; the next batch works as ever.
TEST_F(DataManagerTest, ABatchWhoseReadFailsWritesNothing) {
    DataManager* data = DataManager::getInstance();
    engine::writePropertyList(ValueDict{{"dataUUID", "kept-id"}}, file);
    const std::string before = contents(file);
    std::vector<std::string> lines;
    {
        LogCapture log;
        test_faults::FailingReads noMemory(test_faults::FailingReads::next(1));
        DataManager::Batch batch;
        EXPECT_FALSE(batch.readable());
        EXPECT_EQ(data->readDirectory(), std::nullopt);
        EXPECT_EQ(data->getStringData("dataUUID", "none"), "none");
        EXPECT_TRUE(batch.directory().empty());
        EXPECT_TRUE(batch.get("dataUUID").isNull());
        data->setIntData("dataOfflineCount", 9);
        ValueDict cache{{"a", "1"}};
        batch.setDictionaryFrom("cache", cache);
        data->flush(ValueDict{{"a", 1}});
        EXPECT_TRUE(batch.commit());
        lines = log.lines();
    }
    EXPECT_EQ(contents(file), before);
    EXPECT_FALSE(std::filesystem::exists(file + ".bad"));
    EXPECT_EQ(lines, (std::vector<std::string>{"dataOfflineCount not stored: savedata.db could not be read just now",
                                               "cache not stored: savedata.db could not be read just now",
                                               "the whole dictionary not stored: savedata.db could not be read just now"}));
    {
        DataManager::Batch batch;
        data->setIntData("dataOfflineCount", 9);
    }
    EXPECT_EQ(engine::readPropertyList(file), (ValueDict{{"dataUUID", "kept-id"}, {"dataOfflineCount", 9}}));
}

}  // namespace
