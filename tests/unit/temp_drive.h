// A fresh folder mapped as drive C (the default drive, MIXED_CASE names) for
// the tests of the name, handle and qdserver.dat layers; removed again at the
// end with the drive table.
#pragma once

#include "names.h"
#include "qdserver.h"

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

// Registers this process as workstation 1 in a qdserver.dat in the given QD
// folder, as the sharing layer needs before it opens anything. Call with
// ASSERT_NO_FATAL_FAILURE.
inline void assignTestWorkstation(const char* qdServerFolder = "C:\\") {
    ASSERT_EQ(setQdServerPath(qdServerFolder), 0);
    std::string message;
    WsidRequest request;
    request.wsid = 1;
    request.step = 0;
    request.loginName = "me";
    int assigned;
    ASSERT_EQ(assignWorkstationId(message, request, &assigned), 0) << message;
}
