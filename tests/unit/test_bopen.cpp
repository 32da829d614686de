// OPEN and CLOSE of channels: the option-text parser, the share-mode
// conflicts, the order of OPEN's checks, files shared between channels, the
// keyed-writer list, windows on the client and the closes of channels and
// files. The file operations are replaced by a recording double, so these
// tests see exactly which opens, closes, empties and deletes OPEN and CLOSE
// ask for.
#include "bopen.h"

#include "config.h"
#include "file.h"
#include "link_state.h"
#include "numfunct.h"
#include "qdserver.h"
#include "remote.h"
#include "settings.h"
#include "startup.h"
#include "stubs.h"
#include "temp_drive.h"
#include "test_chain.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The parser

struct ParseCase {
    const char* text;
    int error;
    std::function<void(const OpenOptions&)> check;
};

TEST(OpenOptionText, ItemsAndTheirErrors) {
    std::string name511 = "NAME=" + std::string(511, 'a');
    std::string name512 = "NAME=" + std::string(512, 'a');
    std::string caption200 = "CAPTION=" + std::string(200, 'c');
    const ParseCase cases[] = {
        {"NAME=  a b  ,RECL=5", 0, [](const OpenOptions& o) {
             EXPECT_EQ(o.name, "a b");
             EXPECT_EQ(o.recl, 5);
         }},
        {"name=x,recl=80,shri", 0, [](const OpenOptions& o) { EXPECT_EQ(o.shareMode, SHAREMODE_INSHRI); }},
        {"SHRI,SHR", 0, [](const OpenOptions& o) { EXPECT_EQ(o.shareMode, SHAREMODE_INSHR); }},
        {"SHRU", 0, [](const OpenOptions& o) { EXPECT_EQ(o.shareMode, SHAREMODE_INSHR); }},
        {"SHRX", 605, nullptr},
        {"NEW,REPLACE", 605, nullptr},
        {"USE,NEW", 605, nullptr},
        {"SIZE=10,REPLACE", 0, [](const OpenOptions& o) { EXPECT_EQ(o.createMode, CREATE_REPLACE); }},
        {"REPLACE,SIZE=10", 0, [](const OpenOptions& o) { EXPECT_EQ(o.createMode, CREATE_REPLACE); }},
        {"SIZE=10", 0, [](const OpenOptions& o) {
             EXPECT_EQ(o.createMode, CREATE_NEW);
             EXPECT_TRUE(o.sizeGiven);
         }},
        {"SIZE=10,REPLACE,NEW", 605, nullptr},
        {"BOGUS=1", 605, nullptr},
        {"RECL=80 X", 605, nullptr},
        {"RECL=80  ,  NEW", 0, [](const OpenOptions& o) { EXPECT_EQ(o.createMode, CREATE_NEW); }},
        {"RECL=0", 605, nullptr},
        {"RECL=32768", 605, nullptr},
        {"RECL=", 605, nullptr},
        {"NAME=a,,RECL=4", 605, nullptr},
        {name511.c_str(), 0, [](const OpenOptions& o) { EXPECT_EQ(o.name.size(), 511u); }},
        {name512.c_str(), 600, nullptr},
        {"KPS=1/5bu/9Y,KLN=4/3P/2", 0, [](const OpenOptions& o) {
             EXPECT_EQ(o.keyPositions[0], 1);
             EXPECT_EQ(o.keyPositions[1], 5);
             EXPECT_EQ(o.keyPositions[2], 9);
             EXPECT_EQ(o.keyPositions[3], 0);
             EXPECT_EQ(o.keyLengths[1], 3);
             EXPECT_EQ(o.keyFlags[0], 0);
             EXPECT_EQ(o.keyFlags[1], KEYFLAG_BINARY | KEYFLAG_UPPER | KEYFLAG_PACKED);
             EXPECT_EQ(o.keyFlags[2], KEYFLAG_Y2K);
         }},
        {"KPS=1/2/3/4/5/6/7", 605, nullptr},
        {"KPS=1/", 605, nullptr},
        {"FORMAT=ASYNC,BAUD=9600,PARITY=e,DATABITS=7,STOPBITS=2,BUFSIZE=32000", 0, [](const OpenOptions& o) {
             EXPECT_TRUE(o.formatAsync);
             EXPECT_EQ(o.baud, 9600);
             EXPECT_EQ(o.parity, 'E');
             EXPECT_EQ(o.dataBits, 7);
             EXPECT_EQ(o.stopBits, 2);
             EXPECT_EQ(o.bufferSize, 32000);
         }},
        {"FORMAT=SYNC", 605, nullptr},
        {"PARITY=X", 605, nullptr},
        {"DATABITS=9", 605, nullptr},
        {"STOPBITS=3", 605, nullptr},
        {"BUFSIZE=32001", 605, nullptr},
        {"EOL=LF", 0, [](const OpenOptions& o) { EXPECT_EQ(o.eol, 1); }},
        {"EOL=NONE", 0, [](const OpenOptions& o) { EXPECT_EQ(o.eol, 0); }},
        {"EOL=CR", 605, nullptr},
        {"SROW=-2,SCOL=3,ROWS=4,COLS=5", 0, [](const OpenOptions& o) {
             EXPECT_EQ(o.geometry[0], -2);
             EXPECT_EQ(o.geometry[5], 5);
             EXPECT_TRUE(o.windowOption);
         }},
        {"SROW=5T,EROW=10t,ROWS=2T", 0, nullptr},
        {"SROW=5T,EROW=10", 605, nullptr},
        {"SROW=5,EROW=10T", 605, nullptr},
        {"EROW=-1", 605, nullptr},
        {"FONT.NAME=Arial", 605, nullptr},
        {"FONT.NAME=Arial,ROWS=5", 0, [](const OpenOptions& o) { EXPECT_TRUE(o.fontCellOption); }},
        {"OBJECT=x", 605, nullptr},
        {"TMPIDX", 605, nullptr},
        {"PRINTER=LASER", 605, nullptr},
        {caption200.c_str(), 605, nullptr},
        {"TAB=Page 1", 0, [](const OpenOptions& o) {
             EXPECT_EQ(o.caption, "Page 1");
             EXPECT_EQ(o.windowFlags, 1);
             EXPECT_TRUE(o.tabGiven);
         }},
        {"FONTSIZE=8x12,BUTTONROWS=2,MODAL,OVERRIDE", 0, [](const OpenOptions& o) {
             EXPECT_EQ(o.fontWidth, 8);
             EXPECT_EQ(o.fontHeight, 12);
             EXPECT_EQ(o.buttonRows, 2);
             EXPECT_EQ(o.windowFlags, 0x90);
         }},
        {"FONTSIZE=8", 605, nullptr},
        {"HTTP=client,CONTROL=ctl", 0, [](const OpenOptions& o) {
             EXPECT_EQ(o.httpKind, 2);
             EXPECT_EQ(o.controlName, "ctl");
         }},
        {"HTTP=FTP", 605, nullptr},
        {"PARENT=none", 0, [](const OpenOptions& o) { EXPECT_TRUE(o.parentNone); }},
        {"PARENT=12", 0, [](const OpenOptions& o) { EXPECT_EQ(o.parent, 12); }},
        {"PARENT=x", 605, nullptr},
        {"CONV=|,NOCLOSE,LINKED,ISAM", 0, [](const OpenOptions& o) {
             EXPECT_EQ(o.conversion, '|');
             EXPECT_TRUE(o.noClose);
             EXPECT_TRUE(o.linked);
             EXPECT_EQ(o.keyKind, FILETYPE_INTERNAL);
         }},
        {"BORDER=NONE", 0, [](const OpenOptions& o) {
             EXPECT_FALSE(o.borderGiven);
             EXPECT_FALSE(o.windowOption);
         }},
        {"FKEY=F5", 0, [](const OpenOptions& o) { EXPECT_EQ(o.hotKey, 5 << 8); }},
        {"FKEY=Q", 853, nullptr},  // the hot-key reader's own error
        {"PROJECT=a b", 605, nullptr},
        {"PROJECT=ab", 0, [](const OpenOptions& o) { EXPECT_TRUE(o.projectForm); }},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.text).substr(0, 60));
        OpenOptions o;
        EXPECT_EQ(parseOpenOptions(c.text, int(std::strlen(c.text)), ScreenAttribute(), &o), c.error);
        if (c.error == 0 && c.check) c.check(o);
    }
}

