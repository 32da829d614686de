// lmclienthost: a test-only host of the real graphical client library. It
// loads the library as the runtime does in stand-alone mode (the in-process
// transfer exports), plays a table of frames to it and checks the exact
// bytes the client sends back. The client's own calls are answered inside
// the packet callback, as lmserver answers them.
//
// Usage: lmclienthost LIBRARY TABLE
// Exit status 0 when every line of the table held, 1 otherwise (the failing
// line and the bytes are written to standard error), 2 for bad usage.
//
// Table, one command a line ('#' starts a comment line; NAME is a message
// name of msgids.h; an argument is i:N (a value), t:TEXT (a text with its
// terminating zero, "\x" escapes for bytes), b:HEX (a block of bytes) or -
// (absent)):
//   send NAME ARG...     a runtime frame (with the line number 10) handed to
//                        the client, served at once unless it is a reply
//   raw HEX              a frame of exactly these bytes (damaged frames)
//   expect HEX           the next frame the client sent is exactly these bytes
//   expect NAME ARG...   the next frame the client sent is that message (no
//                        line number) with exactly these arguments
//   expect nothing       the client sent nothing more
//   answer NAME ARG...   the runtime's reply to the client's calls of the
//                        reply's call id (a call without one fails the table)
//   key KEYS             xdotool keys to the client's visible window, from a
//                        helper thread while the next command runs
//   pump MS              pumps the client's events for MS milliseconds
//   waited               the client waited through the host's wait (its
//                        setHostWaitFunction) since the last check, on a
//                        socket (its display connection)
//   leave                enterClientMainLoop, and exitClientMainLoop from the
//                        host's pending-events hook inside it (the client
//                        ends its session: "exit" must follow)
//   update NAME FILE     the self-update of the library with FILE (@library:
//                        the library under test, @other: the library named by
//                        LM_OTHER_CLIENT_LIBRARY) stored as NAME: the transfer
//                        in blocks of 51200, the load and the hand-over, each
//                        answer checked; the host then runs the new copy,
//                        which must answer START_ALTERNATE_VERSION_CALL
//   exit N               the client ended the session with the code N (its
//                        exit callback) during the last command before the
//                        "expect" lines that precede this line; ends the table
#include "lmclient_host.h"
#include "msgids.h"
#include "remote.h"
#include "version.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

ClientExports* s_client = nullptr;
std::string s_libraryPath;
std::string s_hostPath;
std::deque<std::vector<uint8_t>> s_sent;               // frames the client sent, oldest first
std::map<int32_t, std::vector<std::string>> s_answers;  // reply id -> argument words
std::string s_table;
int s_line = 0;
std::string s_lineText;
std::unique_ptr<std::thread> s_keys;
std::vector<std::string> s_lines;
int s_expectedExit = 0;
bool s_exitExpected = false;

[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "%s:%d: %s\n  %s\n", s_table.c_str(), s_line, s_lineText.c_str(), problem.c_str());
    std::fflush(stderr);
    ::_exit(1);
}

std::string hexOf(const uint8_t* bytes, size_t length) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::vector<uint8_t> bytesOfHex(const std::string& words) {
    std::string hex;
    for (char c : words)
        if (!std::isspace(static_cast<unsigned char>(c))) hex += c;
    if (hex.size() % 2 != 0) fail("odd number of hexadecimal digits");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        std::string pair = hex.substr(i, 2);
        long value = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0') fail("bad hexadecimal digits " + pair);
        bytes.push_back(uint8_t(value));
    }
    return bytes;
}

int32_t idOfName(const std::string& name) {
    for (int32_t id = FIRST_MESSAGE_ID; id <= LAST_MESSAGE_ID; ++id)
        if (messageInfo(id).name && name == messageInfo(id).name) return id;
    fail("unknown message " + name);
}

