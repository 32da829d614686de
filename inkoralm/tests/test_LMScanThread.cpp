// The background lint scanner thread: passes on request, delivery through
// the main thread, restarts while typing, and the line hashes that feed the
// support engine.
#include "LintHarness.h"
#include "kw/kwSynchronize.h"
#include "lumora/LMBkgrndThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace inkora;
using testing_support::LumoraSource;

namespace {

// The support engine as the scanner sees it; records what it is asked.
class RecordingEngine : public ILMSyntaxEngine {
public:
    bool IsReady() const override { return ready; }
    void StartSyntaxCheck() override { record("start"); }
    void CheckLine(const std::string& line, bool recheck) override {
        record((recheck ? "recheck " : "check ") + line);
    }
    void CheckDeletedLine(const std::string& lineNumber) override { record("deleted " + lineNumber); }
    void EndSyntaxCheck() override { record("end"); }

    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<std::string> calls;
        calls.swap(m_calls);
        return calls;
    }
    std::atomic<bool> ready{true};

private:
    void record(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(call);
    }
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// The main thread's side: the document, its caret line and the delivered results.
struct MainThread {
    kw::TSynchronizer sync;
    std::string source;
    std::string caretLine = "-1";
    int fetched = 0;
    std::vector<std::vector<std::string>> delivered;  // the error texts of each delivery

    void Wire(TLMScanThread& scanner) {
        scanner.OnGetSource = [this](TLMScanThread&, std::string& text, std::string& line, TLMOptions&) {
            ++fetched;
            text = source;
            line = caretLine;
        };
        scanner.OnScanComplete = [this](TLMScanThread& sender) {
            delivered.push_back(testing_support::Texts(sender.Results().ErrorList));
        };
    }
    // Pumps the synchronised calls until done() or the time-out.
    template <class Done>
    bool PumpUntil(Done done, int milliseconds = 20000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!sync.CheckSynchronize()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    void PumpFor(int milliseconds) {
        PumpUntil([] { return false; }, milliseconds);
    }
};

std::string bigProgram(int lines, const char* lastLine) {
    std::string text;
    for (int n = 1; n < lines; ++n)
        text += std::to_string(n) + " LET A" + std::to_string(n % 7) + "=A+1 ! line\r\n";
    return text + lastLine;
}

TEST(LintScanThread, PassOnRequestIsDeliveredOnTheMainThread) {
    MainThread main;
    main.source = LumoraSource({"00100 GOTO 900"});
    TLMScanThread scanner(main.sync, nullptr);
    main.Wire(scanner);
    std::thread::id mainId = std::this_thread::get_id();
    std::thread::id deliveredOn;
    auto complete = scanner.OnScanComplete;
    scanner.OnScanComplete = [&](TLMScanThread& sender) {
        deliveredOn = std::this_thread::get_id();
        // The analysis reads the lists inside the call.
        EXPECT_EQ(testing_support::Texts(sender.Results().References), std::vector<std::string>{"00900"});
        complete(sender);
    };
    scanner.Resume();
    main.PumpFor(50);
    EXPECT_EQ(main.fetched, 0);  // no pass without a request
    scanner.Rescan();
    ASSERT_TRUE(main.PumpUntil([&] { return scanner.PassesDelivered() == 1; }));
    EXPECT_EQ(deliveredOn, mainId);
    scanner.Stop();
    EXPECT_EQ(main.fetched, 1);
}

// A keystroke during a pass over 50,000 lines: the pass gives up, exactly one
// further pass runs, and only its results are delivered.
TEST(LintScanThread, KeystrokeDuringAPassCausesExactlyOneFurtherPass) {
    MainThread main;
    main.source = bigProgram(50000, "50000 ! first text");
    TLMScanThread scanner(main.sync, nullptr);
    main.Wire(scanner);
    scanner.Resume();
    scanner.Rescan();
    ASSERT_TRUE(main.PumpUntil([&] { return scanner.PassesStarted() == 1 && scanner.LinesWalked() > 1000; }));
    // The keystroke: the document changes and the idle handler asks for a pass.
    main.source = bigProgram(50000, "50000 GOTO 77777");
    scanner.Rescan();
    ASSERT_TRUE(main.PumpUntil([&] { return scanner.PassesDelivered() == 1; }));
    main.PumpFor(300);
    scanner.Stop();
    EXPECT_EQ(scanner.PassesStarted(), 2);
    EXPECT_EQ(main.fetched, 2);
    ASSERT_EQ(main.delivered.size(), 1u);
    // The first text had a faulty last line (a comment right after its number); the second has none.
    EXPECT_EQ(main.delivered[0], std::vector<std::string>{});
}

// Typing between the end of a walk and its delivery drops the results: the
// stale pass is never shown. (The keystroke comes while the scanner closes
// the support engine's check, after the walk.)
TEST(LintScanThread, RestartBeforeDeliveryDropsThePass) {
    struct TypingEngine : RecordingEngine {
        std::function<void()> onEnd;
        void EndSyntaxCheck() override {
            RecordingEngine::EndSyntaxCheck();
            if (onEnd) std::exchange(onEnd, nullptr)();
        }
    } engine;
    MainThread main;
    main.source = LumoraSource({"00100 PRINT (1"});
    TLMScanThread scanner(main.sync, &engine);
    main.Wire(scanner);
    engine.onEnd = [&] {
        main.source = LumoraSource({"00100 PRINT 1"});  // the worker waits: main reads it later
        scanner.Rescan();
    };
    scanner.Resume();
    scanner.Rescan();
    ASSERT_TRUE(main.PumpUntil([&] { return scanner.PassesDelivered() == 1; }));
    main.PumpFor(200);
    scanner.Stop();
    EXPECT_EQ(scanner.PassesStarted(), 2);
    EXPECT_EQ(main.fetched, 2);
    ASSERT_EQ(main.delivered.size(), 1u);
    EXPECT_TRUE(main.delivered[0].empty());
}

// Only changed statements go to the support engine; the caret line goes at
// once as a recheck; a line that is gone is reported deleted.
TEST(LintScanThread, ChangedLinesGoToTheSupportEngineByTheirHash) {
    MainThread main;
    RecordingEngine engine;
    TLMScanThread scanner(main.sync, &engine);
    main.Wire(scanner);
    scanner.Resume();
    auto pass = [&](const std::string& text, const char* caret) {
        main.source = text;
        main.caretLine = caret;
        int before = scanner.PassesDelivered();
        scanner.Rescan();
        EXPECT_TRUE(main.PumpUntil([&] { return scanner.PassesDelivered() == before + 1; }));
        return engine.Take();
    };
    std::vector<std::string> first =
        pass(LumoraSource({"00100 PRINT 1", "00200 PRINT 2", "00300 PRINT 3"}), "200");
    EXPECT_EQ(first, (std::vector<std::string>{"start", "recheck 00200 print 2", "check 00100 print 1",
                                               "check 00300 print 3", "end"}));
    // The engine confirmed 100 and 300 (200 is confirmed when it reports on it).
    scanner.MarkLineChecked("00100");
    scanner.MarkLineChecked("00300");
    std::vector<std::string> second = pass(LumoraSource({"00100 PRINT 1", "00300 PRINT 33"}), "100");
    EXPECT_EQ(second, (std::vector<std::string>{"start", "recheck 00100 print 1", "deleted 00200",
                                                "check 00300 print 33", "end"}));
    // A line whose check reported an error is marked by its short number:
    // it stays unconfirmed and is checked again on the next pass.
    scanner.MarkLineChecked("300");
    std::vector<std::string> third = pass(LumoraSource({"00100 PRINT 1", "00300 PRINT 33"}), "-1");
    EXPECT_EQ(third, (std::vector<std::string>{"start", "check 00300 print 33", "end"}));
    std::map<std::string, TLMHashItem> hashes = scanner.LineHashesSnapshot();
    EXPECT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes["00100"].CheckedHash, hashes["00100"].Hash);

