// TdmLMSyntax: the editor's compiler, a hidden support runtime that connects
// to this engine's server. Over the block protocol it checks single numbered
// lines for syntax errors, loads a source and saves it as a compiled program,
// and lists a compiled program back into source.
//
// Invariants (besides those of TLMEngine):
// 1. The main queue and the line-check queue, ErrorList and InitComplete are
//    touched only under SyntaxQueueLock. Kinds 17 and 18 go to the
//    line-check queue, every other kind to the main queue; the pump takes the
//    main queue first, so re-checks (19) overtake a whole-file check.
// 2. The pending line (number and text) belongs to the request in flight:
//    set by RequestSent, used by the 109 and the 102 that end it.
// 3. ErrorList holds at most the latest error of each line (LineChecked).
// 4. A listing never overwrites a file: it is written to a new file beside
//    the program (WriteListing).
#pragma once

#include "lumora/LMClasses.h"
#include "lumora/LMDebugLink.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace inkora {

class TdmLMSyntax;
// (Sender, ErrorText, ErrorSnippet, LineNumber)
using TLMResultEvent = std::function<void(TdmLMSyntax& sender, const std::string& errorText,
                                          const std::string& errorSnippet, const std::string& lineNumber)>;
using TLMNotifyEvent = std::function<void(TdmLMSyntax& sender)>;

// One result of a line check, a load or a save.
struct TLMCheckResult {
    std::string ErrorText, LineNumber, ErrorSnippet;
};

// The drive map: runtime drive root ("X:\") to the path it stands for.
using TDriveMap = std::vector<std::pair<std::string, std::string>>;

class TdmLMSyntax : public TLMEngine {
public:
    static constexpr uint16_t DEFAULT_PORT = 8665;
    TdmLMSyntax();
    ~TdmLMSyntax() override;

    // Queueing (kinds in brackets).
    void CheckLine(const std::string& line, bool recheck);  // [17] or [19]
    void CheckDeletedLine(const std::string& lineNumber);   // [19]
    void StartSyntaxCheck();                                 // [8]
    void EndSyntaxCheck();                                   // [18]
    void ClearAll();                                         // [8]
    void ClearSubstitutions();                               // [7]
    void SetDebugConsole(bool on);                           // [7]
    void RequestStatus(uint8_t index);                       // [23]
    void LoadSource(const std::string& file);                // [8] + [21]
    void SaveProgram(const std::string& file);               // [22]
    void ListProgram(const std::string& file);               // [15]
    std::string MapFileName(const std::string& localPath) const;

    int RequestCount() const override;
    // A copy of ErrorList: (error text, line number, snippet) per item.
    std::vector<TLMStringItem> GetErrorList() const;
    void ClearErrorList();
    void ClearRequestQueue();
    void ClearLineCheckQueue();
    bool GetInitComplete() const;
    bool IsReady() const;
    TDriveMap GetDriveMap() const;

    // Events, each run on the main thread.
    TLMResultEvent OnLineChecked;
    TLMNotifyEvent OnSyntaxCheckComplete;
    TLMResultEvent OnLoadComplete;
    TLMResultEvent OnSaveComplete;
    // The main window's file opening, for a listing written to a file.
    std::function<void(const std::string& fileName)> OpenListing;
    // An information box (a failure while writing or opening a listing).
    std::function<void(const std::string& text)> ShowInformation;

    // ---- pure steps, public for their tests ----
    // The result of a check, load or save from what the runtime reported.
    static TLMCheckResult ComposeResult(bool syntaxError, int32_t lastError, int32_t errorLine,
                                        const std::string& pendingLineNumber, const std::string& pendingLine,
                                        int32_t errorPosition, const std::string& errCodesFile);
    // The drive map from a STATUS FILES page; network rows add the
    // "CONFIG DRIVE" commands they need to commands.
    static TDriveMap BuildDriveMap(const std::vector<std::string>& page, std::vector<std::string>& commands);
    static std::string MapFileNameWith(const TDriveMap& map, const std::string& localPath);
    // The name of the file a listing of program goes to: never an existing file.
    static std::string ListingFileName(const std::string& program);
    // Overrides the file ErrorCodeText reads (tests); empty: the data folder's.
    std::string ErrCodesFile;

private:
    const char* LogSection() const override;
    const char* StatePrefix() const override { return "SyntaxState: "; }
    const char* LMStatePrefix() const override { return "Last LMState: "; }
    int MessageSource() const override { return 2; }
    bool PopRequest(TRequest& request) override;
    void RequestSent(const TRequest& request) override;
    void Collect(int32_t channel, const std::string& text) override;
    void CompletionDispatch() override;
    void ConnectHandler() override;
    void DisconnectHandler() override;
    void SyntaxErrorMarked(int32_t position) override;

    void SendSyntaxCommand(const std::string& text, uint8_t kind, uint8_t statusIndex = 0);
    TLMCheckResult Compose();
    void LineChecked(const TLMCheckResult& result);
    void WriteListing(const std::string& program, const std::vector<std::string>& lines);
    std::string ErrorText(int32_t code) const;

    mutable std::mutex SyntaxQueueLock;
    std::deque<TRequest> m_mainQueue, m_lineQueue;
    bool m_initComplete = false;
    TLMStringList m_errorList;

    // The request in flight (connection thread and pump, under m_flightLock).
    mutable std::mutex m_flightLock;
    uint8_t m_statusIndex = 0;
    std::string m_pendingLineNumber, m_pendingLine;
    int32_t m_errorLine = -1;
    std::string m_listedFile;
    TDriveMap m_driveMap;
};

}  // namespace inkora