// The words of an argument list into arguments; the storage stays alive in
// texts and blocks for as long as the arguments are used.
std::vector<RemoteArg> argumentsOf(const std::vector<std::string>& words, std::deque<std::vector<uint8_t>>& storage) {
    std::vector<RemoteArg> args;
    for (const std::string& word : words) {
        if (word == "-") {
            args.push_back(remoteNull());
        } else if (word.rfind("i:", 0) == 0) {
            args.push_back(remoteInt(int32_t(std::strtol(word.c_str() + 2, nullptr, 0))));
        } else if (word.rfind("t:", 0) == 0) {
            std::vector<uint8_t> text;
            for (size_t i = 2; i < word.size(); ++i) {
                if (word[i] == '\\' && i + 3 < word.size() + 0 && word[i + 1] == 'x') {
                    text.push_back(uint8_t(std::strtol(word.substr(i + 2, 2).c_str(), nullptr, 16)));
                    i += 3;
                } else {
                    text.push_back(uint8_t(word[i]));
                }
            }
            text.push_back(0);
            storage.push_back(std::move(text));
            args.push_back(remoteBlock(storage.back().data(), int32_t(storage.back().size())));
        } else if (word.rfind("b:", 0) == 0) {
            storage.push_back(bytesOfHex(word.substr(2)));
            args.push_back(remoteBlock(storage.back().data(), int32_t(storage.back().size())));
        } else {
            fail("bad argument " + word);
        }
    }
    return args;
}

std::vector<std::string> wordsOf(std::istringstream& in) {
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The packet callback: keeps the frame and answers the client's calls
// inside the callback, as the runtime does (the reply lands in the
// client's pending slot and its wait takes it).
extern "C" void receiveFromClient(const uint8_t* frame) {
    int32_t length = int32_t(readBigEndian32(frame));
    s_sent.emplace_back(frame, frame + length);
    int32_t id = int32_t(readBigEndian32(frame + 4));
    if (!isCallId(id)) return;
    int32_t replyId = 20000 - id;
    std::deque<std::vector<uint8_t>> storage;
    std::vector<RemoteArg> args;
    auto answer = s_answers.find(replyId);
    if (answer == s_answers.end()) fail("the client called " + std::string(messageName(id)) + ", which the table does not answer");
    args = argumentsOf(answer->second, storage);
    std::unique_ptr<SocketPacket> reply = buildRemotePacket(replyId, args.data(), int(args.size()), true, 0);
    s_client->transferMessage(reply->data());
}

void runCommand(const std::string& line);

// The end of the session: the "expect" lines up to "exit N" check what the
// client sent on its way out, then the code.
extern "C" void exitFromClient(void*, int code) {
    if (s_keys && s_keys->joinable()) s_keys->join();
    if (!s_exitExpected) fail("the client ended the session with " + std::to_string(code));
    while (s_line < int(s_lines.size())) {
        s_lineText = s_lines[size_t(s_line++)];
        std::istringstream in(s_lineText);
        std::string verb;
        if (!(in >> verb) || verb[0] == '#') continue;
        if (verb == "exit") break;
        if (verb != "expect") fail("only expect lines may come between the end of the session and exit");
        runCommand(s_lineText);
    }
    if (code != s_expectedExit)
        fail("the client ended with " + std::to_string(code) + ", expected " + std::to_string(s_expectedExit));
    std::printf("%s: the session ended with %d as expected\n", s_table.c_str(), code);
    std::fflush(stdout);
    ::_exit(0);
}

bool s_leave = false;
int s_hostWaits = 0;       // host waits on a socket since the last "waited"
int s_otherHostWaits = 0;  // host waits on anything else

// The host's wait handed to the client: a poll of the descriptor.
extern "C" int hostWait(int fd, int timeoutMs) {
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode))
        ++s_hostWaits;
    else
        ++s_otherHostWaits;
    struct pollfd record = {fd, POLLIN, 0};
    return ::poll(&record, 1, timeoutMs) > 0 ? 1 : 0;
}

// The host's pending-events hook: asked to leave, it tells the client from
// inside the client's main loop, as a closed window would.
extern "C" void pendingHook() {
    if (!s_leave) return;
    s_leave = false;
    s_client->exitClientMainLoop();
}

extern "C" void noHook() {}

void expectFrame(const std::vector<uint8_t>& expected);

// The loader callback: the client loads its updated copy through it.
extern "C" void* loadFromClient(const char* path, uint8_t report) { return loadClientLibrary(path, report != 0); }

