// Pictures on the client: specifications with their options, the picture
// cache and a print job's own pictures, fetched from a runtime stand-in
// (GETPICTUREDATA); the geometry of scaled, centred and tiled pictures; the
// screen print through a print job; marked lines of a window.
#include "client_fixture.h"

#include "image.h"
#include "printers.h"
#include "printrecord.h"
#include "screen.h"
#include "termport.h"

#include <cstdio>

using namespace clienttest;
using namespace lmclient;

namespace {

// Decodes "IMG <w>x<h>"; anything else is no picture.
struct TestImage : ImageType {
    std::shared_ptr<ImageType> clone() const override { return std::make_shared<TestImage>(*this); }
    int encodeForPdf(std::string*, bool*) override { return 0; }
};

std::shared_ptr<ImageType> decodeTestImage(const std::string& bytes) {
    int w = 0, h = 0;
    if (std::sscanf(bytes.c_str(), "IMG %dx%d", &w, &h) != 2) return nullptr;
    auto image = std::make_shared<TestImage>();
    image->width = w;
    image->height = h;
    return image;
}

PictureRef withSize(int w, int h) {
    auto image = std::make_shared<TestImage>();
    image->width = w;
    image->height = h;
    return makePictureRef(image);
}

}  // namespace

class ClientPictures : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        setPictureDecoder(decodeTestImage);
        g_client.fieldsConfig.switches[FCS_PICTURE_CACHE] = 1;
        // The runtime's picture files by name.
        s_runtime[GETPICTUREDATA_CALL] = [] {
            std::string name = s_sent.back().args.text(0);
            s_requests.push_back(name);
            auto it = s_files.find(name);
            if (it == s_files.end())
                answer(GETPICTUREDATA_RET, {remoteInt(-2), remoteInt(4152)});
            else
                answer(GETPICTUREDATA_RET,
                       {remoteBlock(it->second.data(), int32_t(it->second.size())), remoteInt(0)});
        };
        s_files = {{"LOGO.BMP", "IMG 100x50"}, {":C:\\PICS\\X.BMP", "IMG 10x10"}, {"C:\\X.BMP", "IMG 10x10"},
                   {"BAD.BMP", "no picture"}, {" LOGO.BMP", "IMG 7x7"}};
        s_requests.clear();
    }
    void TearDown() override {
        clearPictureCache();
        setPictureDecoder(nullptr);
        ClientCoreTest::TearDown();
    }

    static inline std::map<std::string, std::string> s_files;
    static inline std::vector<std::string> s_requests;
};

TEST_F(ClientPictures, SpecificationsNameThePictureAndSetItsSwitches) {
    struct Case {
        const char* specification;
        int result;
        const char* requested;  // "" when nothing is asked of the runtime
        bool noResize, tile, isotropic;
    } cases[] = {
        {"LOGO.BMP", 0, "LOGO.BMP", false, false, false},
        {"LOGO.BMP:ISOTROPIC:NOCACHE", 0, "LOGO.BMP", false, false, true},
        {"LOGO.BMP: tile ", 0, "LOGO.BMP", true, true, false},
        {"LOGO.BMP:TILE:ISOTROPIC", 0, "LOGO.BMP", false, false, true},
        {"LOGO.BMP:ISOTROPIC:TILE", 0, "LOGO.BMP", true, true, true},
        {"LOGO.BMP:NORESIZE", 0, "LOGO.BMP", true, false, false},
        // The name keeps its blanks; only the options ignore blanks and case.
        {" LOGO.BMP:cache", 0, " LOGO.BMP", false, false, false},
        // A leading colon and a drive letter stay in the name.
        {":C:\\PICS\\X.BMP", 0, ":C:\\PICS\\X.BMP", false, false, false},
        {"C:\\X.BMP:NOCACHE", 0, "C:\\X.BMP", false, false, false},
        {"C:\\PICS:X.BMP", 762, "", false, false, false},
        {"LOGO.BMP:OTHER", 762, "", false, false, false},
        {"A:B:C:D:E:F:G:H:I:J", 762, "", false, false, false},
        {"TILE:CACHE", 760, "", false, false, false},
        {"", 760, "", false, false, false},
        {"MISSING.BMP", 760, "MISSING.BMP", false, false, false},
        {"BAD.BMP", 760, "BAD.BMP", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specification);
        clearPictureCache();
        s_requests.clear();
        PictureRef ref;
        EXPECT_EQ(loadPicture(c.specification, nullptr, &ref), c.result);
        EXPECT_EQ(s_requests, *c.requested ? std::vector<std::string>{c.requested} : std::vector<std::string>{});
        if (c.result != 0) {
            EXPECT_FALSE(ref.picture);
            continue;
        }
        ASSERT_TRUE(ref.picture);
        EXPECT_EQ(ref.noResize, c.noResize);
        EXPECT_EQ(ref.tile, c.tile);
        EXPECT_EQ(ref.isotropic, c.isotropic);
    }
}

