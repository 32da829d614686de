// File associations through the user's desktop file, MIME packages and
// mimeapps.list, in a temporary home.
#include "TestFolders.h"

#include "kw/kwIniFile.h"
#include "shell/uAssoc.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

class Associations : public ::testing::Test {
protected:
    Associations() {
        std::filesystem::create_directories(home / "system/mime");
        // The system knows Pascal sources only.
        WriteFile(home / "system/mime/globs2", "# comment\n50:text/x-pascal:*.pas\n50:text/plain:*.txt\n");
        places.DataHome = home / "data";
        places.DataDirs = {home / "system"};
        places.ConfigHome = home / "config";
        places.ConfigDirs = {home / "etc"};
        places.ProgramPath = "/opt/ink ora/inkoralm";
    }
    TempFolder home;
    TAssocPlaces places;
};

TEST_F(Associations, AnUnknownExtensionGetsATypeOfItsOwn) {
    TAssoc assoc(places);
    TAssocItem item("lms");
    EXPECT_EQ(item.Extension(), ".lms");
    EXPECT_EQ(assoc.GetAssociation(item), 0);
    EXPECT_EQ(assoc.MimeTypeOf(item), "");

    assoc.SetAssociation(item, ASSOC_EDIT_VERB | ASSOC_DEFAULT_VERB);
    EXPECT_EQ(assoc.MimeTypeOf(TAssocItem(".lms")), "text/x-inkoralm-lms");
    EXPECT_EQ(assoc.GetAssociation(TAssocItem(".LMS")), ASSOC_EDIT_VERB | ASSOC_DEFAULT_VERB);
    EXPECT_TRUE(assoc.IsAssociated(".lms"));
    std::string package = ReadFile(home / "data/mime/packages/inkoralm-lms.xml");
    EXPECT_NE(package.find("<glob pattern=\"*.lms\"/>"), std::string::npos);
    EXPECT_NE(package.find("<comment>lmsfile</comment>"), std::string::npos);
    std::string desktop = ReadFile(assoc.DesktopFilePath());
    EXPECT_NE(desktop.find("MimeType=text/x-inkoralm-lms;\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("Exec=\"/opt/ink ora/inkoralm\" %F\n"), std::string::npos) << desktop;
    EXPECT_EQ(assoc.DefaultApplication("text/x-inkoralm-lms"), "inkoralm.desktop");

    // Twice: one verb, still the default.
    assoc.SetAssociation(TAssocItem(".lms"), ASSOC_EDIT_VERB | ASSOC_DEFAULT_VERB);
    EXPECT_EQ(assoc.DesktopMimeTypes(), std::vector<std::string>{"text/x-inkoralm-lms"});

    assoc.SetAssociation(item, 0);
    EXPECT_EQ(assoc.GetAssociation(item), 0);
    EXPECT_FALSE(kw::pathExists(home / "data/mime/packages/inkoralm-lms.xml"));
    EXPECT_FALSE(kw::pathExists(assoc.DesktopFilePath()));
    EXPECT_EQ(assoc.DefaultApplication("text/x-inkoralm-lms"), "");
}

TEST_F(Associations, AKnownTypeKeepsAnotherProgramsDefaultWhenReleased) {
    TAssoc assoc(places);
    std::filesystem::create_directories(home / "config");
    WriteFile(home / "config/mimeapps.list", "[Default Applications]\ntext/x-pascal=lazarus.desktop;\n");
    assoc.SetAssociation(TAssocItem(".pas"), ASSOC_EDIT_VERB);
    EXPECT_EQ(assoc.MimeTypeOf(TAssocItem(".pas")), "text/x-pascal");
    EXPECT_EQ(assoc.GetAssociation(TAssocItem(".pas")), ASSOC_EDIT_VERB);
    EXPECT_FALSE(kw::pathExists(home / "data/mime/packages/inkoralm-pas.xml"));

    assoc.SetAssociation(TAssocItem(".txt"), ASSOC_EDIT_VERB | ASSOC_DEFAULT_VERB);
    EXPECT_EQ(assoc.DesktopMimeTypes(), (std::vector<std::string>{"text/x-pascal", "text/plain"}));
    assoc.SetAssociation(TAssocItem(".pas"), 0);
    EXPECT_EQ(assoc.DefaultApplication("text/x-pascal"), "lazarus.desktop");
    EXPECT_EQ(assoc.DesktopMimeTypes(), std::vector<std::string>{"text/plain"});
    EXPECT_EQ(assoc.GetAssociation(TAssocItem(".txt")), ASSOC_EDIT_VERB | ASSOC_DEFAULT_VERB);

    // Releasing only the default keeps the verb; other programs' entries stay.
    kw::IniWriteString(home / "config/mimeapps.list", "Default Applications", "text/plain",
                       "inkoralm.desktop;gedit.desktop;");
    assoc.SetAssociation(TAssocItem(".txt"), ASSOC_EDIT_VERB);
    EXPECT_EQ(assoc.GetAssociation(TAssocItem(".txt")), ASSOC_EDIT_VERB);
    EXPECT_EQ(assoc.DefaultApplication("text/plain"), "gedit.desktop");
}

TEST_F(Associations, ExtensionsThatCannotNameATypeAreRefused) {
    TAssoc assoc(places);
    EXPECT_THROW(assoc.SetVerb(TAssocItem(".a b")), kw::Exception);
    try {
        assoc.SetVerb(TAssocItem(".a/b"));
    } catch (const kw::Exception& failure) {
        EXPECT_STREQ(failure.what(), "Unable to open Registry Key .a/b");
    }
}

TEST(AssociationDialog, OneRowPerMask) {
    std::vector<TAssociationRow> rows =
        AssociationRows("LM! Files (*.qds;*.lms)|*.qds;*.lms;|Pascal Files (*.pas)|*.pas|Other|*.lms");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Extension, ".qds");
    EXPECT_EQ(rows[0].Language, "LM! Files ");
    EXPECT_EQ(rows[1].Extension, ".lms");
    EXPECT_EQ(rows[2].Extension, ".pas");
    EXPECT_EQ(rows[2].Language, "Pascal Files ");
    EXPECT_EQ(rows[3].Extension, ".lms");
    EXPECT_EQ(rows[3].Language, "Other");
    EXPECT_TRUE(AssociationRows("").empty());
}

TEST(DesktopExec, QuotingAndEscapes) {
    EXPECT_EQ(DesktopExecLine("/usr/bin/inkoralm"), "/usr/bin/inkoralm %F");
    EXPECT_EQ(DesktopExecLine("/opt/my apps/inkoralm"), "\"/opt/my apps/inkoralm\" %F");
    EXPECT_EQ(DesktopExecLine("/opt/$x\"q/ink"), "\"/opt/\\\\$x\\\\\"q/ink\" %F");
    EXPECT_EQ(DesktopExecLine("/opt/100%/ink"), "/opt/100%%/ink %F");
}

}  // namespace
