// Generates the app's placeholder resources from a list (tools/resources.txt):
// pictures, property-list sprite sheets, silent sounds and copied files.
//
//   make_resources <list file> <output folder>
//
// Pictures are a solid colour made from their name, with a darker border and
// their label (the short name, or the list's own), so that each one is told
// apart on a dumped frame. Exits non-zero, naming the line, on a list it
// cannot read or a file it cannot write. Pictures are drawn and compressed
// on a few threads once the list is read; each writes files of its own, so
// the output is the same byte for byte however they run.
#include <stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/generic_value.h"
#include "engine/platform/property_list.h"
#include "tools/placeholders/label.h"
#include "tools/placeholders/picture.h"

namespace fs = std::filesystem;
using placeholders::Canvas;
using placeholders::LabelFont;

namespace {

constexpr const char* kLowResolutionFolder = "ipad_non_retina/";
// A row is wrapped before it would pass this width. A single frame that is wider still gets a row
// of its own and widens the texture. Height has no limit here.
constexpr int kMaxSheetWidth = 2048;
// Threads that draw pictures: builds share the machine, and each holds a
// canvas of up to some tens of megabytes.
constexpr unsigned kMaxThreads = 4;
// Ends a picture's or frame's line, followed by the text its picture shows.
constexpr const char* kLabelWord = "label";
// Ends a "ui" line of a frame whose middle is see-through.
constexpr const char* kWindowWord = "window";

struct Size {
    int width = 0, height = 0;
    Size half() const { return {std::max(1, width / 2), std::max(1, height / 2)}; }
};

struct Failure : std::runtime_error {
    explicit Failure(const std::string& what, int line = 0) : std::runtime_error(what), line(line) {}
    int line;  // of the list, when it is not the one being read
};

// Both numbers must use up their whole side of the first x: in 640x96 stoi has to consume 3
// characters, then 6 - 3 - 1 = 2, so 64x32px is rejected. The empty failures thrown inside land in
// the same catch as stoi's own exceptions, which gives a bad size one message with the full text.
Size parseSize(const std::string& text) {
    const auto x = text.find('x');
    try {
        if (x == std::string::npos) throw Failure("");
        std::size_t used = 0;
        Size size{std::stoi(text.substr(0, x), &used), 0};
        if (used != x) throw Failure("");
        size.height = std::stoi(text.substr(x + 1), &used);
        if (used != text.size() - x - 1 || size.width <= 0 || size.height <= 0) throw Failure("");
        return size;
    } catch (const std::exception&) {
        throw Failure("not a size (WxH): " + text);
    }
}

// Reads first-last, both ends included: 3-7 is five numbers and 5-5 is one. A dash at the start,
// trailing characters or a last below the first give nullopt instead of an exception, since the
// callers word the failure.
std::optional<std::pair<int, int>> parseRange(const std::string& text) {
    const auto dash = text.find('-');
    if (dash == std::string::npos || dash == 0) return std::nullopt;
    try {
        std::size_t used = 0;
        const int first = std::stoi(text.substr(0, dash), &used);
        if (used != dash) return std::nullopt;
        const int last = std::stoi(text.substr(dash + 1), &used);
        if (used != text.size() - dash - 1 || last < first) return std::nullopt;
        return std::make_pair(first, last);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The names of a pattern over a range; the name itself without a range.
std::vector<std::string> expand(const std::string& pattern, std::optional<std::pair<int, int>> range) {
    // The pattern is a printf format just when there is a range: item_%02d.png over 1-3 gives
    // item_01.png to item_03.png, while without one a percent sign stays literal.
    if (!range) return {pattern};
    std::vector<std::string> names;
    for (int n = range->first; n <= range->second; ++n) {
        char name[512];
        std::snprintf(name, sizeof name, pattern.c_str(), n);
        names.emplace_back(name);
    }
    return names;
}

// ---------------------------------------------------------------- pictures

// The picture of `colourName` on the canvas's area at (x, y), with its label
// inside the border.
void paint(Canvas& canvas, const LabelFont& font, int x, int y, Size size, const std::string& colourName,
           const std::string& label) {
    canvas.tile(x, y, size.width, size.height, colourName);
    const int border = placeholders::borderWidth(size.width, size.height);
    font.draw(canvas, x + border, y + border, size.width - 2 * border, size.height - 2 * border, label,
              placeholders::colourOf(colourName));
}

void makeFolderFor(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) throw Failure("cannot create " + path.parent_path().string() + ": " + error.message());
}

// The folder must exist already (made while reading the list, not by the
// threads).
void writeCanvas(const Canvas& canvas, const fs::path& path) {
    const std::string ext = path.extension().string();
    int ok = 0;
    if (ext == ".jpg" || ext == ".jpeg") {
        // JPEG has no alpha: the RGB of each pixel.
        std::vector<std::uint8_t> rgb;
        rgb.reserve(canvas.pixels.size() / 4 * 3);
        for (std::size_t i = 0; i < canvas.pixels.size(); i += 4)
            rgb.insert(rgb.end(), {canvas.pixels[i], canvas.pixels[i + 1], canvas.pixels[i + 2]});
        ok = stbi_write_jpg(path.c_str(), canvas.width, canvas.height, 3, rgb.data(), 90);
    } else if (ext == ".png") {
        ok = stbi_write_png(path.c_str(), canvas.width, canvas.height, 4, canvas.pixels.data(), canvas.width * 4);
    } else {
        // The extension is compared as written, so .PNG ends here too. For a queued picture this
        // comes up when the job runs, not when its line is read.
        throw Failure("a picture must be .png or .jpg: " + path.string());
    }
    if (!ok) throw Failure("cannot write " + path.string());
}

// A frame's see-through middle: everything but a band of an eighth of its
// shorter side (at least three borders), so that what it frames shows.
void clearWindow(Canvas& canvas) {
    // On a 400x160 canvas the eighth is 20; where three borders come to no more than that, the
    // hole is 360x120 at (20, 20).
    const int band = std::max(3 * placeholders::borderWidth(canvas.width, canvas.height),
                              std::min(canvas.width, canvas.height) / 8);
    if (canvas.width > 2 * band && canvas.height > 2 * band)
        canvas.fill(band, band, canvas.width - 2 * band, canvas.height - 2 * band, {0, 0, 0}, 0);
}

void writePicture(const fs::path& path, const LabelFont& font, Size size, const std::string& colourName,
                  const std::string& label, bool window) {
    Canvas canvas(size.width, size.height);
    paint(canvas, font, 0, 0, size, colourName, label);
    // Comes after painting, since it wipes whatever part of the tile and the label lies in the
    // middle.
    if (window) clearWindow(canvas);
    writeCanvas(canvas, path);
}

// ---------------------------------------------------------------- sheets

struct Frame {
    std::string name, label;
    Size size;
};

// One sheet while its frame lines are being read. frames and phoneFrames run in parallel, with the
// same names and labels in the same order but their own sizes; finishSheet writes phoneFrames just
// for a sheet under the UI roots.
struct Sheet {
    std::string name;       // resource name of the .plist, relative to its root
    bool underUiRoots = false;
    bool lowResolutionCopy = true;
    Size frameSize, phoneFrameSize;
    std::vector<Frame> frames, phoneFrames;
};

std::string rectText(int x, int y, int w, int h) {
    char text[96];
    std::snprintf(text, sizeof text, "{{%d,%d},{%d,%d}}", x, y, w, h);
    return text;
}
std::string sizeText(int w, int h) {
    char text[48];
    std::snprintf(text, sizeof text, "{%d,%d}", w, h);
    return text;
}

// Packs the frames row by row into one texture and writes it with its sheet.
void writeSheet(const fs::path& plistPath, const LabelFont& font, const std::vector<Frame>& frames, int scaleDown) {
    struct Placed {
        const Frame* frame;
        int x, y;
        Size size;
    };
    // Placement is worked out in full before drawing, because the canvas needs its final size
    // first. The entries point into frames, which outlives this call.
    std::vector<Placed> placed;
    int x = 0, y = 0, rowHeight = 0, width = 0;
    for (const Frame& frame : frames) {
        // Frames are halved before packing, so a half-size sheet gets a layout of its own and not
        // the full one's coordinates divided by two.
        const Size size = scaleDown == 2 ? frame.size.half() : frame.size;
        // With three frames 900 wide, the first two stand at 0 and 900; the third would end at
        // 2700 and so starts the next row, below the tallest frame of this one.
        if (x > 0 && x + size.width > kMaxSheetWidth) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        placed.push_back({&frame, x, y, size});
        x += size.width;
        width = std::max(width, x);
        rowHeight = std::max(rowHeight, size.height);
    }
    const int height = y + rowHeight;

    Canvas canvas(width, height);
    engine::ValueDict frameDicts;
    for (const Placed& p : placed) {
        // The colour follows the frame's name without the sheet's path, so a frame keeps it in the
        // full, phone and half-size sheets.
        paint(canvas, font, p.x, p.y, p.size, p.frame->name, p.frame->label);
        // Frames are stored upright and untrimmed, which is why the offset is zero and the source
        // rectangle covers the whole size.
        frameDicts[p.frame->name] = engine::ValueDict{
            {"frame", rectText(p.x, p.y, p.size.width, p.size.height)},
            {"offset", "{0,0}"},
            {"rotated", false},
            {"sourceColorRect", rectText(0, 0, p.size.width, p.size.height)},
            {"sourceSize", sizeText(p.size.width, p.size.height)},
        };
    }
    // The texture sits beside the sheet under the same stem, and the metadata names it without a
    // folder. startSheet insists on .plist, so the two paths cannot be the same.
    fs::path texturePath = plistPath;
    texturePath.replace_extension(".png");
    writeCanvas(canvas, texturePath);
    const engine::ValueDict sheet{
        {"frames", frameDicts},
        {"metadata", engine::ValueDict{{"format", 2},
                                       {"textureFileName", texturePath.filename().string()},
                                       {"realTextureFileName", texturePath.filename().string()},
                                       {"size", sizeText(width, height)}}},
    };
    if (!engine::writePropertyList(sheet, plistPath.string())) throw Failure("cannot write " + plistPath.string());
}

// ---------------------------------------------------------------- sounds

// One silent MPEG-1 Layer III frame, 128 kbit/s, 44.1 kHz, mono: the header,
// then zero side information and data (no main data: silence).
void writeSilentMp3(const fs::path& path) {
    constexpr int kFrameBytes = 144 * 128000 / 44100;  // 417, no padding
    std::vector<char> bytes;
    for (int i = 0; i < 4; ++i) {
        const char header[] = {'\xFF', '\xFB', '\x90', '\xC4'};
        bytes.insert(bytes.end(), header, header + 4);
        bytes.insert(bytes.end(), kFrameBytes - 4, '\0');
    }
    makeFolderFor(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw Failure("cannot write " + path.string());
}

// ---------------------------------------------------------------- jobs

class Jobs {
public:
    // Adding starts nothing; the work waits for run(). It must not be called while run() is
    // working, as the threads read jobs_ without a lock.
    void add(int line, std::function<void()> job) { jobs_.push_back({line, std::move(job)}); }

    // Runs every job and forgets them; throws the failure of the earliest
    // job that failed, naming its line.
    void run() {
        // One slot for each job, sized before the threads start: a thread writes just to the slots
        // of jobs it took, so no lock is needed, and the results keep the order of the list.
        std::vector<std::optional<std::string>> failures(jobs_.size());
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            // The atomic step hands an index to one thread alone. A thread goes on until it draws
            // an index past the end, so long and short jobs spread themselves out.
            for (std::size_t i; (i = next++) < jobs_.size();) {
                try {
                    jobs_[i].second();
                } catch (const std::exception& failure) {
                    // The text is kept because an exception leaving a thread would end the whole
                    // process. The remaining jobs still run.
                    failures[i] = failure.what();
                }
            }
        };
        // hardware_concurrency may answer 0 when it cannot tell; clamp turns that into 1, and 16
        // into 4.
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
        std::vector<std::jthread> threads;
        // Counts from 1 since the calling thread takes a share itself: a count of 4 starts three
        // threads.
        for (unsigned t = 1; t < count; ++t) threads.emplace_back(work);
        work();
        // Destroying a jthread joins it, so this must come before jobs_ is moved and the failures
        // are read.
        threads.clear();
        const std::vector<std::pair<int, std::function<void()>>> done = std::move(jobs_);
        jobs_.clear();
        // If jobs 3 and 7 fail, 3 is reported even when 7 failed first, so the message does not
        // depend on timing.
        for (std::size_t i = 0; i < failures.size(); ++i)
            if (failures[i]) throw Failure(*failures[i], done[i].first);
    }

private:
    std::vector<std::pair<int, std::function<void()>>> jobs_;
};

// ---------------------------------------------------------------- the list

class Generator {
public:
    // The list comes in a line at a time through line(), then finish() is called once. Pictures
    // and sheets become jobs, while sounds and copies are done at once. An open sheet waits in
    // sheet_ for its frames until a line of another kind, or finish(), closes it.
    explicit Generator(fs::path out) : out_(std::move(out)) {}

    void line(std::vector<std::string> words, int number) {
        line_ = number;
        const std::string& kind = words[0];
        const std::optional<std::string> label = takeLabel(words);
        // takeLabel has already cut the label off the line, so without this check the other kinds
        // would drop it silently.
        if (label && kind != "ui" && kind != "common" && kind != "frame" && kind != "frames")
            throw Failure("only pictures and frames take a label");
        if (kind == "ui") return ui(words, label);
        if (kind == "common") return common(words, label);
        if (kind == "sheet" || kind == "uisheet") return startSheet(words);
        if (kind == "frame" || kind == "frames") return frame(words, label);
        // Of the kinds above, frame lines need the sheet open and the others close it themselves.
        // Closing it here, before labelfont can swap the font, lets the sheet's jobs take the font
        // it was listed under.
        finishSheet();
        if (kind == "labelfont") {
            need(words, 2, 2);
            // A new object, not a reload of the current one: queued jobs share the old font and
            // still draw with it. font_ changes after a successful load alone.
            auto font = std::make_shared<LabelFont>();
            if (!font->load(words[1]))
                throw Failure("cannot read the font " + words[1] + " (is its package installed? see tools/deps.sh)");
            font_ = std::move(font);
            return;
        }
        if (kind == "sound") {
            need(words, 2, 2);
            writeSilentMp3(out_ / words[1]);
            ++count_;
            return;
        }
        if (kind == "copy") {
            need(words, 3, 3);
            std::error_code error;
            makeFolderFor(out_ / words[1]);
            // words[1] is the target under the output folder and words[2] the source, taken as
            // given. An existing target is replaced, so a second run over the same folder works.
            fs::copy_file(words[2], out_ / words[1], fs::copy_options::overwrite_existing, error);
            if (error)
                throw Failure("cannot copy " + words[2] + " (is its package installed? see tools/deps.sh): " +
                              error.message());
            ++count_;
            return;
        }
        throw Failure("unknown line kind: " + kind);
    }

    // The order matters: closing the last sheet queues its jobs, then everything queued is drawn,
    // and a failure leaves by exception before the stamp is written. No picture or sheet reaches
    // the disk until this is called.
    void finish() {
        finishSheet();
        jobs_.run();
        std::ofstream(out_ / ".stamp") << count_ << " files\n";
    }
    int count() const { return count_; }

private:
    static void need(const std::vector<std::string>& words, std::size_t least, std::size_t most) {
        if (words.size() < least || words.size() > most) throw Failure("wrong number of words for " + words[0]);
    }

    // The words after "label", as one text, taken off the line.
    static std::optional<std::string> takeLabel(std::vector<std::string>& words) {
        // The search skips the kind. For "common a.png 8x8 label Big red" the result is "Big red"
        // and three words stay on the line; a run of blanks in a label ends up as one space.
        const auto at = std::find(words.begin() + 1, words.end(), kLabelWord);
        if (at == words.end()) return std::nullopt;
        if (at + 1 == words.end()) throw Failure("a label without its text");
        std::string label;
        for (auto word = at + 1; word != words.end(); ++word) label += (label.empty() ? "" : " ") + *word;
        words.erase(at, words.end());
        return label;
    }

    // Each name's label: the list's own over the same range, else its short name.
    static std::vector<std::string> labelsOf(const std::vector<std::string>& names,
                                             const std::optional<std::string>& label,
                                             std::optional<std::pair<int, int>> range) {
        // Over the range 1-3 a label "Key %d" gives "Key 1" to "Key 3", one for each name, which
        // lets the callers index both lists together.
        if (label) return expand(*label, range);
        std::vector<std::string> labels;
        for (const std::string& name : names) labels.push_back(placeholders::shortName(name));
        return labels;
    }

    void ui(std::vector<std::string> words, const std::optional<std::string>& label) {
        finishSheet();
        // Four words come before any option, so the mark is looked for from the fifth on. It is
        // removed first so that need() and the range see the line without it.
        const bool window = words.size() > 4 && words.back() == kWindowWord;
        if (window) words.pop_back();
        need(words, 4, 5);
        const Size tablet = parseSize(words[2]), phone = parseSize(words[3]);
        std::optional<std::pair<int, int>> range;
        if (words.size() == 5 && !(range = parseRange(words[4]))) throw Failure("not a range: " + words[4]);
        const std::vector<std::string> names = expand(words[1], range), labels = labelsOf(names, label, range);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            picture(out_ / "tablet" / name, tablet, "tablet/" + name, labels[i], window);
            picture(out_ / "phone" / name, phone, "phone/" + name, labels[i], window);
            // The half-size copy takes the tablet picture's colour name, so the two match, while
            // the phone picture has a name of its own.
            picture(out_ / kLowResolutionFolder / "tablet" / name, tablet.half(), "tablet/" + name, labels[i], window);
            count_ += 3;
        }
    }

    void common(const std::vector<std::string>& words, const std::optional<std::string>& label) {
        finishSheet();
        need(words, 3, 4);
        const Size size = parseSize(words[2]);
        std::optional<std::pair<int, int>> range;
        if (words.size() == 4 && !(range = parseRange(words[3]))) throw Failure("not a range: " + words[3]);
        const std::vector<std::string> names = expand(words[1], range), labels = labelsOf(names, label, range);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            picture(out_ / name, size, name, labels[i]);
            ++count_;
            // A prefix test: common/a.png is written twice, the second time at half size in the
            // low-resolution folder, and other names once.
            if (name.rfind("common/", 0) == 0) {
                picture(out_ / kLowResolutionFolder / name, size.half(), name, labels[i]);
                ++count_;
            }
        }
    }