TEST_F(ClientPictures, TheCacheFetchesAPictureOnceAndHandsOutClones) {
    PictureRef first, second;
    ASSERT_EQ(loadPicture("LOGO.BMP", nullptr, &first), 0);
    ASSERT_EQ(loadPicture("LOGO.BMP:ISOTROPIC", nullptr, &second), 0);
    EXPECT_EQ(s_requests.size(), 1u);
    EXPECT_EQ(pictureCacheSize(), 1u);
    EXPECT_NE(first.picture, second.picture);
    EXPECT_EQ(second.picture->width, 100);
    // A user's PDF handle is its own.
    first.picture->pdfImage = 7;
    EXPECT_EQ(second.picture->pdfImage, 0);
    // NOCACHE fetches again and removes the cached picture.
    PictureRef third;
    ASSERT_EQ(loadPicture("LOGO.BMP:NOCACHE", nullptr, &third), 0);
    EXPECT_EQ(s_requests.size(), 2u);
    EXPECT_EQ(pictureCacheSize(), 0u);
    // Names are compared exactly.
    ASSERT_EQ(loadPicture("LOGO.BMP", nullptr, &third), 0);
    EXPECT_EQ(loadPicture("logo.bmp", nullptr, &third), 760);
    EXPECT_EQ(s_requests.size(), 4u);
}

TEST_F(ClientPictures, SwitchingCachingOffEmptiesTheCache) {
    PictureRef ref;
    ASSERT_EQ(loadPicture("LOGO.BMP", nullptr, &ref), 0);
    deliver(CONFIGPICTCACHE_ASYNC, {});
    EXPECT_EQ(pictureCacheSize(), 1u);  // caching still on
    g_client.fieldsConfig.switches[FCS_PICTURE_CACHE] = 0;
    deliver(CONFIGPICTCACHE_ASYNC, {});
    EXPECT_EQ(pictureCacheSize(), 0u);
    ASSERT_EQ(loadPicture("LOGO.BMP", nullptr, &ref), 0);
    ASSERT_EQ(loadPicture("LOGO.BMP", nullptr, &ref), 0);
    EXPECT_EQ(s_requests.size(), 3u);
    EXPECT_EQ(pictureCacheSize(), 0u);
    // CACHE in a specification caches even so.
    ASSERT_EQ(loadPicture("LOGO.BMP:CACHE", nullptr, &ref), 0);
    EXPECT_EQ(pictureCacheSize(), 1u);
}

TEST_F(ClientPictures, AJobKeepsItsPicturesWhateverTheCachingSwitch) {
    g_client.fieldsConfig.switches[FCS_PICTURE_CACHE] = 0;
    JobPictureMap job;
    PictureRef a, b;
    ASSERT_EQ(loadPicture("LOGO.BMP", &job, &a), 0);
    ASSERT_EQ(loadPicture("LOGO.BMP:TILE", &job, &b), 0);
    EXPECT_EQ(s_requests.size(), 1u);
    EXPECT_EQ(job.size(), 1u);
    EXPECT_EQ(pictureCacheSize(), 0u);
    EXPECT_NE(a.picture, job["LOGO.BMP"]);
    // Another job asks again.
    JobPictureMap other;
    ASSERT_EQ(loadPicture("LOGO.BMP", &other, &a), 0);
    EXPECT_EQ(s_requests.size(), 2u);
}

TEST_F(ClientPictures, APrintStreamPictureComesThroughTheJob) {
    g_client.fieldsConfig.switches[FCS_PICTURE_CACHE] = 0;
    NWPrintingPDF job(nullptr);
    const std::string esc = "\x1b";
    job.stream.setData(esc + "picture='2,1,LOGO.BMP:ISOTROPIC'A\f" + esc + "picture='1,1,LOGO.BMP'B");
    ASSERT_EQ(job.stream.layOutPages(), 0);
    EXPECT_EQ(job.stream.pageCount(), 2);
    EXPECT_EQ(s_requests, std::vector<std::string>{"LOGO.BMP"});
    ASSERT_EQ(job.stream.pictures().size(), 2u);
    EXPECT_TRUE(job.stream.pictures()["LOGO.BMP:ISOTROPIC"].isotropic);
    // A missing picture ends the job with its error.
    NWPrintingPDF missing(nullptr);
    missing.stream.setData(esc + "picture='1,1,NONE.BMP'");
    EXPECT_EQ(missing.stream.layOutPages(), 760);
}