TEST(OpenOptionText, ThePrinterItemNeedsOption47) {
    int saved = g_optionSettings.values[47];
    g_optionSettings.values[47] = 1;
    OpenOptions o;
    EXPECT_EQ(parseOpenOptions("PRINTER=LASER", 13, ScreenAttribute(), &o), 0);
    EXPECT_EQ(o.printer, "LASER");
    g_optionSettings.values[47] = saved;
}

TEST(OpenOptionText, AttributesStartFromTheDefaultAndNeedTheirParser) {
    ConfigServices saved = g_configServices;
    ScreenAttribute base;
    base.foreground = 3;
    OpenOptions o;
    g_configServices.parseAttributes = nullptr;
    EXPECT_EQ(parseOpenOptions("N=R", 3, base, &o), 9302);
    g_configServices.parseAttributes = [](const char* spec, int, ScreenAttribute* a) {
        if (std::strcmp(spec, "R") != 0) return 808;
        a->flags |= 0x40;
        return 0;
    };
    ASSERT_EQ(parseOpenOptions("N=R", 3, base, &o), 0);
    EXPECT_EQ(o.attribute.flags, 0x40u);
    EXPECT_EQ(o.attribute.foreground, 3);
    EXPECT_EQ(parseOpenOptions("N=Z", 3, base, &o), 808);
    g_configServices = saved;
}

// ---------------------------------------------------------------------------
// Share modes and channel numbers

TEST(ShareModes, ConflictTable) {
    // Rows: the mode of the channel that has the file open; columns: the
    // request (NOSHR, INSHRI, OUTSHRI, INSHR, OUTSHR, ODBC); 1 refused.
    const int refused[6][6] = {
        {1, 1, 1, 1, 1, 1},  // NOSHR
        {1, 0, 1, 0, 1, 0},  // INSHRI
        {1, 1, 1, 0, 1, 0},  // OUTSHRI
        {1, 0, 0, 0, 0, 0},  // INSHR
        {1, 1, 1, 0, 0, 0},  // OUTSHR
        {0, 0, 0, 0, 0, 0},  // ODBC
    };
    for (int e = 0; e < 6; ++e)
        for (int r = 0; r < 6; ++r) EXPECT_EQ(shareModesConflict(e, r), refused[e][r] == 1) << e << " " << r;
}

TEST(ShareModes, UserChannels) {
    const std::pair<int, bool> cases[] = {{0, true},    {199, true},  {200, false}, {252, false}, {253, true},
                                          {255, true},  {256, false}, {299, false}, {300, true},  {999, true},
                                          {1000, false}, {-1, false}};
    for (auto [number, user] : cases) EXPECT_EQ(isUserChannel(number), user) << number;
}

// ---------------------------------------------------------------------------
// Channels on a screen chain with recorded file operations and a client

struct FakeFiles {
    static inline std::vector<std::string> calls;  // "<code> <name part> <extra>"
    static inline int failCode = -1;
    static inline int failWith = 0;
    static inline int headerRecl = 64;  // the record length an existing internal file reports
    static inline int nextHandle = 1;

    static int onFile(DataFile* f, int code, int extra) {
        calls.push_back(std::to_string(code) + " " + fileNamePart(f->name) + " " + std::to_string(extra));
        if (code == failCode) return failWith;
        if (code >= FOP_OPEN && code < FCLOSE) {
            f->handle = 400 + nextHandle++;
            bool existing = code == FOP_OPEN || code == FOP_OPEN_KEY;
            if ((f->kind == FILETYPE_INTERNAL || f->kind == FILETYPE_KEY) && existing) f->recordLength = int16_t(headerRecl);
        }
        if (code == FCLOSE || code == KCLOSE) f->handle = 0;
        return 0;
    }
    static int onChannel(UFCB* c, int code, int) {
        calls.push_back(std::to_string(code) + " #" + std::to_string(c->ufnbr));
        return code == failCode ? failWith : 0;
    }
};

// The client: answers the window calls with the record it was sent,
// changed by the test, and keeps every call id with its arguments.
struct WindowClient {
    static inline std::vector<std::unique_ptr<SocketPacket>> calls;  // every call, in order
    static inline std::function<void(WindowChannel&)> change;

    static void transfer(const uint8_t* frame) {
        auto packet = std::make_unique<SocketPacket>();
        packet->allocatePacketBuffer(int32_t(readBigEndian32(frame)));
        std::memcpy(packet->data(), frame, readBigEndian32(frame));
        calls.push_back(std::move(packet));
    }
    static RemoteArgs args(size_t i) {
        RemoteArgs a;
        EXPECT_EQ(readRemoteArgs(*calls[i], a, true), 0);
        return a;
    }
    static std::unique_ptr<SocketPacket> reply(int32_t id, std::initializer_list<RemoteArg> values) {
        return buildRemotePacket(20000 - id, values.begin(), int(values.size()), false, 0);
    }
    static std::unique_ptr<SocketPacket> echo(int32_t id, const RemoteArgs& a, int argument, bool withResult) {
        WindowChannel record;
        if (a.hasData(argument)) deserializeRecord(a.data(argument), a.dataLength(argument), record);
        if (change) change(record);
        auto block = serializeRecord(record);
        if (withResult) return reply(id, {remoteInt(0), remoteBuffer(block.get())});
        return reply(id, {remoteBuffer(block.get())});
    }
    static int receive() {
        RemoteArgs a = args(calls.size() - 1);
        int32_t id = calls.back()->getMessageId();
        std::unique_ptr<SocketPacket> answer;
        if (id == SCREEN_OPEN_CALL) answer = echo(id, a, 0, false);
        else if (id == MAINWINDOW_CALL) answer = echo(id, a, 9, false);
        else if (id == SCREEN_CALL) answer = echo(id, a, 0, true);
        else if (id == OPENDLLSCREEN_CALL) answer = reply(id, {remoteInt(0)});
        if (answer) receiveFromLocalClient(answer->data());
        return 0;
    }
    // "open <ufnbr> parent <n>", "action <code> <ufnbr> <row>,<column>", "main <rows>x<cols>".
    static std::vector<std::string> summary() {
        std::vector<std::string> out;
        for (size_t i = 0; i < calls.size(); ++i) {
            int32_t id = calls[i]->getMessageId();
            RemoteArgs a = args(i);
            WindowChannel w;
            if (id == SCREEN_OPEN_CALL) {
                deserializeRecord(a.data(0), a.dataLength(0), w);
                out.push_back("open " + std::to_string(w.ufnbr) + " parent " + std::to_string(a.intValue(1)));
            } else if (id == SCREEN_CALL) {
                deserializeRecord(a.data(0), a.dataLength(0), w);
                ScreenPosition p;
                deserializeRecord(a.data(2), a.dataLength(2), p);
                out.push_back("action " + std::to_string(a.intValue(1)) + " " + std::to_string(w.ufnbr) + " " +
                              std::to_string(int(p.row)) + "," + std::to_string(int(p.column)));
            } else if (id == MAINWINDOW_CALL) {
                out.push_back("main " + std::to_string(a.intValue(2)) + "x" + std::to_string(a.intValue(3)));
            } else if (id == OPENDLLSCREEN_CALL) {
                out.push_back("dllscreen");
            }
        }
        return out;
    }
};

