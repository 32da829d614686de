// The in-memory ini stream and the multi-text storage.
#include "kw/kwDataStorage2.h"
#include "kw/kwExceptions.h"
#include "kw/kwIniObjects.h"

#include <gtest/gtest.h>

using namespace kw;

namespace {

TEST(IniStream, ParsingTrimsAndDropsWhatIsNotAValue) {
    TMemoryStream stream("a=1\r\n[S]\n key = value \r  ; comment\n\n plain line \n[T]\nx=\n[s]\nkey=shadowed\n");
    TkwIniStream ini(&stream);
    std::vector<std::string> list;
    ini.ReadSections(list);
    EXPECT_EQ(list, (std::vector<std::string>{"S", "T", "s"}));
    ini.ReadSectionValues("S", list);
    EXPECT_EQ(list, (std::vector<std::string>{"key=value", "plain line"}));
    ini.ReadSection("s", list);
    EXPECT_EQ(list, (std::vector<std::string>{"key", ""}));
    EXPECT_EQ(ini.ReadString("s", "KEY", "x"), "value");
    EXPECT_EQ(ini.ReadString("T", "x", "d"), "");
    EXPECT_EQ(ini.ReadString("S", "plain line", "d"), "d");
    EXPECT_EQ(ini.ReadString("U", "a", "d"), "d");
    EXPECT_TRUE(ini.ValueExists("s", "Key"));
}

TEST(IniStream, WritingReplacesOrAppends) {
    TkwIniStream ini;
    ini.WriteString("B", "k", "1");
    ini.WriteString("A", "k", "2");
    ini.WriteString("b", "K", "3");
    ini.WriteInteger("A", "n", 12);
    ini.WriteBool("A", "f", true);
    EXPECT_EQ(ini.ReadInteger("A", "n", 0), 12);
    EXPECT_TRUE(ini.ReadBool("A", "f", false));
    TMemoryStream out;
    ini.SaveToStream(&out);
    EXPECT_EQ(out.Data(), "[B]\r\nK=3\r\n\r\n[A]\r\nk=2\r\nn=12\r\nf=1\r\n\r\n");
    ini.DeleteKey("A", "n");
    ini.EraseSection("b");
    std::vector<std::string> sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, std::vector<std::string>{"A"});
    ini.LoadFromStream(nullptr);
    ini.ReadSections(sections);
    EXPECT_TRUE(sections.empty());
}

TEST(IniStream, RoundTripAndNilStream) {
    TkwIniStream ini;
    ini.WriteString("Colors", "Comment", "clGreen");
    ini.WriteString("Colors", "Key word", "$00FF00");
    TMemoryStream out;
    ini.SaveToStream(&out);
    out.SetPosition(0);
    TkwIniStream again(&out);
    EXPECT_EQ(again.ReadString("colors", "key word", ""), "$00FF00");
    try {
        ini.SaveToStream(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Nil Pointer Reference Encountered");
    }
}

TEST(MultiTextStorage, NamesAndLines) {
    TkwMultiTextDataStorage storage;
    TkwMTDSCollectionItem& first = storage.MultiTextData.Add();
    TkwMTDSCollectionItem& second = storage.MultiTextData.Add();
    EXPECT_EQ(first.GetName(), "TkwMTDSCollectionItem");
    first.SetName("Digits");
    second.SetName("digits");  // answers to an existing name: refused
    EXPECT_EQ(second.GetName(), "TkwMTDSCollectionItem");
    second.SetName("");
    EXPECT_FALSE(second.HasAssignedName());
    second.SetName("Words");
    EXPECT_EQ(storage.MultiTextData.ChangeCount(), 2);
    EXPECT_EQ(storage.IndexOfName("WORDS"), 1);
    EXPECT_EQ(storage.IndexOfName("none"), -1);

    first.SetText("[0-9]+\r\nsecond line\nthird\r");
    EXPECT_EQ(first.GetData(), (std::vector<std::string>{"[0-9]+", "second line", "third"}));
    EXPECT_EQ(first.GetText(), "[0-9]+\r\nsecond line\r\nthird");
    first.SetData(nullptr);
    EXPECT_EQ(first.GetData().size(), 3u);
    EXPECT_THROW(storage.GetItem(2), EListError);

    first.Description = "Numbers";
    std::string binary = WriteComponentToBinary(storage);
    TkwMultiTextDataStorage loaded;
    ReadComponentFromBinary(binary, loaded);
    ASSERT_EQ(loaded.MultiTextData.Count(), 2);
    EXPECT_EQ(loaded.GetItem(0).GetText(), first.GetText());
    EXPECT_EQ(loaded.GetItem(0).Description, "Numbers");
    EXPECT_EQ(loaded.GetItem(1).GetName(), "Words");
}

}  // namespace