TEST_F(ClientPictures, SystemPicturesAreNotCached) {
    s_runtime[GET_SYSTEM_PICTURE_CALL] = [] {
        std::string name = s_sent.back().args.text(0);
        std::string bytes = name == "lines.bmp" ? "IMG 8x16" : "";
        answer(GET_SYSTEM_PICTURE_RET,
               {bytes.empty() ? remoteNull() : remoteBlock(bytes.data(), int32_t(bytes.size())), remoteInt(0)});
    };
    std::shared_ptr<ImageType> image = requestSystemImage("lines.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height, 16);
    EXPECT_FALSE(requestSystemImage("none.bmp"));
    EXPECT_EQ(pictureCacheSize(), 0u);
}

// ---- geometry ---------------------------------------------------------------------------

TEST(PictureGeometry, DisplaySizeAndPlacementFollowTheSwitches) {
    PictureRef ref = withSize(100, 50);
    EXPECT_EQ(ref.displaySize({300, 300}), (PixelSize{300, 300}));  // stretched
    ref.isotropic = true;
    EXPECT_EQ(ref.displaySize({300, 300}), (PixelSize{300, 150}));
    EXPECT_EQ(ref.placement({300, 300}), (PixelRect{0, 75, 300, 150}));
    EXPECT_EQ(ref.displaySize({60, 300}), (PixelSize{60, 30}));
    EXPECT_EQ(ref.displaySize({300, 60}), (PixelSize{120, 60}));
    ref.noResize = true;
    EXPECT_EQ(ref.displaySize({300, 300}), (PixelSize{100, 50}));
    // A picture larger than the area is centred at negative offsets.
    EXPECT_EQ(ref.placement({60, 40}), (PixelRect{-20, -5, 100, 50}));
}

TEST(PictureGeometry, ScaledSizeDividesByTheDeviceRatiosAndRefusesAnEmptyArea) {
    PictureRef ref = withSize(100, 50);
    PixelSize size;
    ASSERT_TRUE(ref.scaledSize({600, 300}, 2.0f, 3.0f, &size));
    EXPECT_EQ(size, (PixelSize{300, 100}));
    ASSERT_TRUE(ref.scaledSize({1, 1}, 4.0f, 4.0f, &size));
    EXPECT_EQ(size, (PixelSize{1, 1}));
    EXPECT_FALSE(ref.scaledSize({0, 10}, 1.0f, 1.0f, &size));
    EXPECT_FALSE(ref.scaledSize({10, 10}, 0.0f, 1.0f, &size));
}

TEST(PictureGeometry, TilesCoverTheAreaRowByRow) {
    std::vector<PixelRect> pieces = tilePieces({100, 70}, {40, 30});
    ASSERT_EQ(pieces.size(), 9u);
    EXPECT_EQ(pieces[0], (PixelRect{0, 0, 40, 30}));
    EXPECT_EQ(pieces[2], (PixelRect{80, 0, 20, 30}));
    EXPECT_EQ(pieces[6], (PixelRect{0, 60, 40, 10}));
    EXPECT_EQ(pieces[8], (PixelRect{80, 60, 20, 10}));
    EXPECT_TRUE(tilePieces({100, 70}, {0, 30}).empty());
}

// ---- the screen print --------------------------------------------------------------------

namespace {

class ScreenFrontEnd : public PrintFrontEnd {
public:
    int printPages(NWPrinting& job) override {
        printedPages.push_back(job.stream.pageCount());
        return 0;
    }
    int openPreview(std::unique_ptr<NWPrintingPreview> job) override {
        previews.push_back(std::move(job));
        return 0;
    }
    int showPrintDialog(NWPrinting&) override { return 0; }
    int choosePrinter(Passthrough&) override { return 0; }
    void reportUnattendedError(const char* what) override { unattended.push_back(what); }
    bool optionOn(int) override { return false; }
    int fetchPdf(const std::string&, std::string*) override { return 4152; }
    int startViewer(const std::vector<std::string>&) override { return 0; }

    std::vector<int> printedPages;
    std::vector<std::unique_ptr<NWPrintingPreview>> previews;
    std::vector<std::string> unattended;
};

class PictureTerminal : public TerminalPort {
public:
    std::shared_ptr<ImageType> terminalPicture() override {
        ++captures;
        return picture;
    }
    std::shared_ptr<ImageType> picture;
    int captures = 0;
};

class NoPrinters : public PrintSpooler {
public:
    int enumerate(std::vector<PrinterListEntry>* printers) override {
        printers->clear();
        PrinterListEntry e;
        e.printerName = "lmq";
        e.location = "test";
        e.displayText = "lmq @test";
        printers->push_back(e);
        return 0;
    }
    int printRaw(const std::string&, const std::string&, const std::function<int(char*, int, int*)>&) override {
        return 0;
    }
};

}  // namespace

class ClientScreenPrint : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        setPrintFrontEnd(&m_front);
        setPrintSpooler(&m_spooler);
        m_savedPort = g_terminalPort;
        g_terminalPort = &m_terminal;
        m_terminal.picture = withSize(640, 480).picture;
    }
    void TearDown() override {
        g_terminalPort = m_savedPort;
        m_front.previews.clear();
        setPrintFrontEnd(nullptr);
        setPrintSpooler(nullptr);
        ClientCoreTest::TearDown();
    }
    ScreenFrontEnd m_front;
    PictureTerminal m_terminal;
    NoPrinters m_spooler;
    TerminalPort* m_savedPort = nullptr;
};