    // Without a ready engine nothing is sent and the table keeps no texts.
    engine.ready = false;
    EXPECT_TRUE(pass(LumoraSource({"00100 PRINT 9"}), "100").empty());
    engine.ready = true;
    std::vector<std::string> back = pass(LumoraSource({"00100 PRINT 9"}), "-1");
    EXPECT_EQ(back, (std::vector<std::string>{"start", "check 00100 print 9", "end"}));
    scanner.Stop();
}

// The owner can stop the scanner while its worker waits for the main thread.
TEST(LintScanThread, StopWhileWaitingForTheMainThread) {
    MainThread main;
    main.source = "00100 PRINT 1";
    TLMScanThread scanner(main.sync, nullptr);
    main.Wire(scanner);
    bool terminated = false;
    scanner.OnTerminate = [&](TLMScanThread&) { terminated = true; };
    scanner.Resume();
    scanner.Rescan();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (main.sync.PendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(main.sync.PendingCount(), 1);
    scanner.Stop();  // the call is never pumped
    EXPECT_TRUE(terminated);
    EXPECT_EQ(main.sync.PendingCount(), 0);
    EXPECT_FALSE(main.sync.CheckSynchronize());
    EXPECT_EQ(main.fetched, 0);
}

TEST(Synchronizer, CallsRunOnThePumpingThreadAndFailuresReachTheCaller) {
    kw::TSynchronizer sync;
    std::thread::id ranOn;
    std::atomic<bool> failed{false};
    std::thread worker([&] {
        sync.Synchronize([&] { ranOn = std::this_thread::get_id(); });
        try {
            sync.Synchronize([] { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error&) {
            failed = true;
        }
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!failed && std::chrono::steady_clock::now() < deadline) {
        sync.CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(failed);
    // The main thread's own call runs at once.
    bool direct = false;
    EXPECT_TRUE(sync.Synchronize([&] { direct = true; }));
    EXPECT_TRUE(direct);
    EXPECT_EQ(sync.PendingCount(), 0);
}

}  // namespace
