// The automation socket of test builds: end-to-end tests read the editor's
// state (documents, caret, status panes, open dialogs, recent lists, timings)
// and start commands through a Unix-domain socket named by the environment
// variable INKORALM_AUTOMATION. Release builds have none of this.
//
// Conversation: one request per line, one answer per line (a JSON object).
//   state               documents, active index, caret, status panes, dialogs
//                       open now, messages shown so far, recent lists, flags
//   text <index>        {"text": the document's bytes in hexadecimal}
//   action <name>       runs an action of the main window (answered at once;
//                       the action may open a dialog)
//   open <hex path>     opens a file as the Open command does
//   saveas <index> <hex path>   saves a document under a name, no dialog
//   show <index>        shows a document in the pane
//   fault-save <errno>  the next save fails in the file layer with errno
//   pane <request>      the pane's caret, selection, matched tokens, bookmarks
//                       (TfrmInkoraMain::PaneAutomation)
//   lint <request>      the lint's passes, list rows, pane marks, count pane
//                       (TfrmInkoraMain::LintAutomation)
//   timings             monotonic nanoseconds of start, settling, last show, last paint
// Texts in answers are byte strings: every byte above 127 is written \u00XX.
#pragma once

#ifdef LM_TEST_HOOKS

#include <string>
#include <thread>
#include <vector>

namespace inkora {

class TfrmInkoraMain;

// A byte string as a JSON string of the answers (bytes above 127 as \u00XX).
std::string jsonString(const std::string& text);
std::string jsonList(const std::vector<std::string>& items);

class TInkoraAutomation {
public:
    ~TInkoraAutomation();
    // Listens on the path; false when it cannot.
    bool Start(const std::string& path, TfrmInkoraMain* mainForm);
    void Stop();

private:
    void Serve();
    void Converse(int fd);
    std::string Answer(const std::string& request);

    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::string m_path;
    TfrmInkoraMain* m_mainForm = nullptr;
    std::thread m_thread;
};

}  // namespace inkora

#endif
