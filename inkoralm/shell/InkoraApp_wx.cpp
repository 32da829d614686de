// The program's main block: the start-up switches, the single-instance
// hand-over, the DDE manager, the main window and the general data module,
// the command-line files, the message loop.
#include "kw/kwColors_wx.h"
#include "kw/kwExceptions.h"
#include "kw/VerView.h"
#include "kw/kwLibrary.h"
#include "shell/CrashReport.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraAutomation_wx.h"
#include "shell/InkoraDDEModule.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraInstance.h"
#include "shell/InkoraMain_wx.h"
#include "shell/LoggerUnit.h"
#include "shell/MessageDlg_wx.h"
#include "shell/uAssoc.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace inkora {

namespace {

std::vector<std::string> s_arguments;
int64_t s_started = 0;
// The running instance's end of the hand-over, bound before the toolkit starts.
TInkoraDDEServer s_handOver;

// The start-up switches read before anything else runs.
void InitializeUnits(const std::vector<std::string>& arguments) {
    kw::SetProgramArguments(arguments);
    InitInstalledMode();
    std::string ignored;
    AutoReloadOnChange = kw::FindSwitchValue("AutoFCReload", kw::editorSwitchChars(), true, ignored);
    InitLoggerFromCommandLine(arguments);
    Assoc = new TAssoc();
}

// Every file of the command line becomes an open request; with no arguments
// at all the main window opens its start-up document.
void OpenCommandLineFiles(const std::vector<std::string>& arguments, TfrmInkoraMain& mainForm) {
    if (arguments.empty()) {
        mainForm.NewDocument(-1, 0);
        return;
    }
    for (const std::string& path : CommandLineFiles(arguments)) {
        LogMessage(LOG_PROJECT, "Open File CommandLine: " + path);
        QueueOpenRequest(*InkoraDDEManager, path);
    }
}

}  // namespace

class TInkoraApp : public wxApp {
public:
    bool OnInit() override {
        SetAppDisplayName("Inkora (LM Edition) - Syntax Highlighting Editor");
        kw::InstallToolkitSystemColors();
        // SIGTERM and SIGINT close the main window the orderly way.
        SetSignalHandler(SIGTERM, &TInkoraApp::CloseOnSignal);
        SetSignalHandler(SIGINT, &TInkoraApp::CloseOnSignal);
        SetInkoraUI(&m_ui);
        try {
            m_manager = std::make_unique<TInkoraDDEManager>();
            InkoraDDEManager = m_manager.get();
            s_handOver.Start([](std::vector<std::string> macros) {
                wxTheApp->CallAfter([macros] {
                    if (InkoraDDEManager != nullptr) InkoraDDEManager->InkoraLMDDEServerExecuteMacro(macros);
                });
            });
            m_dataModule = std::make_unique<TdmIKG>();
            auto* mainForm = new TfrmInkoraMain(*m_dataModule);
            mainForm->Timings().Started = s_started;
            SetTopWindow(mainForm);
            m_dataModule->DataModuleCreate();
            // From here on a crash leaves a report in the data folder.
            InstallCrashReporter(EditorCrashReportSettings(kw::GetFixedVersionText(kw::icVersion)));
            mainForm->DMEditorSetup();
            mainForm->Show();
            m_manager->OnOpenRequest = [mainForm](TInkoraDDEManager&) { mainForm->OpenRequestArrived(); };
            OpenCommandLineFiles(s_arguments, *mainForm);
#ifdef LM_TEST_HOOKS
            if (const char* path = std::getenv("INKORALM_AUTOMATION")) m_automation.Start(path, mainForm);
#endif
        } catch (const kw::Exception& failure) {
            if (!IsLogSectionEnabled(LOG_PROJECT)) throw;
            // Logged, the program ends normally: the windows go and the loop stops at once.
            LogMessage(LOG_PROJECT, std::string("Application Exception: ") + failure.what());
            if (wxWindow* top = GetTopWindow()) top->Destroy();
            CallAfter([this] { ExitMainLoop(); });
        }
        return true;
    }

    int OnExit() override {
#ifdef LM_TEST_HOOKS
        m_automation.Stop();
#endif
        s_handOver.Stop();
        InkoraDDEManager = nullptr;
        if (m_manager) m_manager->DataModuleDestroy();
        SetInkoraUI(nullptr);
        return wxApp::OnExit();
    }

    // Outside the log, an escaping exception is shown the way the toolkit shows errors.
    bool OnExceptionInMainLoop() override {
        try {
            throw;
        } catch (const kw::Exception& failure) {
            if (IsLogSectionEnabled(LOG_PROJECT)) {
                LogMessage(LOG_PROJECT, std::string("Application Exception: ") + failure.what());
            } else {
                ShowMessageDlg(nullptr, failure.what(), mtError, mbOK);
            }
            return true;
        }
    }

private:
    // A signal ends the dialogs that are open (as if cancelled), then closes
    // the main window from the main loop, never from inside a dialog's loop.
    static void CloseOnSignal(int) {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        wxTheApp->CallAfter([] {
            if (wxWindow* top = wxTheApp->GetTopWindow()) top->Close();
        });
    }

    TWxInkoraUI m_ui;
    std::unique_ptr<TInkoraDDEManager> m_manager;
    std::unique_ptr<TdmIKG> m_dataModule;
#ifdef LM_TEST_HOOKS
    TInkoraAutomation m_automation;
#endif
};

}  // namespace inkora

wxIMPLEMENT_APP_NO_MAIN(inkora::TInkoraApp);

int main(int argc, char** argv) {
    using namespace inkora;
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    s_started = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    for (int i = 1; i < argc; ++i) s_arguments.push_back(argv[i]);
    InitializeUnits(s_arguments);

    // One running editor per user: a second start hands its files over and ends.
    std::string folder;
    int prepared = PrepareHandOverFolder(folder);
    if (prepared == 0) {
        TInstanceLock lock(folder);
        if (IsOtherInstanceRunning()) {
            lock.Release();
            ForwardFilesToRunningInstance(s_arguments);
            return 0;
        }
        prepared = s_handOver.Listen(folder);
    }
    if (prepared != 0)
        LogMessage(LOG_PROJECT, std::string("Single instance hand-over unavailable: ") + std::strerror(prepared));
    int result = wxEntry(argc, argv);
    s_handOver.Stop();
    return result;
}