class Bopen : public ::testing::Test {
protected:
    SavedLinkState m_savedLink;
    TempDrive drive;
    TestScreenChain screens;
    ScreenChain& chain = screens.chain;
    std::string savedOpenDefault;

    void SetUp() override {
        drive.setUp();
        resetRemoteLink();
        g_connectionState = 0;
        g_versionMatched = true;
        WindowClient::calls.clear();
        WindowClient::change = nullptr;
        useLocalClientTransport(WindowClient::transfer, WindowClient::receive);
        setClientLinkUpForTest(true);
        FakeFiles::calls.clear();
        FakeFiles::failCode = -1;
        FakeFiles::headerRecl = 64;
        setFileOperationsForTest(FakeFiles::onFile, FakeFiles::onChannel);
        savedOpenDefault = g_openDefault;
        g_openDefault.clear();
        screens.setUp();
    }
    void TearDown() override {
        screens.closeChannels();
        EXPECT_EQ(chain.console->next, nullptr);
        EXPECT_EQ(firstDataFile()->next, nullptr) << "a file was left in the list";
        screens.tearDown();
        g_openDefault = savedOpenDefault;
        setFileOperationsForTest(nullptr, nullptr);
        setClientLinkUpForTest(false);
        clearClientTransport();
        drive.tearDown();
    }

    static OpenRequest request(int channel, int type, int io, int access = ACCESS_SEQUENTIAL) {
        OpenRequest r;
        r.channelNumber = channel;
        r.fileType = type;
        r.ioMode = io;
        r.access = access;
        r.silent = 1;
        return r;
    }
    static int open(const std::string& text, const OpenRequest& r) {
        return openChannel(text.data(), int(text.size()), nullptr, r);
    }
    UFCB* channel(int number) {
        for (UFCB* c = chain.console->next; c; c = c->next)
            if (c->ufnbr == number) return c;
        return nullptr;
    }
    int fileCount() {
        int n = 0;
        for (DataFile* f = firstDataFile()->next; f; f = f->next) ++n;
        return n;
    }
};

struct RefusedOpen {
    const char* text;
    int type, io, access;
    int error;
};

TEST_F(Bopen, OpenChecksComeBeforeAnyFileIsTouched) {
    const RefusedOpen cases[] = {
        {"NAME=f,FORMAT=ASYNC", FILETYPE_INTERNAL, IOMODE_INPUT, ACCESS_SEQUENTIAL, 4122},
        {"NAME=f,HTTP=SERVER", FILETYPE_INTERNAL, IOMODE_INPUT, ACCESS_SEQUENTIAL, 605},
        {"NAME=f,CONTROL=c", 20, IOMODE_INPUT, ACCESS_SEQUENTIAL, 605},
        {"NAME=f", 20, IOMODE_OUTIN, ACCESS_SEQUENTIAL, 615},
        {"ROWS=5,COLS=5", 20, IOMODE_OUTIN, ACCESS_RELATIVE, 605},
        {"NAME=f,ROWS=5", FILETYPE_INTERNAL, IOMODE_INPUT, ACCESS_SEQUENTIAL, 605},
        {"NAME=q", FILETYPE_SQL, IOMODE_INPUT, ACCESS_SEQUENTIAL, 605},
        {"NAME=f,SIZE=10", FILETYPE_EXTERNAL, IOMODE_OUTPUT, ACCESS_SEQUENTIAL, 605},
        {"NAME=f,RECL=10", FILETYPE_INTERNAL, IOMODE_INPUT, ACCESS_KEYED, 607},
        {"NAME=f,RECL=10,KFNAME=k", FILETYPE_INTERNAL, IOMODE_INPUT, ACCESS_RELATIVE, 607},
        {"NAME=f,TRANSLATE=missing", 20, IOMODE_INPUT, ACCESS_SEQUENTIAL, 603},
        {"NAME=f,SHR", 20, IOMODE_OUTPUT, ACCESS_SEQUENTIAL, 614},
        {"NAME=f,NEW,RECL=10", FILETYPE_INTERNAL, IOMODE_INPUT, ACCESS_SEQUENTIAL, 721},
        {"NAME=f,RECL=10,PRINTER_TYPE=x", FILETYPE_EXTERNAL, IOMODE_OUTPUT, ACCESS_SEQUENTIAL, 721},
        {"NAME=f,RECL=10,PRINTFILE=p", FILETYPE_EXTERNAL, IOMODE_OUTPUT, ACCESS_SEQUENTIAL, 721},
        {"NAME=PRN:/1,PRINTER_TYPE=x", 20, IOMODE_OUTPUT, ACCESS_SEQUENTIAL, 636},
        {"NAME=f,PRINTER_TYPE=x", 20, IOMODE_OUTPUT, ACCESS_SEQUENTIAL, 609},
        {"NAME=q,DATABASE=db", FILETYPE_SQL, IOMODE_INPUT, ACCESS_SEQUENTIAL, 3022},
        {"NAME=f", FILETYPE_INTERNAL, IOMODE_OUTPUT, ACCESS_SEQUENTIAL, 0},
    };
    for (const RefusedOpen& c : cases) {
        SCOPED_TRACE(c.text);
        FakeFiles::calls.clear();
        EXPECT_EQ(open(c.text, request(7, c.type, c.io, c.access)), c.error);
        if (c.error) {
            EXPECT_TRUE(FakeFiles::calls.empty());
            EXPECT_EQ(channel(7), nullptr);
            EXPECT_EQ(fileCount(), 0);
        } else {
            ASSERT_NE(channel(7), nullptr);
            EXPECT_EQ(closeChannel(channel(7), nullptr, nullptr), 0);
        }
    }
}

