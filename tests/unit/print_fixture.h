// Test helper: a print stream over a fake client (options, pictures, PDF
// files of the runtime), laid out and drawn page by page into recording
// contexts.
#pragma once

#include "printrecord.h"
#include "printstream.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace print_test {

using namespace lmclient;

struct FakePicture : ImageType {
    std::shared_ptr<ImageType> clone() const override { return std::make_shared<FakePicture>(*this); }
    int encodeForPdf(std::string* bytes, bool* jpeg) override {
        *bytes = encoded;
        *jpeg = false;
        return 0;
    }
    std::string encoded;
};

class FakePrintHost : public PrintStreamHost {
public:
    bool optionOn(int option) override { return options.count(option) != 0; }
    int loadPicture(const std::string& specification, PictureRef* picture) override {
        ++pictureLoads;
        auto it = pictureFiles.find(specification);
        if (it == pictureFiles.end()) return 760;
        auto p = std::make_shared<FakePicture>();
        p->width = 100;
        p->height = 50;
        p->encoded = it->second;
        picture->picture = p;
        return 0;
    }
    int fetchPdf(const std::string& name, std::string* bytes) override {
        ++pdfFetches;
        auto it = pdfFiles.find(name);
        if (it == pdfFiles.end()) return 4152;
        *bytes = it->second;
        return 0;
    }

    std::set<int> options;
    std::map<std::string, std::string> pictureFiles, pdfFiles;
    int pictureLoads = 0, pdfFetches = 0;
};

// A stream with its settings, laid out.
struct PrintRun {
    explicit PrintRun(const std::string& data, std::set<int> options = {}) {
        host.options = std::move(options);
        stream.setData(data);
        error = stream.layOutPages();
    }
    // The page drawn into a new recording.
    RecordingPrinterContext page(int number) {
        RecordingPrinterContext context;
        drawError = stream.drawPageOn(context, false, number);
        return context;
    }
    // The first text run drawn on page 1 that equals text (null when none).
    DrawOp textOp(const std::string& text, int pageNumber = 1) {
        for (const DrawOp& op : page(pageNumber).ops)
            if (op.kind == DrawOp::TEXT && op.text == text) return op;
        DrawOp none(DrawOp::IMAGE);
        none.x = none.y = -1000;
        return none;
    }

    FakePrintHost host;
    PrintSettings settings;
    PendingSettings pending;
    PrintStream stream{host, settings, pending};
    int error = 0, drawError = 0;
};

// n lines "Line 1" ... "Line n", each ended by CR LF.
inline std::string numberedLines(int n, int width = 0) {
    std::string data;
    for (int i = 1; i <= n; ++i) {
        std::string line = "Line " + std::to_string(i);
        while (static_cast<int>(line.size()) < width) line += static_cast<char>('A' + line.size() % 26);
        data += line + "\r\n";
    }
    return data;
}

}  // namespace print_test
