// TInkoraDDEManager: the queue of open requests that carries file names from
// the command line, from second starts of the editor and from the file-open
// operation to the main window, which takes them one at a time.
//
// Requests arrive as macro lines, "[open("<file>")]" or "[ikopen("<file>")]",
// the commands a second start sends over the hand-over socket
// (InkoraInstance.h). The main window's HandleDDE is the only reader.
//
// Invariants:
// 1. Everything here runs on the main thread; the hand-over server delivers
//    its macro lines through the main loop, so the queue needs no lock.
// 2. The queue is ordered, oldest first; PopRequest takes the oldest.
// 3. OnOpenRequest is called once per ExecuteMacro call that queued at least
//    one request, after all its lines are queued.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace inkora {

// The only request kind that is ever produced: open the file.
constexpr int DDE_REQUEST_OPEN = 1;

struct TDDERequest {
    std::string FileName;
    int Kind = DDE_REQUEST_OPEN;
};

// What PopRequest hands out. The name is kept whole: a longer path than the
// 255 characters of a short string must still name the file that was asked for.
struct TDDERequestRecord {
    std::string FileName;
    unsigned char Kind = 0;
};

class TInkoraDDEManager {
public:
    // The DDE execute handler: logs each line under "DDEModule", queues the
    // file of every "[open(" or "[ikopen(" line, then calls OnOpenRequest once.
    void InkoraLMDDEServerExecuteMacro(const std::vector<std::string>& macroLines);
    // Removes the oldest request into request (cleared first); on an empty
    // queue raises the silent abort and changes nothing.
    void PopRequest(TDDERequestRecord& request);
    int RequestCount() const { return int(m_requests.size()); }
    // Frees every queued request (the data module's destruction).
    void DataModuleDestroy() { m_requests.clear(); }

    // Set by the main window after its set-up (sender: the manager).
    std::function<void(TInkoraDDEManager& sender)> OnOpenRequest;

private:
    friend void QueueOpenRequest(TInkoraDDEManager& manager, const std::string& fileName);
    std::deque<TDDERequest> m_requests;
};

// Appends an open request without notifying anyone.
void QueueOpenRequest(TInkoraDDEManager& manager, const std::string& fileName);

// The file name a macro line asks for, or false when the line is no open
// macro: it must begin exactly with "[open(" or "[ikopen(" and hold a double
// quote. The name runs from the first double quote to the next one, or to the
// end of the line without a second quote; a line that ends with the closing
// '")]' of the macro takes everything up to that last quote, so a file name
// that itself holds double quotes arrives whole.
bool ParseOpenMacro(const std::string& line, std::string& fileName);
// The macro a second start sends for a file: [ikopen("<path>")].
std::string MakeOpenMacro(const std::string& path);

// Whether a command-line argument is a switch rather than a file. Switches
// begin with "-", or with "/" followed by one of the editor's switch names;
// any other argument beginning with "/" is an absolute path.
bool IsSwitchArgument(const std::string& argument);
// The files of the command line in argument order: not empty, not switches,
// surrounding blanks removed.
std::vector<std::string> CommandLineFiles(const std::vector<std::string>& arguments);

// The global manager, created at start-up (null before and after).
extern TInkoraDDEManager* InkoraDDEManager;

}  // namespace inkora