    void startSheet(const std::vector<std::string>& words) {
        finishSheet();
        Sheet sheet;
        sheet.name = words.size() > 1 ? words[1] : "";
        sheet.underUiRoots = words[0] == "uisheet";
        if (sheet.underUiRoots) {
            need(words, 4, 4);
            sheet.frameSize = parseSize(words[2]);
            sheet.phoneFrameSize = parseSize(words[3]);
        } else {
            need(words, 3, 4);
            sheet.frameSize = parseSize(words[2]);
            if (words.size() == 4) {
                if (words[3] != "nolowres") throw Failure("unknown sheet option: " + words[3]);
                sheet.lowResolutionCopy = false;
            }
        }
        if (fs::path(sheet.name).extension() != ".plist") throw Failure("a sheet must be a .plist: " + sheet.name);
        // Set last, so a line that fails a check leaves no open sheet behind.
        sheet_ = std::move(sheet);
    }

    void frame(const std::vector<std::string>& words, const std::optional<std::string>& label) {
        if (!sheet_) throw Failure(words[0] + " outside a sheet");
        const bool many = words[0] == "frames";
        // Both the index of the first optional size and the least number of words: "frame a.png"
        // has 2, "frames a%d.png 1-3" has 3. A sheet under the UI roots allows a second size, for
        // the phone.
        const std::size_t sizesAt = many ? 3 : 2;
        need(words, sizesAt, sizesAt + (sheet_->underUiRoots ? 2 : 1));
        std::optional<std::pair<int, int>> range;
        if (many && !(range = parseRange(words[2]))) throw Failure("not a range: " + words[2]);
        Size size = sheet_->frameSize, phone = sheet_->phoneFrameSize;
        if (words.size() > sizesAt) size = parseSize(words[sizesAt]);
        // Three cases: no size takes both of the sheet's own, 100x50 alone makes the phone frame
        // 50x25, and two sizes are used as given.
        if (words.size() > sizesAt + 1) phone = parseSize(words[sizesAt + 1]);
        else if (words.size() > sizesAt) phone = size.half();
        const std::vector<std::string> names = expand(words[1], range), labels = labelsOf(names, label, range);
        for (std::size_t i = 0; i < names.size(); ++i) {
            sheet_->frames.push_back({names[i], labels[i], size});
            sheet_->phoneFrames.push_back({names[i], labels[i], phone});
        }
    }