TEST_F(ClientScreenPrint, PreviewShowsTheTerminalAsOnePage) {
    deliver(GUIPRINTSCREEN_ASYNC, {remoteText("PREVIEW:")});
    ASSERT_EQ(m_front.previews.size(), 1u);
    NWPrintingPreview& job = *m_front.previews[0];
    EXPECT_EQ(job.stream.pageCount(), 1);
    EXPECT_EQ(job.copies, 1);
    EXPECT_EQ(m_terminal.captures, 1);
    // The page holds the picture, 7 inches wide from (0.75, 0.75), its aspect kept.
    RecordingPrinterContext page;
    ASSERT_EQ(job.stream.drawPageOn(page, true, 1), 0);
    ASSERT_EQ(page.ops.size(), 1u);
    EXPECT_EQ(page.ops[0].kind, DrawOp::IMAGE);
    EXPECT_NEAR(page.ops[0].x, 0.75f, 1e-5);
    EXPECT_NEAR(page.ops[0].width, 7.0f, 1e-5);
    EXPECT_NEAR(page.ops[0].height, 5.25f, 1e-5);
    EXPECT_TRUE(m_front.printedPages.empty());
}

TEST_F(ClientScreenPrint, WinPrintsOnThePrinterAndNothingElseHappensWithoutATerminal) {
    deliver(GUIPRINTSCREEN_ASYNC, {remoteText("win:/lmq")});
    EXPECT_EQ(m_front.printedPages, std::vector<int>{1});
    EXPECT_TRUE(m_front.previews.empty());
    m_terminal.picture = nullptr;
    deliver(GUIPRINTSCREEN_ASYNC, {remoteText("PREVIEW:")});
    deliver(GUIPRINTSCREEN_ASYNC, {remoteText("WIN:/nosuchprinter")});
    EXPECT_TRUE(m_front.previews.empty());
    EXPECT_EQ(m_front.printedPages.size(), 1u);
    EXPECT_TRUE(s_sent.empty());  // a one-way message has no reply
}

// ---- marked lines -------------------------------------------------------------------------

TEST_F(ClientScreenPrint, AMarkedLineHasAZeroByteInTheWindowsLastColumn) {
    resetScreenDefaults();
    newScreenChain(7);
    MainWindowRequestView request;
    setupMainWindow(nullptr, request);
    TextGrid& g = *currentScreenChain()->textWin;
    std::string row(size_t(g.columns()), 'x');
    g.writeCells(2, 0, g.columns(), reinterpret_cast<const uint8_t*>(row.data()), ScreenAttribute(), 0);
    row.back() = '\0';
    g.writeCells(3, 0, g.columns(), reinterpret_cast<const uint8_t*>(row.data()), ScreenAttribute(), 0);
    auto marked = [&](int r) {
        s_sent.clear();
        deliver(IS_MARKED_LINE_CALL, {remoteInt(0), remoteInt(r)});
        EXPECT_EQ(lastSent().id(), IS_MARKED_LINE_RET);
        return lastSent().args.intValue(0);
    };
    EXPECT_EQ(marked(3), 1);
    EXPECT_EQ(marked(2), 0);
    EXPECT_EQ(marked(-1), 0);
    EXPECT_EQ(marked(5000), 0);
}

// ---- the frames' icon -----------------------------------------------------------------------

namespace {

class IconTerminal : public TerminalPort {
public:
    void setIcon(const ImageType& picture) override { icons.push_back(picture.width); }
    std::vector<int> icons;
};

}  // namespace

TEST_F(ClientPictures, TheIconIsAPictureOfTheRuntimesAndABadOneChangesNothing) {
    IconTerminal terminal;
    TerminalPort* saved = g_terminalPort;
    g_terminalPort = &terminal;
    auto setIcon = [&](const char* name) {
        s_sent.clear();
        deliver(SET_ICON_CALL, {remoteText(name)});
        EXPECT_EQ(lastSent().id(), SET_ICON_RET);
        return lastSent().args.intValue(0);
    };
    EXPECT_EQ(setIcon("LOGO.BMP"), 0);
    EXPECT_EQ(setIcon("MISSING.BMP"), 760);
    EXPECT_EQ(setIcon("LOGO.BMP:X:Y"), 762);
    EXPECT_EQ(terminal.icons, std::vector<int>{100});
    g_terminalPort = saved;
}