TEST_F(Bopen, ShareKeywordsAndTheOpenOperation) {
    struct Case {
        const char* text;
        int io;
        int storedMode;
        const char* operation;
    } cases[] = {
        {"NAME=f,RECL=8,SHRI", IOMODE_OUTPUT, SHAREMODE_OUTSHRI, "16 f 2"},
        {"NAME=f,RECL=8,SHRI", IOMODE_INPUT, SHAREMODE_INSHRI, "16 f 1"},
        {"NAME=f,RECL=8,SHRI,SHR", IOMODE_OUTIN, SHAREMODE_OUTSHR, "16 f 4"},
        {"NAME=f,RECL=8,USE", IOMODE_OUTPUT, SHAREMODE_NOSHR, "19 f 0"},
        {"NAME=f,RECL=8,REPLACE", IOMODE_OUTPUT, SHAREMODE_NOSHR, "18 f 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeFiles::calls.clear();
        ASSERT_EQ(open(c.text, request(4, FILETYPE_EXTERNAL, c.io)), 0);
        UFCB* ch = channel(4);
        EXPECT_EQ(ch->shareMode, c.storedMode);
        EXPECT_EQ(ch->lockingOn, c.storedMode == SHAREMODE_OUTSHR ? 1 : 0);
        ASSERT_EQ(FakeFiles::calls.size(), 1u);
        EXPECT_EQ(FakeFiles::calls[0], c.operation);
        EXPECT_EQ(ch->dataFile->writable, c.io == IOMODE_INPUT ? 0 : 2);
        EXPECT_EQ(closeChannel(ch, nullptr, nullptr), 0);
        EXPECT_EQ(FakeFiles::calls.back(), "32 f 0");
    }
}

TEST_F(Bopen, ASecondOpenOfAFileSharesItsRecordOrIsRefused) {
    struct Case {
        const char* first;
        int firstIo;
        const char* second;
        int secondIo;
        int error;
    } cases[] = {
        {"NAME=f,RECL=8,SHR", IOMODE_OUTPUT, "NAME=F,RECL=8,SHR", IOMODE_INPUT, 0},
        {"NAME=f,RECL=8", IOMODE_INPUT, "NAME=f,RECL=8,SHR", IOMODE_INPUT, 4148},
        {"NAME=f,RECL=8,SHRI", IOMODE_INPUT, "NAME=f,RECL=8,SHRI", IOMODE_OUTPUT, 4148},
        {"NAME=f,RECL=8,SHR", IOMODE_INPUT, "NAME=f,RECL=8,SHR,NEW", IOMODE_OUTPUT, 4150},
        {"NAME=f,RECL=8,SHR", IOMODE_INPUT, "NAME=f,RECL=8,SHR,REPLACE", IOMODE_OUTPUT, 4148},
        {"NAME=f,RECL=8,SHR", IOMODE_INPUT, "NAME=f,RECL=8,SHR,RESERVE", IOMODE_INPUT, 4148},
        {"NAME=f,RECL=8,SHR", IOMODE_INPUT, "NAME=f,RECL=8,SHR", IOMODE_OUTIN, 608},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        FakeFiles::calls.clear();
        ASSERT_EQ(open(c.first, request(1, FILETYPE_EXTERNAL, c.firstIo)), 0);
        EXPECT_EQ(open(c.second, request(2, FILETYPE_EXTERNAL, c.secondIo)), c.error);
        EXPECT_EQ(FakeFiles::calls.size(), 1u);  // one operating-system open only
        EXPECT_EQ(fileCount(), 1);
        DataFile* file = channel(1)->dataFile;
        EXPECT_EQ(file->users, c.error ? 1 : 2);
        if (c.error == 0) {
            EXPECT_EQ(channel(2)->dataFile, file);
            EXPECT_EQ(closeChannel(channel(2), nullptr, nullptr), 0);
            EXPECT_EQ(file->users, 1);
        } else {
            EXPECT_EQ(channel(2), nullptr);
            EXPECT_STREQ(fileNamePart(lastOpenErrorFile()), "f");
            EXPECT_EQ(g_builtinValues.lastErrorChannel, 2);
        }
        EXPECT_EQ(closeChannel(channel(1), nullptr, nullptr), 0);
        EXPECT_EQ(fileCount(), 0);
    }
}

TEST_F(Bopen, KeyPartsAreCheckedBeforeAFileIsCreated) {
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"NAME=d,KFNAME=k,RECL=64,NEW,KPS=1,KLN=10", 0},
        {"NAME=d,KFNAME=k,RECL=64,NEW,KPS=60,KLN=5", 0},
        {"NAME=d,KFNAME=k,RECL=64,NEW,KPS=60,KLN=6", 606},
        {"NAME=d,KFNAME=k,RECL=64,NEW,KPS=0,KLN=6", 606},
        {"NAME=d,KFNAME=k,RECL=64,NEW,KPS=1/5,KLN=4", 606},
        {"NAME=d,KFNAME=k,RECL=300,NEW,KPS=1/100,KLN=99/30", 606},
        {"NAME=d,KFNAME=k,RECL=300,NEW,KPS=1/100,KLN=99/29", 0},
        {"NAME=d,KFNAME=d,RECL=64,NEW,KPS=1,KLN=4", 602},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeFiles::calls.clear();
        EXPECT_EQ(open(c.text, request(5, FILETYPE_INTERNAL, IOMODE_OUTPUT, ACCESS_KEYED)), c.error);
        if (c.error == 606) {
            EXPECT_TRUE(FakeFiles::calls.empty());
        }
        if (c.error == 0) {
            UFCB* ch = channel(5);
            ASSERT_NE(ch, nullptr);
            ASSERT_NE(ch->keyFile, nullptr);
            EXPECT_EQ(FakeFiles::calls[0], "17 d 0");
            EXPECT_EQ(FakeFiles::calls[1], std::string("25 k 0"));
            EXPECT_EQ(ch->keyFile->kind, FILETYPE_KEY);
            EXPECT_EQ(ch->keyFile->keyParts[ch->keyFile->keyPartCount].position, KEY_PART_END);
            EXPECT_EQ(ch->ufbuffer, nullptr);  // keyed channels get their buffer from the I/O statements
            EXPECT_NE(ch->uflastkey, nullptr);
            EXPECT_EQ(ch->dataFile->keyedWriters, ch);
            EXPECT_EQ(closeChannel(ch, nullptr, nullptr), 0);
            EXPECT_EQ(FakeFiles::calls.back(), "40 k 0");
        }
        EXPECT_EQ(channel(5), nullptr);
        EXPECT_EQ(fileCount(), 0);
    }
}

TEST_F(Bopen, LinkedFilesKeepTheirKeyPartsInTheDataFile) {
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"NAME=l,RECL=40,NEW,LINKED,KPS=9,KLN=4", 0},
        {"NAME=l,RECL=40,NEW,LINKED,KPS=8,KLN=4", 606},
        {"NAME=l,RECL=40,NEW,LINKED", 0},
        {"NAME=l,LINKED,KPS=9,KLN=4", 605},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeFiles::headerRecl = 0;
        ASSERT_EQ(open(c.text, request(6, FILETYPE_INTERNAL, IOMODE_OUTPUT)), c.error);
        if (c.error) continue;
        UFCB* ch = channel(6);
        EXPECT_EQ(ch->linked, 1);
        EXPECT_EQ(ch->recover, 1);
        EXPECT_EQ(ch->dataFile->recover, 4);
        EXPECT_EQ(ch->dataFile->keyPartCount, std::strstr(c.text, "KPS") ? 1 : 0);
        EXPECT_EQ(closeChannel(ch, nullptr, nullptr), 0);
    }
}

