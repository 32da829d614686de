#include "dialogs/FindInFilesThread.h"

#include "dialogs/grepcomp.h"

#include <exception>

namespace inkora {

std::string FifHitText(int resultSetId, const std::string& fileName, int line, int column, int length,
                       std::string_view lineText) {
    std::string text = std::to_string(resultSetId);
    text += '\x02';
    text += fileName;
    text += '\x01';
    text += std::to_string(line);
    text += '\x01';
    text += std::to_string(column);
    text += '\x01';
    text += std::to_string(length);
    text += '\x01';
    text.append(lineText);
    text += '\x01';
    return text;
}

TFindInFilesThread::TFindInFilesThread(const TFindThreadData& data, int resultSetId, TNotify notify)
    : m_data(data), m_resultSetId(resultSetId), m_notify(std::move(notify)) {
    m_thread = std::thread([this] { Execute(); });
}

TFindInFilesThread::~TFindInFilesThread() {
    Terminate();
    WaitFor();
}

void TFindInFilesThread::WaitFor() {
    if (m_thread.joinable()) m_thread.join();
}

void TFindInFilesThread::Execute() {
    m_notify(FIF_STARTED, std::string());
    try {
        TSearcher engine;
        engine.SilentLineTooLong = true;
        engine.Options = m_data.Options;
        engine.OnAbortQuery = [this] { return m_terminated.load(std::memory_order_relaxed); };
        engine.OnSearchFolder = [this](const std::string& folder) { m_notify(FIF_STATUS, "Searching : " + folder); };
        const int length = int(m_data.TextToFind.size());
        engine.OnFound = [this, length](const std::string& fileName, int line, int column, std::string_view text) {
            m_notify(FIF_HIT, FifHitText(m_resultSetId, fileName, line, column, length, text));
        };
        engine.SetFileMask(m_data.FileMasks);
        engine.SetPattern(m_data.TextToFind);
        engine.Search(m_data.Folder);
    } catch (const std::exception& failure) {
        m_notify(FIF_ERROR, failure.what());
    }
    m_notify(FIF_FINISHED, std::string());
    m_finished = true;
}

}  // namespace inkora