// Starts a loaded copy as the runtime starts its client.
void startClient(ClientExports* client) {
    char folder[4096];
    std::string current = getcwd(folder, sizeof folder) ? std::string(folder) + "/" : "./";
    client->initTransferFunctions(receiveFromClient);
    client->initClient(CLIENT_MODE_IN_PROCESS, LM_RELEASE_TEXT, s_hostPath.c_str(), current.c_str(),
                       current.c_str(), loadFromClient, exitFromClient, pendingHook, noHook);
    if (client->setHostWaitFunction) client->setHostWaitFunction(hostWait);
}

// A frame shorter than its header's length is padded with zeros: the
// client copies the header's length from the host's buffer.
void deliver(std::vector<uint8_t> frame) {
    if (frame.size() >= 4) {
        uint32_t length = readBigEndian32(frame.data());
        if (length > frame.size() && length <= uint32_t(MAX_SOCKET_PACKET_LENGTH)) frame.resize(length);
    }
    s_client->transferMessage(frame.data());
    int32_t id = frame.size() >= 8 ? int32_t(readBigEndian32(frame.data() + 4)) : 0;
    if (!isReplyId(id)) s_client->receiveMessage();
    // After the hand-over the updated copy takes the session (the old one
    // stays loaded: the library is never unloaded).
    if (id == START_ALTERNATE_VERSION_CALL) {
        if (auto* next = static_cast<ClientExports*>(s_client->getUpdatedClient())) {
            pinClientToolkit();
            s_client = next;
            startClient(next);
        }
    }
}

// Delivers a runtime call and expects exactly its reply with the arguments.
void exchange(int32_t id, std::initializer_list<RemoteArg> args, std::initializer_list<RemoteArg> reply) {
    std::unique_ptr<SocketPacket> frame = buildRemotePacket(id, args.begin(), int(args.size()), true, 10);
    deliver(std::vector<uint8_t>(frame->data(), frame->data() + frame->getLength()));
    std::unique_ptr<SocketPacket> expected = buildRemotePacket(20000 - id, reply.begin(), int(reply.size()), false, 0);
    expectFrame(std::vector<uint8_t>(expected->data(), expected->data() + expected->getLength()));
}

// The runtime's side of the self-update with the bytes of file, stored as name.
void update(const std::string& name, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail("cannot read " + file);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text = name;
    exchange(INIT_PROGRAM_FILE_TRANSFER_CALL,
             {remoteBlock(text.c_str(), int32_t(text.size() + 1)), remoteInt(int32_t(bytes.size()))}, {remoteInt(0)});
    constexpr size_t BLOCK = 51200;
    for (size_t at = 0; at < bytes.size(); at += BLOCK) {
        size_t length = std::min(BLOCK, bytes.size() - at);
        exchange(TRANSFER_PROGRAM_FILE_DATA_CALL, {remoteBlock(bytes.data() + at, int32_t(length))}, {remoteInt(0)});
    }
    exchange(FINISH_PROGRAM_FILE_TRANSFER_CALL, {}, {remoteInt(0)});
    exchange(LOAD_ALTERNATE_VERSION_CALL, {remoteBlock(text.c_str(), int32_t(text.size() + 1)), remoteInt(1)},
             {remoteInt(0)});
    ClientExports* old = s_client;
    exchange(START_ALTERNATE_VERSION_CALL, {}, {});
    if (s_client == old) fail("the host still runs the old copy after the hand-over");
}

void expectFrame(const std::vector<uint8_t>& expected) {
    if (s_sent.empty()) fail("the client sent nothing; expected " + hexOf(expected.data(), expected.size()));
    std::vector<uint8_t> got = std::move(s_sent.front());
    s_sent.pop_front();
    if (got != expected) {
        int32_t id = got.size() >= 8 ? int32_t(readBigEndian32(got.data() + 4)) : 0;
        fail("the client sent " + std::string(messageName(id)) + " " + hexOf(got.data(), got.size()) +
             "\n  expected " + hexOf(expected.data(), expected.size()));
    }
}

// Keys from a helper thread: the main thread is inside the client (a modal
// wait) while they are typed.
void startKeys(const std::string& keys) {
    if (s_keys && s_keys->joinable()) s_keys->join();
    s_keys = std::make_unique<std::thread>([keys] {
        std::string command =
            "xdotool search --sync --onlyvisible --name . windowfocus --sync key --delay 50 " + keys + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "xdotool failed: %s\n", command.c_str());
    });
}

