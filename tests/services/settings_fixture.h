#pragma once
// A fresh, empty writable folder per test, where the settings file lives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/file_utils.h"
#include "services/data_manager.h"

namespace services_test {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "settings-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        engine::FileUtils::getInstance()->setWritablePath(folder);
        file = folder + "savedata.db";
    }
    void TearDown() override {
        engine::FileUtils::getInstance()->resetForTests();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void writeRaw(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Every write replaces the file by a new one: a new inode per write.
    static ino_t inode(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    std::string folder, file;
};

}  // namespace services_test
