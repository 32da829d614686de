// The syntax engine in the main window: the support runtime started and
// supervised from the idle pump, the main window's compile and listing
// hooks, and the compile results in information boxes.
//
// Invariants:
// 1. The engine's events reach this object on the main thread only (the
//    frame's CallAfter), never after it is gone.
// 2. The support runtime is started only while the option LMSupport is on;
//    a failed start is shown once, then retried with the supervisor's
//    back-off (no restart storm).
#pragma once

#include "lumora/LMLintSyntaxLink.h"
#include "lumora/LMSupportRuntime.h"
#include "lumora/LMSyntaxEngine.h"

#include <functional>
#include <memory>
#include <string>

namespace inkora {

class TdmIKG;
class TfrmInkoraMain;

// An engine's main-thread poster: the frame's CallAfter, while alive holds.
TMainThreadPoster FramePoster(TfrmInkoraMain& frame, std::weak_ptr<bool> alive);
// An engine's port: the option's, or in test builds the environment
// variable's when it is set (0: any free port).
uint16_t EnginePort(const char* testVariable, int32_t optionPort);

class TLMSyntaxUI {
public:
    TLMSyntaxUI(TfrmInkoraMain& form, TdmIKG& dataModule);
    ~TLMSyntaxUI();
    TLMSyntaxUI(const TLMSyntaxUI&) = delete;
    TLMSyntaxUI& operator=(const TLMSyntaxUI&) = delete;

    TdmLMSyntax& Engine() { return *m_engine; }
    TSupportRuntime* Supervisor() { return m_supervisor.get(); }
    // The first idle pass: options are read, the server and runtime start.
    void Setup();
    void Idle();
    uint16_t SupportPort() const;
    // The compile results (the engine's OnLoadComplete and OnSaveComplete).
    void CompileLoadCompleted(const std::string& errorText, const std::string& lineNumber);
    void CompileSaveCompleted(const std::string& errorText, const std::string& lineNumber);
    // The runtime's log lines go where the debugger's go.
    std::function<void(int source, const std::string& text, int level, int senderId)> OnRuntimeMessage;

private:
    TfrmInkoraMain& m_form;
    TdmIKG& m_dataModule;
    std::unique_ptr<TdmLMSyntax> m_engine;
    std::unique_ptr<TSupportRuntime> m_supervisor;
    // The lint scanner's view of the engine (the main window's LintSyntaxEngine).
    std::unique_ptr<TLMLintSyntaxLink> m_lintLink;
    bool m_setUp = false;
    bool m_shownReady = false;
    std::string m_lastStartFailure;
    std::shared_ptr<bool> m_alive;
};

}  // namespace inkora
