// The runtime's print calls through the client's dispatcher: jobs opened and
// closed by handle, spool names of a remote runtime and the refusal of spool
// files the client did not name, the printer list into the caller's array.
#include "client_fixture.h"

#include "printers.h"
#include "printspooler.h"

#include <fstream>

using namespace clienttest;

namespace {

// Two queues, the default first; raw documents are kept.
class FakeSpooler : public lmclient::PrintSpooler {
public:
    int enumerate(std::vector<lmclient::PrinterListEntry>* printers) override {
        if (unreachable) return 4320;
        printers->clear();
        for (const char* name : {"lmdefault", "lmother"}) {
            lmclient::PrinterListEntry e;
            e.printerName = name;
            e.location = "lmtest:/jobs";
            e.displayText = e.printerName + " @" + e.location;
            printers->push_back(e);
        }
        return 0;
    }
    int printRaw(const std::string& printer, const std::string&,
                 const std::function<int(char*, int, int*)>& read) override {
        std::string bytes;
        char buffer[100];
        int error = 0;
        for (int n; (n = read(buffer, sizeof buffer, &error)) > 0;) bytes.append(buffer, size_t(n));
        jobs.push_back({printer, bytes});
        return 0;
    }

    bool unreachable = false;
    std::vector<std::pair<std::string, std::string>> jobs;
};

}  // namespace

class ClientPrintCalls : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        lmclient::setPrintSpooler(&m_spooler);
    }
    void TearDown() override {
        lmclient::endPrintSession();
        lmclient::setPrintSpooler(nullptr);
        ClientCoreTest::TearDown();
    }

    // PRINTER_OPEN_CALL: the reply's result, handle and display name.
    struct Opened {
        int32_t result, handle;
        std::string displayName;
    };
    Opened open(const std::string& device, int kind, int copies) {
        s_sent.clear();
        deliver(PRINTER_OPEN_CALL, {remoteText(device.c_str()), remoteInt(kind), remoteInt(copies), remoteNull()});
        EXPECT_EQ(lastSent().id(), PRINTER_OPEN_RET);
        return {lastSent().args.intValue(0), lastSent().args.intValue(1), lastSent().args.text(2)};
    }
    int32_t close(const char* spool, int32_t handle, int abort = 0) {
        s_sent.clear();
        deliver(PRINTER_CLOSE_CALL, {spool ? remoteText(spool) : remoteNull(), remoteNull(), remoteInt(handle),
                                     remoteInt(abort)});
        EXPECT_EQ(lastSent().id(), PRINTER_CLOSE_RET);
        return lastSent().args.intValue(0);
    }
    std::string writeSpool(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    FakeSpooler m_spooler;
};

TEST_F(ClientPrintCalls, ARawJobPrintsItsCopiesAndItsHandleIsGoneAfterTheClose) {
    Opened job = open("DIRECT:/lmother", 2, 3);
    ASSERT_EQ(job.result, 0);
    EXPECT_GT(job.handle, 0);
    EXPECT_EQ(job.displayName, "lmother @lmtest:/jobs");
    std::string spool = writeSpool("spool.0", "\x1b" "Eraw\r\n");
    EXPECT_EQ(close(spool.c_str(), job.handle), 0);
    ASSERT_EQ(m_spooler.jobs.size(), 3u);
    for (const auto& [printer, bytes] : m_spooler.jobs) {
        EXPECT_EQ(printer, "lmother");
        EXPECT_EQ(bytes, "\x1b" "Eraw\r\n");
    }
    // In the runtime's process the spool file is the runtime's to delete.
    EXPECT_TRUE(std::filesystem::exists(spool));
    EXPECT_EQ(close(spool.c_str(), job.handle), 4206);
}

TEST_F(ClientPrintCalls, OpenFailuresGiveNoHandle) {
    const struct {
        std::string device;
        int32_t error;
    } cases[] = {
        {"DIRECT:/nosuchqueue", 4152},
        {"DIRECT:/" + std::string(600, 'x'), 4129},  // a name beyond its limit is an error, not an assertion
        {"LPT1", 600},
    };
    for (const auto& c : cases) {
        Opened job = open(c.device, 2, 1);
        EXPECT_EQ(job.result, c.error) << c.device.substr(0, 30);
        EXPECT_EQ(job.handle, 0);
        EXPECT_EQ(job.displayName, "");
    }
    m_spooler.unreachable = true;
    EXPECT_EQ(open("DIRECT:/10", 2, 1).result, 4320);
}

