/*
 * Checks the FileUtils singleton against real files: finding names through search paths, reading,
 * writing, listing, renaming and removing. The fixture gives each test a fresh temporary folder,
 * resets the shared instance and points its resource root and writable path into that folder, then
 * resets it again afterwards so that settings do not leak into the next test. Tests lay out files
 * with make(), call FileUtils and compare the answers with paths built from dir_. Tests of the
 * defaults reset the instance once more and steer it through environment variables, which are put
 * back at the end of a scope.
 */
#include "engine/platform/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
public:
    // A null value unsets the variable for the scope, which lets a test check a default even where
    // the machine running it has the variable set.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string before the change, because the pointer from getenv may no longer be
        // valid once setenv or unsetenv has run.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty optional means the variable was not set before, which is different from having
        // been set to an empty text.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Kept as a bare pointer and used again in the destructor, so the name must outlive this
    // object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable buffer, and afterwards
        // pattern holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "file-utils-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The slash at the end lets tests build paths by plain concatenation, as in dir_ + "res".
        dir_ = pattern + "/";
        // The reset comes first because it would drop the two paths set after it.
        files_->resetForTests();
        files_->setResourceRoot(dir_ + "res");
        files_->setWritablePath(dir_ + "writable");
    }
    void TearDown() override {
        // The instance outlives the test, so it must forget paths into a folder that is about to
        // go. The error_code overload keeps a failed clean-up from throwing.
        files_->resetForTests();
        std::error_code error;
        fs::remove_all(dir_, error);
    }

    // Takes a path relative to the temporary folder and creates missing parents, so one call can
    // set up a whole branch. An existing file is overwritten.
    void make(const std::string& relative, const std::string& content = "x") {
        const fs::path path = dir_ + relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    FileUtils* files_ = FileUtils::getInstance();
    std::string dir_;
};

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderThenTheRoot) {
    EXPECT_EQ(files_->getResourceRoot(), dir_ + "res/");
    make("res/hd/a.png", "hd");
    make("res/common/a.png", "common");
    make("res/a.png", "root");
    make("res/common/only.png");
    // Lies beside the resource root, not below it, so a.png is found here only through the
    // absolute search path added later.
    make("elsewhere/a.png", "absolute");
    // One path is given without its slash and one with it; both must come back with exactly one.
    files_->setSearchPaths({"hd", "common/"});
    EXPECT_EQ(files_->getSearchPaths(), (std::vector<std::string>{"hd/", "common/"}));

    EXPECT_EQ(files_->fullPathForFilename("a.png"), dir_ + "res/hd/a.png");
    EXPECT_EQ(files_->getStringFromFile("a.png"), "hd");
    EXPECT_EQ(files_->fullPathForFilename("only.png"), dir_ + "res/common/only.png");
    // Deleted without telling FileUtils: the next lookup has to notice and move on to common/, so
    // a remembered answer would fail here.
    fs::remove(dir_ + "res/hd/a.png");
    EXPECT_EQ(files_->fullPathForFilename("a.png"), dir_ + "res/common/a.png");
    files_->setSearchPaths({});
    EXPECT_EQ(files_->fullPathForFilename("a.png"), dir_ + "res/a.png");
    EXPECT_EQ(files_->fullPathForFilename("missing.png"), "");
    EXPECT_EQ(files_->fullPathForFilename(""), "");

    // An absolute search path stands alone; one added to the front wins.
    files_->addSearchPath("common");
    // The second argument puts the path in front. a.png now exists in elsewhere/, common/ and the
    // root, and its content tells which copy was read.
    files_->addSearchPath(dir_ + "elsewhere", true);
    files_->addSearchPath("common");  // already there: no duplicate
    EXPECT_EQ(files_->getSearchPaths(), (std::vector<std::string>{dir_ + "elsewhere/", "common/"}));
    EXPECT_EQ(files_->getStringFromFile("a.png"), "absolute");

    // An absolute name is taken as it is, existing or not.
    EXPECT_EQ(files_->fullPathForFilename("/no/such/file.png"), "/no/such/file.png");
    EXPECT_EQ(files_->fullPathForFilename(dir_ + "res/a.png"), dir_ + "res/a.png");
}

TEST_F(FileUtilsTest, FilesAndFoldersAreToldApart) {
    make("res/first/thing/inside.txt");  // "thing" is a folder in the first search path
    make("res/second/thing", "a file");  // and a file in the second
    files_->setSearchPaths({"first", "second"});
    EXPECT_TRUE(files_->isDirectoryExist("thing"));
    // The folder in the first search path does not end the search for a file: it goes on and finds
    // the file in second/.
    EXPECT_TRUE(files_->isFileExist("thing"));
    EXPECT_EQ(files_->getStringFromFile("thing"), "a file");
    // A plain path lookup takes the first entry of either kind, so it names the folder although
    // getStringFromFile() has just read the file from second/.
    EXPECT_EQ(files_->fullPathForFilename("thing"), dir_ + "res/first/thing");
    EXPECT_FALSE(files_->isFileExist("first"));
    EXPECT_TRUE(files_->isDirectoryExist(dir_ + "res/first"));
    EXPECT_FALSE(files_->isFileExist(dir_ + "res/first"));
    EXPECT_FALSE(files_->isFileExist("nothing"));
    EXPECT_FALSE(files_->isDirectoryExist(""));
}

