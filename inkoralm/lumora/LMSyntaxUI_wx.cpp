#include "lumora/LMSyntaxUI_wx.h"

#include "kw/kwLibrary.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraEditorCollection.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraUI.h"
#include "shell/LoggerUnit.h"

#include <cstdlib>

namespace inkora {

TMainThreadPoster FramePoster(TfrmInkoraMain& frame, std::weak_ptr<bool> alive) {
    return [&frame, alive](TMainThreadCall call) {
        if (alive.expired()) return;
        frame.CallAfter([alive, call = std::move(call)] {
            if (!alive.expired()) call();
        });
    };
}

uint16_t EnginePort(const char* testVariable, int32_t optionPort) {
#ifdef LM_TEST_HOOKS
    // Tests that run side by side each take a free port (0) or one of their own.
    if (const char* port = std::getenv(testVariable)) return uint16_t(std::atoi(port));
#else
    (void)testVariable;
#endif
    return uint16_t(optionPort);
}

TLMSyntaxUI::TLMSyntaxUI(TfrmInkoraMain& form, TdmIKG& dataModule)
    : m_form(form), m_dataModule(dataModule), m_engine(std::make_unique<TdmLMSyntax>()),
      m_alive(std::make_shared<bool>(true)) {
    m_engine->SetMainThreadPoster(FramePoster(m_form, m_alive));
    m_engine->OnLoadComplete = [this](TdmLMSyntax&, const std::string& errorText, const std::string&,
                                      const std::string& lineNumber) { CompileLoadCompleted(errorText, lineNumber); };
    m_engine->OnSaveComplete = [this](TdmLMSyntax&, const std::string& errorText, const std::string&,
                                      const std::string& lineNumber) { CompileSaveCompleted(errorText, lineNumber); };
    m_engine->OnMessage = [this](TLMEngine&, int source, const std::string& text, int level, int senderId) {
        if (OnRuntimeMessage) OnRuntimeMessage(source, text, level, senderId);
    };
    m_engine->OpenListing = [this](const std::string& fileName) { m_form.OpenFiles(fileName, false); };
    m_engine->ShowInformation = [](const std::string& text) { inkora::ShowInformation(text); };
    // The lint feeds changed lines to the engine; their results go back to the lint.
    m_lintLink = std::make_unique<TLMLintSyntaxLink>(*m_engine);
    m_form.LintSyntaxEngine = m_lintLink.get();
    m_engine->OnLineChecked = [this](TdmLMSyntax&, const std::string& errorText, const std::string& errorSnippet,
                                     const std::string& lineNumber) {
        m_form.SyntaxLineChecked(errorText, errorSnippet, lineNumber);
    };
    m_engine->OnSyntaxCheckComplete = [this](TdmLMSyntax& engine) {
        TLMStringList errors;
        for (const TLMStringItem& item : engine.GetErrorList()) errors.AddItem(item.FString, item.FLineRef, item.FInfo);
        m_form.SyntaxCheckCompleted(errors);
    };
    m_form.SyntaxEngineIsReady = [this] { return m_engine->IsReady(); };
    m_form.ListProgram = [this](const std::string& programFile) { m_engine->ListProgram(programFile); };
    m_form.LoadSource = [this](const std::string& sourceFile) { m_engine->LoadSource(sourceFile); };
}

TLMSyntaxUI::~TLMSyntaxUI() {
    m_alive.reset();
    m_form.LintSyntaxEngine = nullptr;
    m_form.SyntaxEngineIsReady = nullptr;
    m_form.ListProgram = nullptr;
    m_form.LoadSource = nullptr;
    m_engine->SetMainThreadPoster([](TMainThreadCall) {});
    m_engine.reset();
    if (m_supervisor) m_supervisor->Stop();
}

uint16_t TLMSyntaxUI::SupportPort() const {
    return EnginePort("INKORALM_SUPPORT_PORT", m_dataModule.LMOptions.LMSupportPort);
}

void TLMSyntaxUI::Setup() {
    m_setUp = true;
    bool wanted = m_dataModule.LMOptions.LMSupport;
#ifdef LM_TEST_HOOKS
    // A test that names the support port wants the support runtime.
    if (std::getenv("INKORALM_SUPPORT_PORT") != nullptr) wanted = true;
#endif
    if (!wanted) return;
    auto supervisor = std::make_unique<TSupportRuntime>(SupportRuntimePath(kw::GetAppPath()), SupportUserFolder());
    // No runtime installed: no server, no process, no message.
    if (!supervisor->Installed()) return;
    const std::string failure = m_engine->Server.Activate(m_engine->ListenAddress, SupportPort());
    if (!failure.empty()) {
        LogMessage(LOG_LM_SYNTAX, "Activate\r\n   Exception: " + failure);
        return;
    }
    m_supervisor = std::move(supervisor);
    m_lastStartFailure = m_supervisor->Start(m_engine->Server.Port());
    if (!m_lastStartFailure.empty()) MessageDlg(m_lastStartFailure, mtError, mbOK);
}

void TLMSyntaxUI::Idle() {
    if (!m_setUp) Setup();
    m_engine->Pump();
    // The status bar says whether the support is available.
    if (m_engine->IsReady() != m_shownReady) {
        m_shownReady = !m_shownReady;
        m_form.UpdateStatusBar();
    }
    if (!m_supervisor) return;
    // The runtime ended or never came up: started again after the back-off.
    const std::string failure = m_supervisor->Supervise(m_engine->Server.Port(), m_engine->IsReady());
    if (failure.empty() || failure == m_lastStartFailure) return;
    m_lastStartFailure = failure;
    MessageDlg(failure, mtError, mbOK);
}

void TLMSyntaxUI::CompileLoadCompleted(const std::string& errorText, const std::string& lineNumber) {
    if (!errorText.empty()) {
        ShowInformation("Compiler: Loading Error on Line " + kw::PadLeft(lineNumber, 5, '0') + "\r\n" + errorText);
        return;
    }
    if (TInkoraEditorCollectionItem* document = m_form.GetActiveDocument()) m_engine->SaveProgram(document->FileName);
}

void TLMSyntaxUI::CompileSaveCompleted(const std::string& errorText, const std::string& lineNumber) {
    if (!errorText.empty()) {
        ShowInformation("Compiler: Building Error on Line " + kw::PadLeft(lineNumber, 5, '0') + "\r\n" + errorText);
        return;
    }
    ShowInformation("Compile Complete");
}

}  // namespace inkora