TEST_F(ClientPrintCalls, AnAbortedJobPrintsNothingAndUnknownHandlesAreRefused) {
    Opened job = open("PRN:", 2, 1);
    ASSERT_EQ(job.result, 0);
    EXPECT_EQ(job.displayName, "lmdefault @lmtest:/jobs");
    EXPECT_EQ(close(nullptr, job.handle, 1), 0);
    EXPECT_TRUE(m_spooler.jobs.empty());
    EXPECT_EQ(close(writeSpool("s", "x").c_str(), 0), 4206);
    EXPECT_EQ(close(writeSpool("s", "x").c_str(), 999), 4206);
}

TEST_F(ClientPrintCalls, ARemoteRuntimePrintsOnlySpoolFilesTheClientNamed) {
    lmclient::g_client.mode = lmclient::CLIENT_MODE_SOCKET;
    lmclient::setClientDirectory(path("") + "/");
    std::filesystem::create_directories(path("spool"));
    s_sent.clear();
    deliver(PRINTER_SPOOL_CALL, {remoteText("@:spool")});
    ASSERT_EQ(lastSent().args.intValue(0), 0);
    std::string issued = lastSent().args.text(1);
    ASSERT_EQ(issued.rfind("@:spool\\lmspool", 0), 0u) << issued;
    EXPECT_EQ(issued.substr(issued.size() - 2), ".0");

    // A path the client did not name is refused and left alone.
    std::string foreign = writeSpool("spool/other.0", "foreign");
    Opened job = open("DIRECT:/lmdefault", 2, 1);
    EXPECT_EQ(close("@:spool\\other.0", job.handle), 4152);
    EXPECT_TRUE(std::filesystem::exists(foreign));
    EXPECT_TRUE(m_spooler.jobs.empty());

    // The issued one prints and is deleted.
    std::string local = path("spool/" + issued.substr(std::string("@:spool\\").size()));
    writeSpool("spool/" + issued.substr(std::string("@:spool\\").size()), "mine");
    job = open("DIRECT:/lmdefault", 2, 1);
    EXPECT_EQ(close(issued.c_str(), job.handle), 0);
    ASSERT_EQ(m_spooler.jobs.size(), 1u);
    EXPECT_EQ(m_spooler.jobs[0].second, "mine");
    EXPECT_FALSE(std::filesystem::exists(local));

    // A folder that is not a client path gets no name.
    deliver(PRINTER_SPOOL_CALL, {remoteText("/tmp")});
    EXPECT_EQ(lastSent().args.intValue(0), 4152);
}

TEST_F(ClientPrintCalls, ThePrinterListFillsTheCallersArray) {
    const struct {
        int32_t elements, maxLength, count;
    } cases[] = {{3, 60, 2}, {2, 60, 2}, {1, 60, -2}, {3, 5, -256}};
    for (const auto& c : cases) {
        ProgramValue names{ProgramValue::STRING | ProgramValue::STORED_APART | 1, c.maxLength, {c.elements}, {},
                           std::vector<std::string>(size_t(c.elements))};
        auto sent = serializeValue(names);
        s_sent.clear();
        deliver(GET_PRINTER_LIST_CALL, {remoteBuffer(sent.get()), remoteInt(-1)});
        ASSERT_EQ(lastSent().id(), GET_PRINTER_LIST_RET);
        EXPECT_EQ(lastSent().args.intValue(0), c.count) << c.elements << " " << c.maxLength;
        if (c.count < 0) continue;
        ProgramValue back;
        ASSERT_EQ(deserializeValue(lastSent().args.data(1), lastSent().args.dataLength(1), back), 0);
        ASSERT_EQ(back.strings.size(), size_t(c.elements));
        EXPECT_EQ(back.strings[0], "lmdefault @lmtest:/jobs");
        EXPECT_EQ(back.strings[1], "lmother @lmtest:/jobs");
    }
    m_spooler.unreachable = true;
    ProgramValue names{ProgramValue::STRING | ProgramValue::STORED_APART | 1, 60, {3}, {}, {"", "", ""}};
    auto sent = serializeValue(names);
    deliver(GET_PRINTER_LIST_CALL, {remoteBuffer(sent.get()), remoteInt(-1)});
    EXPECT_EQ(lastSent().args.intValue(0), -4320);
}