TEST_F(FileUtilsTest, WritablePathDefaultsToAPrivateAppFolder) {
    // Drops the writable path from SetUp, so that the environment decides.
    files_->resetForTests();
    {
        ScopedEnv xdg("XDG_DATA_HOME", (dir_ + "xdg").c_str());
        const std::string path = files_->getWritablePath();
        EXPECT_EQ(path, dir_ + "xdg/tappolino/");
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask 0077 keeps the permission bits of group and others: 0700 leaves 0, while 0755
        // would leave 0055 and fail.
        EXPECT_EQ(info.st_mode & 0077, 0u) << "only the app's user may look inside";
    }
    {
        // A relative value is passed over in favour of HOME. There is no reset between the two
        // blocks, so the default has to follow the environment at the time of the call.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv home("HOME", (dir_ + "home").c_str());
        EXPECT_EQ(files_->getWritablePath(), dir_ + "home/.local/share/tappolino/");
        EXPECT_TRUE(fs::is_directory(dir_ + "home/.local/share/tappolino"));
    }
    files_->setWritablePath(dir_ + "chosen");
    EXPECT_EQ(files_->getWritablePath(), dir_ + "chosen/");
    EXPECT_TRUE(fs::is_directory(dir_ + "chosen"));
    // Removed behind our back: made again when asked for.
    fs::remove(dir_ + "chosen");
    files_->setWritablePath(dir_ + "chosen/");
    EXPECT_EQ(files_->getWritablePath(), dir_ + "chosen/");
    EXPECT_TRUE(fs::is_directory(dir_ + "chosen"));
}

TEST_F(FileUtilsTest, ResourceRootDefaultsToTheSetting) {
    files_->resetForTests();
    {
        ScopedEnv root("TP_RESOURCE_ROOT", (dir_ + "packaged").c_str());
        EXPECT_EQ(files_->getResourceRoot(), dir_ + "packaged/");
    }
    ScopedEnv root("TP_RESOURCE_ROOT", nullptr);
    EXPECT_EQ(files_->getResourceRoot(), (fs::current_path() / "resources/").string());
}

TEST_F(FileUtilsTest, DataRoundTripsByteForByte) {
    std::vector<unsigned char> data;
    // The cast wraps modulo 256, so i = 37 gives 259 - 256 = 3. As 7 and 256 share no factor, each
    // byte value turns up, including zeros and line ends that text handling would damage.
    for (int i = 0; i < 70000; ++i) data.push_back(static_cast<unsigned char>(i * 7));
    data[10] = 0;
    const std::string path = files_->getWritablePath() + "blob.bin";
    ASSERT_TRUE(files_->writeDataToFile(data, path));
    EXPECT_EQ(files_->getDataFromFile(path), data);
    EXPECT_EQ(files_->getFileSize(path), 70000);

    // Writing nothing still replaces the old 70000 bytes. The file stays, with size 0, which
    // differs from the -1 given for a missing one.
    ASSERT_TRUE(files_->writeStringToFile("", path));
    EXPECT_TRUE(files_->getDataFromFile(path).empty());
    EXPECT_EQ(files_->getFileSize(path), 0);
    EXPECT_TRUE(files_->isFileExist(path));
    // Only the file itself is left: no temporary files.
    EXPECT_EQ(files_->listFiles(files_->getWritablePath()), std::vector<std::string>{path});
}

TEST_F(FileUtilsTest, ReadsOfWhatIsNotAFileGiveNothing) {
    fs::create_directories(dir_ + "folder");
    // An absolute path to nothing, a folder, a resource name found nowhere, and an empty name must
    // all give the same empty results.
    for (const std::string& name : {dir_ + "missing", dir_ + "folder", std::string("missing-resource"),
                                    std::string()}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(files_->getDataFromFile(name).empty());
        EXPECT_EQ(files_->getStringFromFile(name), "");
        EXPECT_EQ(files_->getFileSize(name), -1);
        EXPECT_TRUE(files_->getValueDictFromFile(name).empty());
    }
    EXPECT_FALSE(files_->writeStringToFile("x", dir_ + "folder"));
    EXPECT_TRUE(fs::is_directory(dir_ + "folder"));
}