    void finishSheet() {
        if (!sheet_) return;
        // Taken out and reset before anything can throw, so the sheet is closed whichever way this
        // ends.
        const Sheet sheet = std::move(*sheet_);
        sheet_.reset();
        if (sheet.frames.empty()) throw Failure("a sheet without frames: " + sheet.name);
        if (sheet.underUiRoots) {
            sheetFiles(out_ / "tablet" / sheet.name, sheet.frames, 1);
            sheetFiles(out_ / "phone" / sheet.name, sheet.phoneFrames, 1);
            sheetFiles(out_ / kLowResolutionFolder / "tablet" / sheet.name, sheet.frames, 2);
            // A sheetFiles call stands for a .plist and its .png, so three calls make six files.
            count_ += 6;
        } else {
            sheetFiles(out_ / sheet.name, sheet.frames, 1);
            count_ += 2;
            if (sheet.lowResolutionCopy) {
                sheetFiles(out_ / kLowResolutionFolder / sheet.name, sheet.frames, 2);
                count_ += 2;
            }
        }
    }

    // A picture drawn and written by the jobs, in the font of its line.
    void picture(const fs::path& path, Size size, const std::string& colourName, const std::string& label,
                 bool window = false) {
        makeFolderFor(path);
        // The job runs long after its line was read, so everything is captured by value. Copying
        // the shared pointer keeps this line's font alive when a later labelfont replaces it.
        jobs_.add(line_, [font = font_, path, size, colourName, label, window] {
            writePicture(path, *font, size, colourName, label, window);
        });
    }
    // A sheet and its texture written by the jobs.
    void sheetFiles(const fs::path& plistPath, const std::vector<Frame>& frames, int scaleDown) {
        makeFolderFor(plistPath);
        // The frames are copied because the sheet they belong to is gone once finishSheet returns,
        // before the job runs.
        jobs_.add(line_, [font = font_, plistPath, frames, scaleDown] {
            writeSheet(plistPath, *font, frames, scaleDown);
        });
    }

