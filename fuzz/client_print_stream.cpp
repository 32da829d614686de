// The print-stream interpreter from arbitrary bytes: the first byte picks
// the client's options (32, 55, 68), the rest is the print data. It is laid
// out, searched, and every page (at most 64) drawn into a recording context,
// the first page again after the last.
#include "image.h"
#include "printrecord.h"
#include "printstream.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace lmclient;

struct Picture : ImageType {
    std::shared_ptr<ImageType> clone() const override { return std::make_shared<Picture>(*this); }
    int encodeForPdf(std::string* bytes, bool* jpeg) override {
        bytes->clear();
        *jpeg = false;
        return 0;
    }
};

class Host : public PrintStreamHost {
public:
    explicit Host(uint8_t flags) : flags_(flags) {}
    bool optionOn(int option) override {
        return (option == 32 && (flags_ & 1)) || (option == 55 && (flags_ & 2)) || (option == 68 && (flags_ & 4));
    }
    // Pictures named with an "x" first are missing; the others are 10 x 5
    // pixels, with the display switches the first byte asks for.
    int loadPicture(const std::string& specification, PictureRef* picture) override {
        if (specification.empty() || specification[0] == 'x') return 760;
        auto p = std::make_shared<Picture>();
        p->width = 10;
        p->height = 5;
        picture->picture = p;
        picture->tile = (flags_ & 16) != 0;
        picture->isotropic = (flags_ & 32) != 0;
        picture->noResize = (flags_ & 64) != 0;
        return 0;
    }
    int fetchPdf(const std::string& name, std::string* bytes) override {
        if (name.empty()) return 4152;
        *bytes = "%PDF-1.4";
        return 0;
    }

private:
    uint8_t flags_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Host host(data[0]);
    PrintSettings settings;
    PendingSettings pending;
    PrintStream stream(host, settings, pending);
    stream.setData(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (stream.layOutPages() != 0) return 0;
    if (size > 4) stream.setFindText(std::string(reinterpret_cast<const char*>(data) + 1, 2), data[0] & 8);
    RecordingPrinterContext context;
    int pages = stream.pageCount() < 64 ? stream.pageCount() : 64;
    for (int page = 1; page <= pages; ++page) stream.drawPageOn(context, false, page);
    if (pages > 1) stream.drawPageOn(context, true, 1);
    return 0;
}
