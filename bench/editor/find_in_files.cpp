// Find in files over a large tree: the editor's file search engine through
// its thread, timed like a user sees it (started to finished), and how soon
// a cancel ends a search, also in the middle of one large file.
//
//   bench_editor_find_in_files --generate DIR      writes the tree (10,000 files, about 500 MB)
//   bench_editor_find_in_files --search DIR TEXT   one search: hits, files, milliseconds
//   bench_editor_find_in_files --cancel DIR TEXT   cancel latencies (tree, and one 1 GB file)
#include "dialogs/FindInFilesThread.h"
#include "dialogs/grepcomp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace inkora;
using Clock = std::chrono::steady_clock;

namespace {


// Text lines under 1,023 characters ending in LF, no NUL, at most one
// "Needle" per line (about one line in 40).
void generate(const std::string& root, int files, size_t fileBytes) {
    uint64_t seed = 88172645463325252ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    std::string text;
    for (int f = 0; f < files; ++f) {
        std::string dir = root + "/d" + std::to_string(f / 1000) + "/s" + std::to_string(f / 100 % 10);
        if (f % 100 == 0) std::filesystem::create_directories(dir);
        text.clear();
        while (text.size() < fileBytes) {
            size_t length = 20 + next() % 140;
            size_t start = text.size();
            while (text.size() - start < length) {
                uint64_t r = next();
                size_t word = 2 + r % 9;
                for (size_t i = 0; i < word; ++i) text += char('a' + (r >> (8 + i * 5)) % 26);
                text += ' ';
            }
            if (next() % 40 == 0) text.insert(start + next() % (text.size() - start), "Needle");
            text += '\n';
        }
        std::ofstream(dir + "/f" + std::to_string(f) + ".txt", std::ios::binary) << text;
    }
}

struct Run {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int64_t hits = 0;
    Clock::time_point finishedAt;
    std::string error;
};

TFindInFilesThread::TNotify notifier(Run& run) {
    return [&run](int action, const std::string& text) {
        if (action == FIF_HIT) {
            ++run.hits;
        } else if (action == FIF_ERROR) {
            run.error = text;
        } else if (action == FIF_FINISHED) {
            std::lock_guard<std::mutex> hold(run.lock);
            run.finished = true;
            run.finishedAt = Clock::now();
            run.done.notify_all();
        }
    };
}

void wait(Run& run) {
    std::unique_lock<std::mutex> hold(run.lock);
    run.done.wait(hold, [&] { return run.finished; });
}

int search(const std::string& root, const std::string& text) {
    Run run;
    auto start = Clock::now();
    TFindInFilesThread thread(TFindThreadData{FIF_CASE_SENSITIVE | FIF_RECURSE, text, root, "*.*"}, 0, notifier(run));
    wait(run);
    double ms = std::chrono::duration<double, std::milli>(run.finishedAt - start).count();
    std::printf("hits %lld ms %.1f%s%s\n", static_cast<long long>(run.hits), ms, run.error.empty() ? "" : " error ",
                run.error.c_str());
    return 0;
}

// Starts a search, asks it to stop after `after`, and measures until finished.
double cancelLatency(const TFindThreadData& data, std::chrono::milliseconds after) {
    Run run;
    TFindInFilesThread thread(data, 0, notifier(run));
    std::this_thread::sleep_for(after);
    auto asked = Clock::now();
    thread.Terminate();
    wait(run);
    return std::chrono::duration<double, std::milli>(run.finishedAt - asked).count();
}

int cancel(const std::string& root, const std::string& text) {
    std::vector<double> tree, big;
    for (int i = 0; i < 5; ++i)
        tree.push_back(cancelLatency(TFindThreadData{FIF_RECURSE, text, root, "*.*"}, std::chrono::milliseconds(100)));
    // One file of 1 GB: the cancel lands inside it.
    std::string bigFolder = root + "-big";
    std::filesystem::create_directories(bigFolder);
    std::string bigFile = bigFolder + "/one.txt";
    if (!std::filesystem::exists(bigFile) || std::filesystem::file_size(bigFile) < (1ull << 30)) {
        std::ofstream out(bigFile, std::ios::binary);
        std::string line(99, 'x');
        line += '\n';
        std::string block;
        for (int i = 0; i < 10000; ++i) block += line;
        for (size_t written = 0; written < (1ull << 30); written += block.size()) out << block;
    }
    for (int i = 0; i < 5; ++i)
        big.push_back(cancelLatency(TFindThreadData{0, text, bigFolder, "*.*"}, std::chrono::milliseconds(150)));
    std::sort(tree.begin(), tree.end());
    std::sort(big.begin(), big.end());
    std::printf("cancel ms (tree) median %.2f max %.2f\n", tree[2], tree.back());
    std::printf("cancel ms (inside a 1 GB file) median %.2f max %.2f\n", big[2], big.back());
    std::filesystem::remove_all(bigFolder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
        generate(argv[2], 10000, 50 * 1024);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--search") == 0) return search(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--cancel") == 0) return cancel(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s --generate DIR | --search DIR TEXT | --cancel DIR TEXT\n", argv[0]);
    return 2;
}