    fs::path out_;
    Jobs jobs_;
    int line_ = 0;
    // Until a labelfont line, one that is not loaded: no labels.
    std::shared_ptr<const LabelFont> font_ = std::make_shared<LabelFont>();
    std::optional<Sheet> sheet_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <list file> <output folder>\n", argv[0]);
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::fprintf(stderr, "make_resources: cannot read %s\n", argv[1]);
        return 1;
    }
    Generator generator{fs::path(argv[2])};
    std::string text;
    int number = 0;
    try {
        while (std::getline(list, text)) {
            ++number;
            // A # starts a comment wherever it stands, so a name or label cannot contain one.
            if (const auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
            std::istringstream in(text);
            std::vector<std::string> words;
            for (std::string word; in >> word;) words.push_back(word);
            // Blank lines and pure comments are skipped but counted, which keeps the numbers true
            // to the file.
            if (!words.empty()) generator.line(words, number);
        }
        number = 0;
        generator.finish();
    } catch (const Failure& failure) {
        if (const int at = failure.line > 0 ? failure.line : number; at > 0) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[1], at, failure.what());
        } else {
            std::fprintf(stderr, "make_resources: %s\n", failure.what());
        }
        return 1;
    }
    std::printf("make_resources: %d files in %s\n", generator.count(), argv[2]);
    return 0;
}