TEST_F(FileUtilsTest, RemoveFile) {
    make("a.txt");
    fs::create_directories(dir_ + "folder");
    EXPECT_TRUE(files_->removeFile(dir_ + "a.txt"));
    EXPECT_FALSE(fs::exists(dir_ + "a.txt"));
    // Success means that the file is not there afterwards, so a missing file or parent folder
    // counts as success, while a folder or an empty name is refused.
    EXPECT_TRUE(files_->removeFile(dir_ + "a.txt")) << "already gone is fine";
    EXPECT_TRUE(files_->removeFile(dir_ + "no/such/folder/a.txt"));
    EXPECT_FALSE(files_->removeFile(dir_ + "folder"));
    EXPECT_TRUE(fs::is_directory(dir_ + "folder"));
    EXPECT_FALSE(files_->removeFile(""));
}

TEST_F(FileUtilsTest, CreateAndRemoveDirectories) {
    const std::string nested = dir_ + "cache/cached_images/a/b";
    EXPECT_TRUE(files_->createDirectory(nested));
    EXPECT_TRUE(files_->isDirectoryExist(nested));
    // Checks the topmost and the deepest new folder, since a private mode on the last level alone
    // would leave its parents open to others.
    for (const std::string& level : {dir_ + "cache", nested}) {
        struct stat info {};
        ASSERT_EQ(::stat(level.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0077, 0u) << level;
    }
    EXPECT_TRUE(files_->createDirectory(nested + "/")) << "an existing folder is fine";
    // A plain file in the way makes creation fail, both as the target itself and as a parent of
    // it.
    make("cache/file");
    EXPECT_FALSE(files_->createDirectory(dir_ + "cache/file"));
    EXPECT_FALSE(files_->createDirectory(dir_ + "cache/file/below"));
    EXPECT_FALSE(files_->createDirectory(""));

    make("cache/cached_images/a/b/picture.png");
    make("outside/kept.txt");
    // Points out of the tree about to be removed; a removal that followed it would delete
    // kept.txt.
    fs::create_directory_symlink(dir_ + "outside", dir_ + "cache/link");
    EXPECT_TRUE(files_->removeDirectory(dir_ + "cache"));
    EXPECT_FALSE(fs::exists(dir_ + "cache"));
    EXPECT_TRUE(fs::exists(dir_ + "outside/kept.txt")) << "a link is removed, not followed";
    EXPECT_TRUE(files_->removeDirectory(dir_ + "cache")) << "already gone is fine";

    EXPECT_FALSE(files_->removeDirectory(dir_ + "outside/kept.txt"));
    EXPECT_TRUE(fs::exists(dir_ + "outside/kept.txt"));
    EXPECT_FALSE(files_->removeDirectory("/"));
    // Another spelling of the root, which a plain comparison with "/" would miss.
    EXPECT_FALSE(files_->removeDirectory("/tmp/.."));
    EXPECT_FALSE(files_->removeDirectory(""));
}

TEST_F(FileUtilsTest, ListFilesIsSortedWithFoldersMarked) {
    make("res/list/b.txt");
    make("res/list/a.txt");
    make("res/list/sub/c.txt");
    const std::string base = dir_ + "res/list/";
    // Entries are full paths and c.txt is absent, so the listing does not go down into sub/.
    const std::vector<std::string> expected{base + "a.txt", base + "b.txt", base + "sub/"};
    EXPECT_EQ(files_->listFiles(dir_ + "res/list"), expected);
    EXPECT_EQ(files_->listFiles("list"), expected) << "found through the resource root";
    EXPECT_TRUE(files_->listFiles(dir_ + "missing").empty());
    EXPECT_TRUE(files_->listFiles(base + "a.txt").empty());
}

TEST_F(FileUtilsTest, RenameReplacesTheTarget) {
    make("old.txt", "new content");
    make("target.txt", "old content");
    EXPECT_TRUE(files_->renameFile(dir_ + "old.txt", dir_ + "target.txt"));
    EXPECT_EQ(files_->getStringFromFile(dir_ + "target.txt"), "new content");
    EXPECT_FALSE(files_->isFileExist(dir_ + "old.txt"));
    // The source moved away in the first rename, so this one fails and leaves target.txt as it
    // was.
    EXPECT_FALSE(files_->renameFile(dir_ + "old.txt", dir_ + "other.txt"));
    EXPECT_EQ(files_->getStringFromFile(dir_ + "target.txt"), "new content");
}

TEST_F(FileUtilsTest, ValueDictionariesThroughFiles) {
    const ValueDict dict{{"frames", ValueDict{{"a.png", ValueDict{{"rotated", false}}}}}, {"count", 2}};
    const std::string path = files_->getWritablePath() + "savedata.db";
    ASSERT_TRUE(files_->writeValueDictToFile(dict, path));
    EXPECT_EQ(files_->getValueDictFromFile(path), dict);

    // Sprite sheets are resources: found by name through the search paths.
    make("res/hd/sheet.plist", files_->getStringFromFile(path));
    files_->setSearchPaths({"hd"});
    EXPECT_EQ(files_->getValueDictFromFile("sheet.plist"), dict);
    // Writing does not create missing parent folders, so the caller has to make them first.
    EXPECT_FALSE(files_->writeValueDictToFile(dict, dir_ + "missing/folder/x.plist"));
}

}  // namespace
}  // namespace engine