TEST_F(Bopen, KeyedWritersOfOneDataFile) {
    const char* k1 = "NAME=d,KFNAME=k1,SHR";
    const char* k2 = "NAME=d,KFNAME=k2,SHR";
    ASSERT_EQ(open(k1, request(1, FILETYPE_INTERNAL, IOMODE_OUTPUT, ACCESS_KEYED)), 0);
    ASSERT_EQ(open(k2, request(2, FILETYPE_INTERNAL, IOMODE_OUTPUT, ACCESS_KEYED)), 0);
    ASSERT_EQ(open(k1, request(3, FILETYPE_INTERNAL, IOMODE_OUTIN, ACCESS_KEYED)), 0);
    ASSERT_EQ(open(k1, request(4, FILETYPE_INTERNAL, IOMODE_INPUT, ACCESS_KEYED)), 0);
    DataFile* data = channel(1)->dataFile;
    auto writers = [&] {
        std::vector<int> numbers;
        for (UFCB* w = data->keyedWriters; w; w = w->nextKeyedWriter) numbers.push_back(w->ufnbr);
        return numbers;
    };
    EXPECT_EQ(writers(), (std::vector<int>{1, 2}));
    // Channel 3 writes through the same key file as channel 1 and takes its place.
    EXPECT_EQ(closeChannel(channel(1), nullptr, nullptr), 0);
    EXPECT_EQ(writers(), (std::vector<int>{3, 2}));
    EXPECT_EQ(closeChannel(channel(3), nullptr, nullptr), 0);
    EXPECT_EQ(writers(), (std::vector<int>{2}));
    // A keyed channel without a share keyword takes the writer's share mode.
    ASSERT_EQ(open("NAME=d,KFNAME=k2", request(5, FILETYPE_INTERNAL, IOMODE_INPUT, ACCESS_KEYED)), 0);
    EXPECT_EQ(channel(5)->shareMode, SHAREMODE_OUTSHR);
}

TEST_F(Bopen, AKeyFileOfTheOtherKindIsAKeyConflict) {
    ASSERT_EQ(open("NAME=d,KFNAME=k1,SHR,ISAM", request(1, FILETYPE_INTERNAL, IOMODE_OUTPUT, ACCESS_KEYED)), 0);
    channel(1)->keyFile->kind = FILETYPE_INTERNAL;
    EXPECT_EQ(open("NAME=d,KFNAME=k2,SHR", request(2, FILETYPE_INTERNAL, IOMODE_OUTPUT, ACCESS_KEYED)), 4127);
    EXPECT_EQ(channel(2), nullptr);
    // The failed open closed its own key file and left the shared data file open.
    EXPECT_EQ(FakeFiles::calls.back(), "40 k2 0");
    EXPECT_EQ(channel(1)->dataFile->users, 1);
}

TEST_F(Bopen, AFailedOpenClosesWhatItOpened) {
    FakeFiles::failCode = FOP_OPEN_KEY;
    FakeFiles::failWith = 4152;
    EXPECT_EQ(open("NAME=d,KFNAME=k", request(8, FILETYPE_INTERNAL, IOMODE_INPUT, ACCESS_KEYED)), 4152);
    EXPECT_EQ(FakeFiles::calls, (std::vector<std::string>{"16 d 0", "24 k 0", "32 d 0"}));
    EXPECT_EQ(channel(8), nullptr);
    EXPECT_EQ(fileCount(), 0);
    EXPECT_STREQ(fileNamePart(lastOpenErrorFile()), "d");
    EXPECT_EQ(g_builtinValues.lastErrorChannel, 8);
}

TEST_F(Bopen, VersionOfAnOpenFile) {
    ASSERT_EQ(open("NAME=v,VERSION=3", request(1, FILETYPE_INTERNAL, IOMODE_INPUT)), 0);
    EXPECT_EQ(channel(1)->dataFile->version, 3);
    EXPECT_EQ(open("NAME=v,VERSION=4,SHR", request(2, FILETYPE_INTERNAL, IOMODE_INPUT)), 4148);
    channel(1)->shareMode = SHAREMODE_INSHR;
    EXPECT_EQ(open("NAME=v,VERSION=4,SHR", request(2, FILETYPE_INTERNAL, IOMODE_INPUT)), 4125);
    EXPECT_EQ(open("NAME=v,VERSION=3,SHR", request(2, FILETYPE_INTERNAL, IOMODE_INPUT)), 0);
}

TEST_F(Bopen, ReadAheadOfInternalInputChannels) {
    struct Case {
        int io, access, size;
    } cases[] = {{IOMODE_INPUT, ACCESS_SEQUENTIAL, 102400},
                 {IOMODE_INPUT, ACCESS_RELATIVE, 33792},
                 {IOMODE_OUTPUT, ACCESS_SEQUENTIAL, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(open("NAME=r", request(9, FILETYPE_INTERNAL, c.io, c.access)), 0);
        UFCB* ch = channel(9);
        EXPECT_EQ(ch->readAheadSize, c.size);
        EXPECT_EQ(ch->recordsPerBuffer, c.size / 65);
        EXPECT_EQ(ch->lastHeld, 0);
        EXPECT_EQ(closeChannel(ch, nullptr, nullptr), 0);
    }
}

TEST_F(Bopen, DisplayFilesOpenedForOutputGoToTheEndOfTheirText) {
    ASSERT_EQ(open("NAME=t", request(10, 20, IOMODE_OUTPUT)), 0);
    EXPECT_EQ(channel(10)->uftype, FILETYPE_DISPLAY);
    EXPECT_EQ(channel(10)->pageLength, 66);
    EXPECT_EQ(channel(10)->printPosition, g_fileSettings.pageOverflow);
    EXPECT_EQ(FakeFiles::calls, (std::vector<std::string>{"16 t 0", "86 #10"}));
}

// TRANSLATE= tables come from real files opened through the share layer, so
// this process holds a workstation id in a qdserver.dat of the test drive.
class BopenTranslate : public Bopen {
protected:
    void SetUp() override {
        Bopen::SetUp();
        g_largeFileMode = 2;
        ASSERT_NO_FATAL_FAILURE(assignTestWorkstation());
    }
    void TearDown() override {
        Bopen::TearDown();
        releaseWorkstationId();
        freeQdServerPaths();
    }
    void writeTable(const std::string& name, int size) {
        std::string bytes(size_t(size), '\0');
        for (int i = 0; i < size; ++i) bytes[size_t(i)] = char(255 - i % 256);  // a permutation per half
        std::ofstream(drive.root + "/" + name, std::ios::binary) << bytes;
    }
};

// OPEN on the real file layer: what an existing file's header says is what
// the channel gets.
class BopenOnRealFiles : public BopenTranslate {
protected:
    void SetUp() override {
        BopenTranslate::SetUp();
        setFileOperationsForTest(nullptr, nullptr);
    }
};

TEST_F(BopenOnRealFiles, RecordLengthRulesOfInternalAndOtherFiles) {
    const RefusedOpen cases[] = {
        // An internal file on a user channel gives RECL= exactly when it is created.
        {"NAME=f,RECL=64", FILETYPE_INTERNAL, IOMODE_OUTPUT, ACCESS_SEQUENTIAL, 605},
        {"NAME=f,NEW", FILETYPE_INTERNAL, IOMODE_OUTPUT, ACCESS_SEQUENTIAL, 605},
        {"NAME=f,NEW,RECL=20", FILETYPE_INTERNAL, IOMODE_OUTPUT, ACCESS_SEQUENTIAL, 0},
        {"NAME=f", FILETYPE_INTERNAL, IOMODE_INPUT, ACCESS_SEQUENTIAL, 0},
        {"NAME=f", FILETYPE_EXTERNAL, IOMODE_INPUT, ACCESS_SEQUENTIAL, 605},
        {"NAME=f,RECL=30", FILETYPE_EXTERNAL, IOMODE_INPUT, ACCESS_SEQUENTIAL, 0},
        {"NAME=f", 20, IOMODE_INPUT, ACCESS_SEQUENTIAL, 0},
    };
    // The internal file created with RECL=20 opens again with its 20.
    const int expectedLength[] = {0, 0, 20, 20, 0, 30, 132};
    int i = 0;
    for (const RefusedOpen& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(open(c.text, request(3, c.type, c.io, c.access)), c.error);
        if (c.error == 0) {
            UFCB* ch = channel(3);
            ASSERT_NE(ch, nullptr);
            EXPECT_EQ(ch->ufreclen, expectedLength[i]);
            bool internal = c.type == FILETYPE_INTERNAL;
            EXPECT_EQ(ch->slotSize, expectedLength[i] + (internal ? 1 : 0));
            // A blank record buffer with the length word 1 (keyed channels get theirs later).
            ASSERT_EQ(ch->ufbufferSize, 4 + expectedLength[i]);
            int32_t word = 0;
            std::memcpy(&word, ch->ufbuffer, 4);
            EXPECT_EQ(word, 1);
            EXPECT_EQ(ch->ufbuffer[4 + expectedLength[i] - 1], ' ');
            EXPECT_EQ(ch->cursor, 2);
            EXPECT_EQ(ch->state, 2);
            EXPECT_EQ(closeChannel(ch, nullptr, nullptr), 0);
        }
        ++i;
    }
}


TEST_F(BopenTranslate, TablesOfInputAndOutputChannels) {
    struct Case {
        int fileSize;
        int io;
        int error;
        int tableSize;
    } cases[] = {
        {256, IOMODE_INPUT, 0, 256},   {512, IOMODE_INPUT, 0, 256},  {256, IOMODE_OUTPUT, 0, 512},
        {512, IOMODE_OUTPUT, 0, 512},  {100, IOMODE_INPUT, 604, 0},  {300, IOMODE_OUTPUT, 604, 0},
        {-1, IOMODE_INPUT, 603, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileSize) + " " + std::to_string(c.io));
        std::string name = "t" + std::to_string(c.fileSize) + ".tbl";
        if (c.fileSize >= 0) writeTable(name, c.fileSize);
        FakeFiles::calls.clear();
        ASSERT_EQ(open("NAME=out,TRANSLATE=" + name, request(3, 20, c.io)), c.error);
        if (c.error) {
            EXPECT_TRUE(FakeFiles::calls.empty());
            continue;
        }
        UFCB* ch = channel(3);
        ASSERT_EQ(ch->translateSize, c.tableSize);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(ch->translateTable[i], 255 - i) << i;
        // The second half maps every translated byte back to where it came from.
        for (int i = 0; c.tableSize == 512 && i < 256; ++i)
            ASSERT_EQ(ch->translateTable[256 + ch->translateTable[i]], i) << i;
        EXPECT_EQ(closeChannel(ch, nullptr, nullptr), 0);
    }
}

