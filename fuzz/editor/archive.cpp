// Settings packages from outside: opening and extracting must never crash,
// hang or write outside the target folder, whatever the bytes.
#include "kw/ZLIBArchive2.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& workFolder() {
    static const std::string folder = [] {
        std::string pattern = kw::systemTempFolder() + "fuzz-archive-XXXXXX";
        char* made = ::mkdtemp(pattern.data());
        if (made == nullptr) std::abort();
        return std::string(made);
    }();
    static const bool cleanupRegistered = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(workFolder(), ignored);
        });
        return true;
    }();
    (void)cleanupRegistered;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const std::string& work = workFolder();
    std::string archive = work + "/in.els";
    std::string target = work + "/target";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) std::abort();
    }
    fs::create_directory(target);

    kw::TZLBArc2 arc;
    arc.VerifyArchiveCRC = size > 0 && (data[0] & 1) != 0;  // both paths: checked and unchecked
    arc.ExtractWithPath = true;
    arc.Password = "fuzz";
    arc.OnDecryptStream = [](kw::Stream& in, kw::Stream& out, uint32_t count, const std::string&) {
        out.CopyFrom(in, std::min<int64_t>(count, in.GetSize() - in.GetPosition()));
    };
    try {
        if (arc.OpenArchive(archive) && arc.MemberCount() <= 64) arc.ExtractAll(target);
    } catch (const kw::Exception&) {
        // The archive's messages are the expected outcome for damaged input.
    }

    // Nothing may appear beside the target folder.
    for (const auto& entry : fs::directory_iterator(work)) {
        std::string name = entry.path().filename().string();
        if (name != "in.els" && name != "target") std::abort();
    }
    std::error_code ignored;
    fs::remove_all(target, ignored);
    return 0;
}
