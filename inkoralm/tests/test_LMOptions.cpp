// The Lumora options and the lint-check tables.
#include "TestFolders.h"

#include "kw/kwComponentStream.h"
#include "kw/kwExceptions.h"
#include "lumora/LMOptions.h"

#include <gtest/gtest.h>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

// The stream of an options file with the given published properties and
// tables, written the way the component writes it.
std::string optionsStream(const std::string& published, const std::string& tables) {
    kw::StreamObject object = kw::ParseObjectText("object TLMOptions\n" + published + "end\n");
    std::string binary = kw::WriteObjectTree(object);
    binary.resize(binary.size() - 2);  // reopen the property list
    binary += tables;
    binary += std::string(2, '\0');
    return binary;
}

std::string table(const char* name, const std::vector<std::pair<bool, std::string>>& entries) {
    std::string out;
    kw::TWriter writer(out);
    writer.WritePropName(name);
    writer.WriteInteger(int64_t(entries.size()));
    for (const auto& [enabled, text] : entries) {
        writer.WriteBoolean(enabled);
        writer.WriteString(text);
    }
    return out;
}

TEST(LumoraOptions, DefaultsAndTables) {
    TLMOptions options;
    EXPECT_EQ(options.DebuggerPort, 8556);
    EXPECT_EQ(options.LMSupportPort, 8665);
    EXPECT_EQ(options.HintCount(), 8);
    EXPECT_EQ(options.WarningCount(), 6);
    EXPECT_EQ(options.ErrorCount(), 21);
    EXPECT_EQ(options.GetError(4).Name, "Un-Dimmed variable reference");
    EXPECT_FALSE(options.GetError(4).Enabled);
    EXPECT_FALSE(options.GetError(15).Enabled);
    EXPECT_EQ(options.GetError(7).Name, "v4.1 Extended line length limit (800 Characters,  31 Lines)");
    EXPECT_TRUE(options.GetWarning(5).Enabled);
    EXPECT_THROW(options.GetHint(8), kw::ERangeError);
    EXPECT_THROW(options.SetError(-1, {true, "x"}), kw::ERangeError);
}

TEST(LumoraOptions, DefaultsWriteOnlyTheTables) {
    TempFolder folder;
    std::string file = folder / "InkoraLM.lmoptions";
    TLMOptions options;
    options.SaveToFile(file);
    std::string bytes = ReadFile(file);
    kw::TReader reader(bytes);
    reader.ReadSignature();
    uint8_t flags;
    int childPos;
    reader.ReadPrefix(flags, childPos);
    EXPECT_EQ(reader.ReadStr(), "TLMOptions");
    EXPECT_EQ(reader.ReadStr(), "");
    for (const char* name : {"Hints", "Warnings", "Errors"}) {
        EXPECT_EQ(reader.ReadStr(), name);
        int64_t count = reader.ReadInteger();
        for (int64_t i = 0; i < count; ++i) {
            reader.ReadBoolean();
            reader.ReadString();
        }
    }
    EXPECT_TRUE(reader.EndOfList());
}

TEST(LumoraOptions, ChecksAreMatchedByNameNotPosition) {
    TempFolder folder;
    std::string file = folder / "InkoraLM.lmoptions";
    WriteFile(file, optionsStream("  LMSupport = True\n  DebuggerPort = 9000\n",
                                  table("Hints", {{false, "unused LABEL DETECTION"}, {false, "A check that is gone"}}) +
                                      table("Warnings", {}) +
                                      table("Errors", {{true, "un-dimmed variable reference"},
                                                       {false, "Orphaned lines"}})));
    TLMOptions options;
    options.LoadFromFile(file);
    EXPECT_TRUE(options.LMSupport);
    EXPECT_EQ(options.DebuggerPort, 9000);
    EXPECT_FALSE(options.GetHint(1).Enabled);
    EXPECT_EQ(options.GetHint(1).Name, "unused LABEL DETECTION");  // the stored spelling is kept
    EXPECT_EQ(options.HintCount(), 8);
    EXPECT_TRUE(options.GetHint(0).Enabled);
    EXPECT_TRUE(options.GetError(4).Enabled);
    EXPECT_FALSE(options.GetError(0).Enabled);
    EXPECT_FALSE(options.GetError(15).Enabled);  // not in the file: its default
    EXPECT_EQ(options.WarningCount(), 6);
}

TEST(LumoraOptions, RoundTripAndAssign) {
    TempFolder folder;
    std::string file = folder / "InkoraLM.lmoptions";
    TLMOptions options;
    options.ACLineNum = true;
    options.LogSupportLevel = 3;
    options.SetWarning(2, {false, "Value assigned to variable not used"});
    options.Name = "LMOptions";
    options.SaveToFile(file);
    EXPECT_EQ(options.Name, "LMOptions");
    TLMOptions loaded;
    loaded.LoadFromFile(file);
    EXPECT_TRUE(loaded.ACLineNum);
    EXPECT_EQ(loaded.LogSupportLevel, 3);
    EXPECT_FALSE(loaded.GetWarning(2).Enabled);
    TLMOptions copy;
    copy.Assign(loaded);
    for (int i = 0; i < copy.ErrorCount(); ++i) EXPECT_EQ(copy.GetError(i), loaded.GetError(i));
    EXPECT_EQ(copy.GetWarning(2), loaded.GetWarning(2));
    EXPECT_TRUE(copy.ACLineNum);
    copy.SetDefaults();
    EXPECT_FALSE(copy.ACLineNum);
    EXPECT_TRUE(copy.GetWarning(2).Enabled);
}

TEST(LumoraOptions, DamagedFilesKeepWhatWasReadBefore) {
    TempFolder folder;
    std::string file = folder / "InkoraLM.lmoptions";
    std::string good = optionsStream("  LMSupport = True\n", table("Hints", {{false, "Unused label detection"}}) +
                                                              table("Errors", {{false, "Orphaned lines"}}));
    // Cut inside the Errors table: LMSupport and the hint are read, the error is not.
    WriteFile(file, good.substr(0, good.size() - 8));
    TLMOptions options;
    options.LoadFromFile(file);
    EXPECT_TRUE(options.LMSupport);
    EXPECT_FALSE(options.GetHint(1).Enabled);
    EXPECT_TRUE(options.GetError(0).Enabled);
    // An unknown property before anything else: every default stays.
    WriteFile(file, optionsStream("  Sparkle = True\n  LMSupport = True\n", ""));
    TLMOptions fresh;
    fresh.LoadFromFile(file);
    EXPECT_FALSE(fresh.LMSupport);
    // A count far beyond the data ends at the end of the stream.
    std::string huge = optionsStream("", std::string("\x05Hints\x04\xFF\xFF\xFF\x7F\x09", 12));
    WriteFile(file, huge);
    TLMOptions big;
    big.LoadFromFile(file);
    EXPECT_EQ(big.HintCount(), 8);
}

}  // namespace