TEST_F(Bopen, CommandModeOpensDisplayOutputByName) {
    ASSERT_EQ(openChannelByName(254, "name=list.txt,replace"), 0);
    UFCB* ch = channel(254);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->uftype, FILETYPE_DISPLAY);
    EXPECT_EQ(ch->ioMode, IOMODE_OUTPUT);
    EXPECT_EQ(FakeFiles::calls, (std::vector<std::string>{"18 list.txt 0", "86 #254"}));
    FakeFiles::calls.clear();
    ASSERT_EQ(openChannelByName(255, "name=more.txt"), 0);
    EXPECT_EQ(FakeFiles::calls, (std::vector<std::string>{"19 more.txt 0", "86 #255"}));
}

TEST_F(Bopen, TheUtilitiesTemporaryIndexIsBuiltAndDeletedAtClose) {
    static std::string command;
    g_openHooks.runIndexCommand = [](const char* text) {
        command = text;
        return 0;
    };
    PreparsedOpen p;
    std::strcpy(p.name, "C:\\data");
    p.fileType = FILETYPE_INTERNAL;
    p.ioMode = IOMODE_INPUT;
    p.access = ACCESS_KEYED;
    p.keyPositions[0] = 3;
    p.keyLengths[0] = 7;
    p.temporaryIndex = 1;
    OpenRequest r = request(201, FILETYPE_INTERNAL, IOMODE_INPUT, ACCESS_KEYED);
    int error = openChannel(nullptr, 0, &p, r);
    g_openHooks.runIndexCommand = nullptr;
    ASSERT_EQ(error, 0);
    UFCB* ch = channel(201);
    ASSERT_NE(ch->keyFile, nullptr);
    EXPECT_EQ(ch->keyFile->temporary, 1);
    std::string temporary = ch->keyFile->name;
    EXPECT_EQ(command.rfind("index C:\\data :", 0), 0u) << command;
    EXPECT_NE(command.find("/lmodbc"), std::string::npos) << command;
    EXPECT_EQ(command.substr(command.size() - 23), " 3 7 SHRI -N -M dupkeys");
    FakeFiles::calls.clear();
    EXPECT_EQ(closeChannel(ch, nullptr, nullptr), 0);
    EXPECT_EQ(FakeFiles::calls.size(), 3u);
    EXPECT_EQ(FakeFiles::calls[0], "32 data 0");
    EXPECT_EQ(FakeFiles::calls[2].substr(0, 3), "72 ");  // the key file is deleted
    std::remove(temporary.substr(1).c_str());
}

// ---------------------------------------------------------------------------
// CLOSE

