// The resource generator as a program: the same bytes on every run, and a
// list it cannot follow answered with its line and exit status 1.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test starts from an empty scratch folder, where run() writes a list, starts the generator
// through the shell and hands back its exit status and error text. The first test runs one list
// into two folders and compares the trees byte by byte, then counts colours to see which pictures
// carry a label. The second feeds in broken lists and looks for the line number and reason in the
// error text.
class MakeResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders. A folder left by an earlier process with the same id is removed first.
        folder = fs::temp_directory_path() / ("make_resources_test_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs the generator on a list; its exit status, its error text in `errors`.
    int run(const std::string& list, const std::string& out, std::string& errors) {
        const fs::path listPath = folder / "list.txt", errorPath = folder / "errors.txt";
        // The temporary stream closes at the end of this statement, so the whole list is on disk
        // before the generator reads it.
        std::ofstream(listPath) << list;
        const std::string command = std::string(TP_MAKE_RESOURCES) + " " + listPath.string() + " " +
                                    (folder / out).string() + " >/dev/null 2>" + errorPath.string();
        const int status = std::system(command.c_str());
        std::stringstream text;
        text << std::ifstream(errorPath).rdbuf();
        errors = text.str();
        // std::system returns a wait status, not the exit code itself. A shell that did not end
        // normally gives -1, which matches neither the 0 nor the 1 the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string read(const fs::path& path) {
        std::stringstream text;
        text << std::ifstream(path, std::ios::binary).rdbuf();
        return text.str();
    }

    fs::path folder;
};

const std::string kFontLine = std::string("labelfont ") + TP_RESOURCE_DIR + "fonts/NIS_R10.ttf\n";

// The colours of a picture's pixels.
std::set<unsigned> coloursOf(const fs::path& path) {
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes each pixel four bytes whatever the file holds, which the index i
    // * 4 relies on. An unreadable picture gives null and so an empty set, and the size checks
    // fail.
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    std::set<unsigned> colours;
    for (int i = 0; pixels && i < w * h; ++i)
        colours.insert(pixels[i * 4] << 16 | pixels[i * 4 + 1] << 8 | pixels[i * 4 + 2]);
    stbi_image_free(pixels);
    return colours;
}

TEST_F(MakeResourcesTest, EveryRunWritesTheSameBytes) {
    // A picture before the font has no label: its fill and its border only.
    const std::string list = "common plain.png 80x40\n" + kFontLine +
                             "ui check/key%02d.png 60x60 30x30 0-3 label %d\n"
                             "common common/bgm_on.png 80x40\n"
                             "uisheet menu/menu.plist 50x40 25x20\n"
                             "frames icon_%02d.png 1-6\n"
                             "frame header.png 120x30 60x15\n";
    std::string errors;
    ASSERT_EQ(run(list, "a", errors), 0) << errors;
    ASSERT_EQ(run(list, "b", errors), 0) << errors;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "a")) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // The same relative path under "b"; a file missing there reads as empty text and so
        // differs from one with content.
        const fs::path other = folder / "b" / fs::relative(entry.path(), folder / "a");
        EXPECT_EQ(read(entry.path()), read(other)) << other;
    }
    // The sum is 22. Without it, an empty tree would pass, as the loop would have nothing to
    // compare.
    EXPECT_EQ(files, 1 + 4 * 3 + 2 + 6 + 1);  // the stamp too
    EXPECT_EQ(coloursOf(folder / "a/plain.png").size(), 2u);
    EXPECT_GT(coloursOf(folder / "a/common/bgm_on.png").size(), 2u);
}

TEST_F(MakeResourcesTest, AListItCannotFollowNamesItsLine) {
    const struct {
        const char* list;
        const char* error;
    } cases[] = {
        {"sound a.mp3\nsound b.mp3 label b\n", "list.txt:2: only pictures and frames take a label"},
        {"ui a.png 10x10 5x5 label\n", "list.txt:1: a label without its text"},
        {"labelfont /no/such/font.ttf\n", "list.txt:1: cannot read the font /no/such/font.ttf"},
        // Found while the pictures are drawn, after the whole list is read.
        {"ui a.png 10x10 5x5\nui b.bmp 10x10 5x5\nsound c.mp3\n", "list.txt:2: a picture must be .png or .jpg"},
        {"sheet s.plist 10x10\nsound c.mp3\n", "list.txt:2: a sheet without frames: s.plist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        std::string errors;
        EXPECT_EQ(run(c.list, "out", errors), 1);
        // Only a part of the text is looked for, so the message may put the list's folder before
        // "list.txt".
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    }
}

}  // namespace
