// Data files made and read through the real OPEN and file layer, for tests
// of the layers above it (INDEX, SORT, the I/O statements): what those tests
// assert then comes from files as the runtime writes and reads them.
// Needs the current screen chain (TestScreenChain) and a mapped drive
// (TempDrive); names are QD names on that drive.
#pragma once

#include "bopen.h"
#include "channels.h"
#include "file.h"
#include "runfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace real_files {

// A free channel number for the helpers' own opens.
constexpr int HELPER_CHANNEL = 190;

inline UFCB* openedChannel(int number) {
    for (UFCB* c = g_currentScreenChain->console; c; c = c->next)
        if (c->ufnbr == number) return c;
    return nullptr;
}

// Opens an option text on a channel number as a program's OPEN does (file
// type 1 external, 4 internal, 20 display); 0 or the OPEN's error, and the
// channel in *opened (null when the OPEN failed).
inline int openOn(int number, const std::string& text, int fileType, int ioMode, int access, UFCB** opened) {
    OpenRequest request;
    request.channelNumber = number;
    request.fileType = fileType;
    request.ioMode = ioMode;
    request.access = access;
    request.silent = 1;
    int e = openChannel(text.data(), int(text.size()), nullptr, request);
    *opened = e == 0 ? openedChannel(number) : nullptr;
    return e;
}

// Opens an option text on the helper channel; null (and a test failure)
// when the OPEN fails.
inline UFCB* open(const std::string& text, int ioMode, int access, int fileType = FILETYPE_INTERNAL) {
    UFCB* channel = nullptr;
    EXPECT_EQ(openOn(HELPER_CHANNEL, text, fileType, ioMode, access, &channel), 0) << "OPEN " << text;
    // Keyed channels get their record buffer at their first I/O statement.
    if (channel) {
        EXPECT_EQ(allocateRecordBuffer(channel), 0);
    }
    return channel;
}

inline void close(UFCB* channel) {
    if (channel) {
        EXPECT_EQ(closeChannel(channel, nullptr, nullptr), 0);
    }
}

// The record in a channel's buffer.
inline std::string record(const UFCB* channel) {
    return std::string(reinterpret_cast<const char*>(channel->ufbuffer + 4), size_t(channel->ufreclen));
}

// Creates (or replaces) an internal file of record length recl holding the
// records (each cut or blank-padded to recl).
inline void writeInternal(const std::string& name, int recl, const std::vector<std::string>& records) {
    UFCB* c = open("NAME=" + name + ",RECL=" + std::to_string(recl) + ",REPLACE", IOMODE_OUTPUT, ACCESS_SEQUENTIAL);
    ASSERT_NE(c, nullptr);
    for (const std::string& r : records) {
        std::string padded = r;
        padded.resize(size_t(recl), ' ');
        std::memcpy(c->ufbuffer + 4, padded.data(), size_t(recl));
        c->currentRecord = 0;
        EXPECT_EQ(fileOperation(c, FOP_WRITE_BLANK_STATUS), 0) << name;
    }
    close(c);
}

// Every live record of an internal file in record order; statuses, when
// given, gets each record's status byte.
inline std::vector<std::string> readInternal(const std::string& name, std::string* statuses = nullptr) {
    std::vector<std::string> records;
    UFCB* c = open("NAME=" + name, IOMODE_INPUT, ACCESS_SEQUENTIAL);
    if (!c) return records;
    int e;
    while ((e = fileOperation(c, FOP_READ_NEXT)) == 0) {
        records.push_back(record(c));
        if (statuses) *statuses += char(c->ufbuffer[3]);
    }
    EXPECT_EQ(e, 4270) << name;
    close(c);
    return records;
}

// The records of a data file in the order of a key file ("ISAM" or
// "BTREE" in kind), read through a keyed channel.
inline std::vector<std::string> readByKey(const std::string& data, const std::string& key, const char* kind) {
    std::vector<std::string> records;
    UFCB* c = open("NAME=" + data + ",KFNAME=" + key + "," + kind, IOMODE_INPUT, ACCESS_KEYED);
    if (!c) return records;
    int e;
    while ((e = fileOperation(c, FOP_KEY_NEXT)) == 0) records.push_back(record(c));
    EXPECT_EQ(e, 4270) << data << " by " << key;
    close(c);
    return records;
}

}  // namespace real_files