TEST_F(Bopen, CloseOptionsEmptyOrDeleteTheLastChannelsFile) {
    struct Case {
        uint8_t options[2];
        std::vector<std::string> operations;
    } cases[] = {
        {{0, 0}, {"32 c 0"}},
        {{CLOSE_EMPTY, 0}, {"32 c 0", "48 c 0"}},
        {{CLOSE_DELETE, 0}, {"32 c 0", "64 c 0"}},
        {{0x40 | CLOSE_DELETE, CLOSE_EMPTY}, {"32 c 0", "64 c 0"}},  // 01 in the top bits: one option
        {{0, CLOSE_DELETE}, {"32 c 0", "64 c 0"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(open("NAME=c,RECL=4", request(1, FILETYPE_EXTERNAL, IOMODE_OUTPUT)), 0);
        FakeFiles::calls.clear();
        EXPECT_EQ(closeChannel(channel(1), c.options, nullptr), 0);
        EXPECT_EQ(FakeFiles::calls, c.operations);
        EXPECT_EQ(fileCount(), 0);
    }
}

TEST_F(Bopen, DeleteOnASharedChannelIsRefusedAndTheChannelStays) {
    ASSERT_EQ(open("NAME=c,RECL=4,SHR", request(1, FILETYPE_EXTERNAL, IOMODE_INPUT)), 0);
    const uint8_t del[2] = {CLOSE_DELETE, 0};
    EXPECT_EQ(closeChannel(channel(1), del, nullptr), 4148);
    ASSERT_NE(channel(1), nullptr);
    EXPECT_EQ(closeChannel(channel(1), nullptr, nullptr), 0);
}

TEST_F(Bopen, DeleteWhileAnotherChannelUsesTheFileClosesOnlyTheChannel) {
    ASSERT_EQ(open("NAME=c,RECL=4", request(1, FILETYPE_EXTERNAL, IOMODE_OUTPUT)), 0);
    DataFile* file = channel(1)->dataFile;
    // A second channel that uses the file as its key file.
    UFCB* other = newChannel();
    other->ufnbr = 2;
    other->keyFile = file;
    other->uftype = FILETYPE_INTERNAL;
    chain.console->next->next = other;
    ++file->users;
    FakeFiles::calls.clear();
    const uint8_t del[2] = {CLOSE_DELETE, 0};
    EXPECT_EQ(closeChannel(channel(1), del, nullptr), 4148);
    EXPECT_EQ(channel(1), nullptr);
    EXPECT_TRUE(FakeFiles::calls.empty());
    EXPECT_EQ(file->users, 1);
    EXPECT_EQ(closeChannel(other, nullptr, nullptr), 0);
    EXPECT_EQ(FakeFiles::calls, (std::vector<std::string>{"40 c 0"}));
}

TEST_F(Bopen, ATemporaryKeyFileIsDeletedWhateverTheOption) {
    OpenRequest r = request(202, FILETYPE_INTERNAL, IOMODE_OUTPUT, ACCESS_SEQUENTIAL);
    r.createMode = CREATE_TEMPORARY_KEY;
    ASSERT_EQ(open("NAME=d,KFNAME=k,RECL=64,KPS=1,KLN=4", r), 0);
    UFCB* ch = channel(202);
    EXPECT_EQ(ch->dataFile, ch->keyFile);  // the utility channel works on the key file
    EXPECT_EQ(FakeFiles::calls, (std::vector<std::string>{"26 k 0"}));
    EXPECT_EQ(ch->keyFile->temporary, 137);
    ch->keyFile->temporary = 1;
    FakeFiles::calls.clear();
    EXPECT_EQ(closeChannel(ch, nullptr, nullptr), 0);
    EXPECT_EQ(FakeFiles::calls, (std::vector<std::string>{"40 k 0", "72 k 0"}));
}

TEST_F(Bopen, ChannelZeroIsNeverClosed) {
    EXPECT_EQ(closeChannel(chain.console, nullptr, nullptr), 0);
    EXPECT_EQ(g_currentScreenChain->console, chain.console);
}

TEST_F(Bopen, EndOfRunClosesLastOpenedFirstAndKeepsNocloseChannels) {
    ASSERT_EQ(open("NAME=a,RECL=4", request(1, FILETYPE_EXTERNAL, IOMODE_OUTPUT)), 0);
    ASSERT_EQ(open("NAME=b,RECL=4,NOCLOSE", request(2, FILETYPE_EXTERNAL, IOMODE_OUTPUT)), 0);
    ASSERT_EQ(open("NAME=c,RECL=4", request(3, FILETYPE_EXTERNAL, IOMODE_OUTPUT)), 0);
    FakeFiles::calls.clear();
    EXPECT_EQ(closeRunChannels(1, nullptr), 0);
    EXPECT_EQ(FakeFiles::calls, (std::vector<std::string>{"32 c 0", "32 a 0"}));
    ASSERT_NE(channel(2), nullptr);
    EXPECT_EQ(closeRunChannels(2, nullptr), 0);
    EXPECT_EQ(channel(2), nullptr);
}

TEST_F(Bopen, EndOfRunStopsAtTheFirstErrorUnlessCleaningUp) {
    ASSERT_EQ(open("NAME=a,RECL=4", request(1, FILETYPE_EXTERNAL, IOMODE_OUTPUT)), 0);
    ASSERT_EQ(open("NAME=b,RECL=4", request(2, FILETYPE_EXTERNAL, IOMODE_OUTPUT)), 0);
    FakeFiles::failCode = FCLOSE;
    FakeFiles::failWith = 4239;
    FakeFiles::calls.clear();
    EXPECT_EQ(closeRunChannels(1, nullptr), 4239);
    EXPECT_EQ(FakeFiles::calls, (std::vector<std::string>{"32 b 0"}));
    EXPECT_EQ(channel(2), nullptr);  // released in any case
    ASSERT_NE(channel(1), nullptr);
    // The process clean-up goes on past errors and returns the first one.
    EXPECT_EQ(closeRunChannels(3, nullptr), 4239);
    EXPECT_EQ(channel(1), nullptr);
}

// ---------------------------------------------------------------------------
// Windows

TEST_F(Bopen, WindowGeometry) {
    struct Case {
        const char* text;
        int error;
        float row, column, rows, columns;
    } cases[] = {
        {"SROW=5,ROWS=10,EROW=14,SCOL=1,COLS=10", 630, 0, 0, 0, 0},
        {"SROW=5,EROW=14,SCOL=2,ECOL=11", 0, 4, 1, 10, 10},
        {"EROW=14,ROWS=10,ECOL=80,COLS=80", 0, 4, 0, 10, 80},
        {"SROW=5,EROW=24,SCOL=1,COLS=10", 0, 4, 0, 20, 10},
        {"SROW=5,EROW=25,SCOL=1,COLS=10", 630, 0, 0, 0, 0},
        {"SROW=1,ROWS=5,SCOL=1,COLS=10,BORDER=S", 630, 0, 0, 0, 0},
        {"SROW=3,EROW=2,SCOL=1,COLS=10", 630, 0, 0, 0, 0},
        {"SROW=3,SCOL=1,COLS=10", 630, 0, 0, 0, 0},
        {"SROW=3,ROWS=2,SCOL=1,COLS=10,PARENT=NONE", 877, 0, 0, 0, 0},
        {"SROW=3,ROWS=2,SCOL=1,COLS=10,PARENT=7", 642, 0, 0, 0, 0},
    };
    ConfigServices saved = g_configServices;
    g_configServices.parseWindowBorder = [](const char*, char border[9], bool* shadow, int* consumed) {
        std::memcpy(border, "+-+||+-+", 9);
        *shadow = false;
        *consumed = 1;
        return 0;
    };
    g_configServices.parseAttributeFlags = [](const char*, ScreenAttribute*) { return 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WindowClient::calls.clear();
        ASSERT_EQ(open(c.text, request(11, 20, IOMODE_OUTIN)), c.error);
        if (c.error) {
            EXPECT_TRUE(WindowClient::calls.empty());
            EXPECT_EQ(channel(11), nullptr);
            continue;
        }
        UFCB* w = channel(11);
        EXPECT_EQ(w->uftype, FILETYPE_WINDOW_DISPLAY);
        EXPECT_EQ(w->parent, chain.console);
        EXPECT_EQ(w->startRow, c.row);
        EXPECT_EQ(w->absoluteRow, c.row);
        EXPECT_EQ(w->startColumn, c.column);
        EXPECT_EQ(w->rows, c.rows);
        EXPECT_EQ(w->columns, c.columns);
        EXPECT_EQ(w->ufreclen, int(c.columns));
        EXPECT_EQ(w->pageLength, int(c.rows));
        EXPECT_EQ(w->shareMode, SHAREMODE_INSHR);
        EXPECT_EQ(WindowClient::summary(), (std::vector<std::string>{"open 11 parent 0"}));
        EXPECT_EQ(closeChannel(w, nullptr, nullptr), 0);
    }
    g_configServices = saved;
}

TEST_F(Bopen, WindowOpenCarriesItsTextsToTheClient) {
    ASSERT_EQ(open("SROW=2,ROWS=3,SCOL=2,COLS=4,CAPTION=Hi,PICTURE=p.png,FONT=Mono,NAME=place,FKEY=F3,MODAL,"
                   "FONTSIZE=7x9",
                   request(12, 20, IOMODE_OUTIN)),
              0);
    ASSERT_EQ(WindowClient::calls.size(), 1u);
    RemoteArgs a = WindowClient::args(0);
    ASSERT_EQ(a.count, 16);
    EXPECT_EQ(a.intValue(1), 0);  // the console is the parent
    EXPECT_EQ(a.intValue(2), 0);  // no shadow
    EXPECT_FALSE(a.hasData(3));   // no border attribute
    auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(a.data(i))); };
    EXPECT_EQ(text(5), "Hi");
    EXPECT_EQ(text(6), "p.png");
    EXPECT_EQ(text(7), "Mono");
    EXPECT_FALSE(a.hasData(8));
    EXPECT_EQ(a.intValue(11), 0x10);
    EXPECT_FALSE(a.hasData(12));  // no TABATTR=
    ScreenPosition sizes;
    ASSERT_EQ(deserializeRecord(a.data(13), a.dataLength(13), sizes), 0);
    EXPECT_EQ(sizes.row, 7);
    EXPECT_EQ(sizes.column, 9);
    EXPECT_EQ(a.intValue(14), 3 << 8);
    EXPECT_EQ(text(15), "place");
}

