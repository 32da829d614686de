// A fresh folder mapped as drive C (the default drive, MIXED_CASE names) for
// the tests of the name, handle and qdserver.dat layers; removed again at the
// end with the drive table.
#pragma once

#include "names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct TempDrive {
    std::string root;

    void setUp() {
        freeDriveTable();
        g_fileNameCase = FILENAMES_MIXED_CASE;
        char pattern[] = "/tmp/lmdriveXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(assignDrive(root.c_str(), nullptr, 2), 0);
        ASSERT_EQ(setDefaultDrive(2), 0);
    }
    void tearDown() {
        freeDriveTable();
        g_fileNameCase = FILENAMES_LOWER_CASE;
        if (!root.empty()) std::filesystem::remove_all(root);
    }
};