void pump(int milliseconds) {
    for (int elapsed = 0; elapsed < milliseconds; elapsed += 5) {
        s_client->processIdleEventsExport();
        ::usleep(5000);
    }
}

void runCommand(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "send") {
        std::string name;
        in >> name;
        std::deque<std::vector<uint8_t>> storage;
        std::vector<RemoteArg> args = argumentsOf(wordsOf(in), storage);
        std::unique_ptr<SocketPacket> frame = buildRemotePacket(idOfName(name), args.data(), int(args.size()), true, 10);
        deliver(std::vector<uint8_t>(frame->data(), frame->data() + frame->getLength()));
    } else if (verb == "raw") {
        std::string rest;
        std::getline(in, rest);
        deliver(bytesOfHex(rest));
    } else if (verb == "expect") {
        std::string first;
        in >> first;
        if (first == "nothing") {
            if (!s_sent.empty())
                fail("the client sent " + hexOf(s_sent.front().data(), s_sent.front().size()));
        } else if (std::isxdigit(static_cast<unsigned char>(first[0])) && first.find('_') == std::string::npos) {
            std::string rest;
            std::getline(in, rest);
            expectFrame(bytesOfHex(first + rest));
        } else {
            std::deque<std::vector<uint8_t>> storage;
            std::vector<RemoteArg> args = argumentsOf(wordsOf(in), storage);
            std::unique_ptr<SocketPacket> frame = buildRemotePacket(idOfName(first), args.data(), int(args.size()), false, 0);
            expectFrame(std::vector<uint8_t>(frame->data(), frame->data() + frame->getLength()));
        }
    } else if (verb == "answer") {
        std::string name;
        in >> name;
        s_answers[idOfName(name)] = wordsOf(in);
    } else if (verb == "key") {
        std::string rest;
        std::getline(in, rest);
        startKeys(rest);
    } else if (verb == "pump") {
        int milliseconds = 0;
        in >> milliseconds;
        pump(milliseconds);
    } else if (verb == "waited") {
        if (s_hostWaits == 0)
            fail("the client did not wait through the host (" + std::to_string(s_otherHostWaits) +
                 " waits on other descriptors)");
        s_hostWaits = 0;
    } else if (verb == "update") {
        std::string name, file;
        in >> name >> file;
        if (file == "@library") file = s_libraryPath;
        if (file == "@other") {
            const char* other = std::getenv("LM_OTHER_CLIENT_LIBRARY");
            if (other == nullptr) fail("LM_OTHER_CLIENT_LIBRARY is not set");
            file = other;
        }
        update(name, file);
    } else if (verb == "leave") {
        s_leave = true;
        s_client->enterClientMainLoop();
        fail("the main loop returned");
    } else {
        fail("unknown command " + verb);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lmclienthost LIBRARY TABLE\n");
        return 2;
    }
    s_table = argv[2];
    std::ifstream table(s_table);
    if (!table) {
        std::fprintf(stderr, "cannot read %s\n", s_table.c_str());
        return 2;
    }
    for (std::string line; std::getline(table, line);) s_lines.push_back(line);
    // The exit the table expects is known before the client runs.
    for (const std::string& line : s_lines) {
        std::istringstream in(line);
        std::string verb;
        if (in >> verb && verb == "exit") {
            s_exitExpected = true;
            in >> s_expectedExit;
        }
    }

    s_libraryPath = argv[1];
    s_hostPath = argv[0];
    s_client = loadClientLibrary(argv[1], true);
    if (s_client == nullptr) return 1;
    startClient(s_client);

    while (s_line < int(s_lines.size())) {
        s_lineText = s_lines[size_t(s_line++)];
        std::istringstream in(s_lineText);
        std::string verb;
        if (!(in >> verb) || verb[0] == '#') continue;
        if (verb == "exit") fail("the client did not end the session");
        runCommand(s_lineText);
        if (s_keys && s_keys->joinable() && verb != "key") s_keys->join();
    }
    if (s_keys && s_keys->joinable()) s_keys->join();
    std::printf("%s: %d lines held\n", s_table.c_str(), int(s_lines.size()));
    std::fflush(stdout);
    // The library stays loaded (the toolkit cannot be unloaded); the process
    // ends without running its destructors into the toolkit.
    ::_exit(0);
}