TEST_F(Bopen, ClosingWindowsClosesTheirChildrenFirst) {
    ASSERT_EQ(open("SROW=2,ROWS=10,SCOL=2,COLS=40", request(1, 20, IOMODE_OUTIN)), 0);
    ASSERT_EQ(open("SROW=2,ROWS=3,SCOL=2,COLS=4,PARENT=1", request(2, 20, IOMODE_OUTIN)), 0);
    ASSERT_EQ(open("SROW=2,ROWS=3,SCOL=2,COLS=4", request(3, 20, IOMODE_OUTIN)), 0);
    EXPECT_EQ(channel(2)->absoluteRow, 2);  // one row into window 1, which starts one row down
    const uint8_t drop[2] = {CLOSE_EMPTY, 0};
    WindowClient::calls.clear();
    EXPECT_EQ(closeChannel(channel(1), drop, nullptr), 0);
    EXPECT_EQ(WindowClient::summary(), (std::vector<std::string>{"action 1552 2 0,1", "action 1552 1 0,0"}));
    WindowClient::calls.clear();
    closeWindowChannels();
    EXPECT_EQ(WindowClient::summary(), (std::vector<std::string>{"action 1552 3 0,1", "action 2048 0 0,0"}));
    EXPECT_EQ(chain.console->next, nullptr);
}

TEST_F(Bopen, ChannelZeroOpensTheMainWindow) {
    struct Case {
        const char* openDefault;
        const char* text;
        int error;
        const char* main;
    } cases[] = {
        {"", "ROWS=30,COLS=100", 0, "main 30x100"},
        {"", "ROWS=10,COLS=300", 0, "main 24x80"},
        {"ROWS=40", "COLS=90", 0, "main 40x90"},
        {"  ", "COLS=90", 0, "main 24x90"},
        {"", "TAB=x", 616, nullptr},
        {"", "PROJECT=p", 605, nullptr},
        {"BOGUS", "", 605, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_openDefault = c.openDefault;
        WindowClient::calls.clear();
        EXPECT_EQ(open(c.text, request(0, 20, IOMODE_OUTIN)), c.error);
        if (c.main) {
            EXPECT_EQ(WindowClient::summary(), (std::vector<std::string>{"action 2048 0 0,0", c.main}));
            EXPECT_EQ(chain.console->ufbuffer[4], ' ');  // an empty line: blanks
        } else {
            EXPECT_TRUE(WindowClient::calls.empty());
        }
    }
}

TEST_F(Bopen, GraphicalChannelZeroGetsItsOwnWindowRecord) {
    chain.configGuiMode = CONFIG_GUI_CONSOLE;
    ASSERT_EQ(open("ROWS=10,COLS=20", request(0, 20, IOMODE_OUTIN)), 0);
    EXPECT_EQ(chain.console->ufnbr, MAIN_WINDOW_CHANNEL);
    UFCB* zero = chain.console->next;
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->ufnbr, 0);
    EXPECT_EQ(zero->rows, 10);
    EXPECT_EQ(zero->columns, 20);
    EXPECT_EQ(WindowClient::summary(), (std::vector<std::string>{"action 2048 0 0,0", "main 10x20", "open 0 parent -1"}));
    // A window without PARENT= lives in channel 0's record.
    ASSERT_EQ(open("SROW=1,ROWS=2,SCOL=1,COLS=2", request(4, 20, IOMODE_OUTIN)), 0);
    EXPECT_EQ(channel(4)->parent, zero);
    WindowClient::calls.clear();
    closeWindowChannels();
    EXPECT_EQ(WindowClient::summary(), (std::vector<std::string>{"action 1552 4 0,1", "action 2048 0 0,0"}));
    EXPECT_EQ(chain.console->next, nullptr);
}

// A graphical chain's console set up at start (no OPEN #0, so no record of
// window 0 behind it): the window being opened is listed already without
// its number and must never be taken for channel 0's window.
TEST_F(Bopen, GraphicalWindowsWithoutChannelZeroLiveInTheConsole) {
    chain.configGuiMode = CONFIG_GUI_CONSOLE;
    ASSERT_EQ(openConsoleWithOptions(chain.console, chain.configGuiMode, g_currentDefaultAttribute, nullptr), 0);
    ASSERT_EQ(chain.console->ufnbr, MAIN_WINDOW_CHANNEL);
    ASSERT_EQ(chain.console->next, nullptr);
    struct Case {
        const char* text;
        int channel, error;
        int parent;  // the parent's channel number, -1 none
        float absoluteRow, absoluteColumn;
    } cases[] = {
        {"SROW=3,ROWS=10,SCOL=4,COLS=40", 1, 0, MAIN_WINDOW_CHANNEL, 2, 3},
        {"SROW=2,ROWS=5,SCOL=2,COLS=20,PARENT=0,TAB=Second", 2, 0, MAIN_WINDOW_CHANNEL, 1, 1},
        {"SROW=2,ROWS=5,SCOL=2,COLS=20,PARENT=1,TAB=First", 3, 0, 1, 3, 4},
        {"SROW=2,ROWS=6,SCOL=2,COLS=30,PARENT=NONE", 4, 0, -1, 0, 0},
        {"SROW=2,ROWS=2,SCOL=2,COLS=5,PARENT=4,TAB=Page", 5, 0, 4, 1, 1},
        // What really does not fit its parent stays refused.
        {"SROW=2,ROWS=30,SCOL=2,COLS=20", 6, 630, 0, 0, 0},
        {"SROW=2,ROWS=2,SCOL=2,COLS=29,PARENT=4,TAB=Wide", 7, 630, 0, 0, 0},
        {"SROW=1,ROWS=2,SCOL=1,COLS=2,PARENT=9", 8, 642, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(open(c.text, request(c.channel, 20, IOMODE_OUTIN)), c.error);
        if (c.error) {
            EXPECT_EQ(channel(c.channel), nullptr);
            continue;
        }
        UFCB* w = channel(c.channel);
        ASSERT_NE(w, nullptr);
        if (c.parent < 0)
            EXPECT_EQ(w->parent, nullptr);
        else
            EXPECT_EQ(w->parent, c.parent == MAIN_WINDOW_CHANNEL ? chain.console : channel(c.parent));
        EXPECT_EQ(w->absoluteRow, c.absoluteRow);
        EXPECT_EQ(w->absoluteColumn, c.absoluteColumn);
    }
    // The client is told each window's parent by its number.
    std::vector<std::string> opens;
    for (const std::string& line : WindowClient::summary())
        if (line.rfind("open ", 0) == 0) opens.push_back(line);
    EXPECT_EQ(opens, (std::vector<std::string>{"open 1 parent 225", "open 2 parent 225", "open 3 parent 1",
                                               "open 4 parent -1", "open 5 parent 4"}));
}

}  // namespace
