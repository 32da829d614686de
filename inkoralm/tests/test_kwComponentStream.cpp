// The component-stream codec: binary and text forms, the object tree,
// published-property components with defaults omitted and collections, and
// damaged input.
#include "kw/kwComponent.h"
#include "kw/kwComponentStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace kw;

namespace {

// --- a component with a collection, shaped like the key-bindings storage ----------

struct TTestBinding {
    std::string ActionName;
    std::string ActionCaption;
    int32_t ImageIndex = -1;
    int32_t KeyBinding = 0;
    bool DesignLocked = false;
    bool operator==(const TTestBinding&) const = default;
    static const std::vector<TPublished<TTestBinding>>& PublishedProperties() {
        static const std::vector<TPublished<TTestBinding>> table = {
            Published<&TTestBinding::ActionName>("ActionName"),
            Published<&TTestBinding::ActionCaption>("ActionCaption"),
            Published<&TTestBinding::ImageIndex>("ImageIndex"),
            Published<&TTestBinding::KeyBinding>("KeyBinding"),
            Published<&TTestBinding::DesignLocked>("DesignLocked"),
        };
        return table;
    }
};

enum TTestMode : uint8_t { tmOff, tmOn, tmAuto };

}  // namespace

template <>
struct kw::TEnumIdents<TTestMode> {
    static constexpr const char* idents[] = {"tmOff", "tmOn", "tmAuto"};
};

namespace {

class TTestStorage : public TPublishedComponent<TTestStorage> {
public:
    const char* ClassName() const override { return "TTestStorage"; }
    static const std::vector<TPublished<TTestStorage>>& PublishedProperties() {
        static const std::vector<TPublished<TTestStorage>> table = {
            Published<&TTestStorage::Caption>("Caption"),
            Published<&TTestStorage::Count>("Count"),
            Published<&TTestStorage::Enabled>("Enabled"),
            Published<&TTestStorage::Color>("Color"),
            Published<&TTestStorage::Mode>("Mode"),
            Published<&TTestStorage::Items>("Items"),
        };
        return table;
    }
    std::string Caption = "Default caption";
    int32_t Count = 3;
    bool Enabled = true;
    TColor Color = clBtnFace;
    TTestMode Mode = tmAuto;
    std::vector<TTestBinding> Items;
};

std::unique_ptr<TComponent> makeTestStorage() { return std::make_unique<TTestStorage>(); }

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

std::string shortString(const std::string& text) { return char(text.size()) + text; }

// A tree with every kind of value.
StreamObject richObject() {
    StreamObject root;
    root.className = "TForm1";
    root.name = "Form1";
    auto prop = [](const char* name, StreamValue value) {
        StreamProperty p;
        p.name = name;
        p.value.push_back(std::move(value));
        return p;
    };
    StreamValue v;
    v.type = vaInt16;
    v.integer = -300;
    root.properties.push_back(prop("Left", v));
    v = {};
    v.type = vaInt64;
    v.integer = int64_t(1) << 40;
    root.properties.push_back(prop("Big", v));
    v = {};
    v.type = vaExtended;
    v.real = 2.5;
    root.properties.push_back(prop("Ratio", v));
    v = {};
    v.type = vaSingle;
    v.real = 0.25;
    root.properties.push_back(prop("Scale", v));
    v = {};
    v.type = vaCurrency;
    v.integer = 123456;  // 12.3456
    root.properties.push_back(prop("Price", v));
    v = {};
    v.type = vaDate;
    v.real = 45000.5;
    root.properties.push_back(prop("When", v));
    v = {};
    v.type = vaString;
    v.text = "It's \x80 \x01 end";
    root.properties.push_back(prop("Caption", v));
    v = {};
    v.type = vaLString;
    v.text = std::string(300, 'L');
    root.properties.push_back(prop("Hint", v));
    v = {};
    v.type = vaIdent;
    v.text = "alClient";
    root.properties.push_back(prop("Align", v));
    v = {};
    v.type = vaTrue;
    root.properties.push_back(prop("Visible", v));
    v = {};
    v.type = vaNil;
    root.properties.push_back(prop("PopupMenu", v));
    v = {};
    v.type = vaBinary;
    for (int i = 0; i < 40; ++i) v.text += char(i * 7);
    root.properties.push_back(prop("Glyph.Data", v));
    v = {};
    v.type = vaSet;
    v.set = {"fsBold", "fsItalic"};
    root.properties.push_back(prop("Font.Style", v));
    v = {};
    v.type = vaSet;
    root.properties.push_back(prop("Anchors", v));
    StreamValue list;
    list.type = vaList;
    StreamValue element;
    element.type = vaString;
    element.text = "first";
    list.list.push_back(element);
    element.text = "second";
    list.list.push_back(element);
    root.properties.push_back(prop("Lines.Strings", list));
    StreamValue collection;
    collection.type = vaCollection;
    StreamCollectionItem item;
    item.properties.push_back(prop("Caption", element));
    collection.items.push_back(item);
    item.order = 5;
    collection.items.push_back(item);
    root.properties.push_back(prop("Columns", collection));
    StreamObject child;
    child.className = "TButton";
    child.name = "Button1";
    child.flags = ffInherited | ffChildPos;
    child.childPos = 2;
    root.children.push_back(child);
    return root;
}

bool sameTree(const StreamObject& a, const StreamObject& b) { return WriteObjectTree(a) == WriteObjectTree(b); }

// --- the binary form ----------------------------------------------------------------------

TEST(BinaryForm, LayoutOfASmallObject) {
    TTestStorage storage;
    storage.Enabled = false;
    storage.Count = 200;
    std::string expected = "TPF0" + shortString("TTestStorage") + shortString("") + shortString("Count") +
                           bytes({vaInt16, 200, 0}) + shortString("Enabled") + bytes({vaFalse, 0, 0});
    EXPECT_EQ(WriteComponentToBinary(storage), expected);
}

TEST(BinaryForm, IntegersUseTheSmallestType) {
    struct {
        int64_t value;
        TValueType type;
    } cases[] = {{0, vaInt8},          {127, vaInt8},         {-128, vaInt8},        {128, vaInt16},
                 {-129, vaInt16},      {32767, vaInt16},      {32768, vaInt32},      {-32769, vaInt32},
                 {INT32_MAX, vaInt32}, {INT32_MIN, vaInt32},  {int64_t(INT32_MAX) + 1, vaInt64},
                 {INT64_MIN, vaInt64}};
    for (const auto& c : cases) {
        std::string out;
        TWriter writer(out);
        writer.WriteInteger(c.value);
        EXPECT_EQ(TValueType(out[0]), c.type) << c.value;
        TReader reader(out);
        EXPECT_EQ(reader.ReadInteger(), c.value);
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(BinaryForm, ExtendedFloats) {
    uint8_t one[10];
    DoubleToExtended(1.0, one);
    const uint8_t expected[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(std::memcmp(one, expected, 10), 0);
    for (double value : {0.0, -0.0, 1.0, -1.5, 3.141592653589793, 1e300, -1e-300, 5e-324,
                         std::numeric_limits<double>::infinity()}) {
        uint8_t ext[10];
        DoubleToExtended(value, ext);
        double back = ExtendedToDouble(ext);
        EXPECT_EQ(back, value);
        EXPECT_EQ(std::signbit(back), std::signbit(value));
    }
    uint8_t nan[10];
    DoubleToExtended(std::numeric_limits<double>::quiet_NaN(), nan);
    EXPECT_TRUE(std::isnan(ExtendedToDouble(nan)));
}

TEST(BinaryForm, WideAndUtf8StringsReadAsSingleByteText) {
    std::string out;
    TWriter writer(out);
    writer.WriteWideString("caf\xE9 \x80");
    writer.WriteUTF8String("caf\xE9 \x80");
    TReader reader(out);
    EXPECT_EQ(reader.ReadString(), "caf\xE9 \x80");
    EXPECT_EQ(reader.ReadString(), "caf\xE9 \x80");
    // A character without a single-byte form reads as '?'.
    std::string wide = bytes({vaWString, 2, 0, 0, 0, 0x41, 0, 0x3A, 0x26});
    TReader wideReader(wide);
    EXPECT_EQ(wideReader.ReadString(), "A?");
}

TEST(ObjectTree, ClassNamesAreNotTakenForAPrefixOrAnEnd) {
    StreamObject object;
    object.className = std::string(250, 'T');
    StreamObject child;
    child.className = std::string(240, 'C');
    object.children.push_back(child);
    object.children.push_back(StreamObject());  // an empty class name is no end of the list either
    std::string binary = WriteObjectTree(object);
    StreamObject back = ReadObjectTree(binary);
    EXPECT_EQ(back.className, object.className);
    ASSERT_EQ(back.children.size(), 2u);
    EXPECT_EQ(back.children[0].className, child.className);
    EXPECT_EQ(WriteObjectTree(back), binary);
}

TEST(ObjectTree, EveryValueTypeRoundTrips) {
    StreamObject root = richObject();
    std::string binary = WriteObjectTree(root);
    StreamObject back = ReadObjectTree(binary);
    EXPECT_EQ(WriteObjectTree(back), binary);
    ASSERT_EQ(back.children.size(), 1u);
    EXPECT_EQ(back.children[0].flags, ffInherited | ffChildPos);
    EXPECT_EQ(back.children[0].childPos, 2);
    EXPECT_EQ(back.properties[6].Value().text, "It's \x80 \x01 end");
}

// --- the text form ---------------------------------------------------------------------------

TEST(TextForm, ConvertsBothWays) {
    StreamObject root = richObject();
    std::string text = FormatObjectText(root);
    EXPECT_NE(text.find("object Form1: TForm1\n"), std::string::npos);
    EXPECT_NE(text.find("  Left = -300\n"), std::string::npos);
    EXPECT_NE(text.find("  Caption = 'It''s '#8364' '#1' end'\n"), std::string::npos);
    EXPECT_NE(text.find("  Font.Style = [fsBold, fsItalic]\n"), std::string::npos);
    EXPECT_NE(text.find("  Anchors = []\n"), std::string::npos);
    EXPECT_NE(text.find("  Price = 12.3456c\n"), std::string::npos);
    EXPECT_NE(text.find("  Scale = 0.25s\n"), std::string::npos);
    EXPECT_NE(text.find("  Ratio = 2.5\n"), std::string::npos);
    EXPECT_NE(text.find("  PopupMenu = nil\n"), std::string::npos);
    EXPECT_NE(text.find("  Lines.Strings = (\n    'first'\n    'second')\n"), std::string::npos);
    EXPECT_NE(text.find("  Columns = <\n    item\n      Caption = 'second'\n    end\n    item [5]\n"),
              std::string::npos);
    EXPECT_NE(text.find("  Glyph.Data = {\n    00070E151C232A31"), std::string::npos);
    EXPECT_NE(text.find("  inherited Button1: TButton [2]\n  end\nend\n"), std::string::npos);
    // A long string is split into pieces joined by '+'.
    EXPECT_NE(text.find("LLL' +\n    'LLL"), std::string::npos);
    StreamObject parsed = ParseObjectText(text);
    EXPECT_TRUE(sameTree(parsed, root)) << text;
    EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(text)), text);
}

TEST(TextForm, ReaderAcceptsTheUsualSpellings) {
    const char* text =
        "OBJECT TkwBindingStorage\r\n"
        "  Items = <\r\n"
        "    item\r\n"
        "      ActionName = 'FileNew'\r\n"
        "      ActionCaption = '&New' + ' file'#9\r\n"
        "      KeyBinding = 16462\r\n"
        "    end\r\n"
        "    item\r\n"
        "      KeyBinding = $4E\r\n"
        "    end>\r\n"
        "  Tag = -7\r\n"
        "  Ratio = 1.5E3\r\n"
        "end";
    StreamObject object = ParseObjectText(text);
    EXPECT_EQ(object.className, "TkwBindingStorage");
    EXPECT_EQ(object.name, "");
    ASSERT_EQ(object.properties.size(), 3u);
    const StreamValue& items = object.properties[0].Value();
    ASSERT_EQ(items.items.size(), 2u);
    EXPECT_EQ(items.items[0].properties[1].Value().text, "&New file\t");
    EXPECT_EQ(items.items[0].properties[2].Value().integer, 16462);
    EXPECT_EQ(items.items[1].properties[0].Value().integer, 0x4E);
    EXPECT_EQ(object.properties[1].Value().integer, -7);
    EXPECT_EQ(object.properties[2].Value().real, 1500.0);
}

TEST(TextForm, ErrorsNameTheLine) {
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "Line 1: Identifier expected"},
        {"thing TX\nend", "Line 1: 'object' expected"},
        {"object TX\n  A = 'open\nend", "Line 2: Unterminated string"},
        {"object TX\n  A = \nend", "Line 3: Identifier expected"},
        {"object TX\n  A = 1\n", "Line 3: Identifier expected"},
        {"object TX\n  A = {0G}\nend", "Line 2: Invalid binary value"},
        {"object TX\n  A = {123}\nend", "Line 2: Invalid binary value"},
        {"object TX\n  A = 12x\nend", "Line 3: '=' expected"},
        {"object TX\n  A = <\n  thing\n  end>\nend", "Line 3: 'item' expected"},
        {"object TX\nend\nextra", "Line 3: End of file expected"},
        {"object TX\n  A = 99999999999999999999\nend", "Line 2: Invalid number"},
    };
    for (const auto& c : cases) {
        try {
            ParseObjectText(c.text);
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const EStreamError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(TextForm, DeepNestingIsRefused) {
    std::string text = "object TX\n  A = ";
    for (int i = 0; i < 100000; ++i) text += '(';
    EXPECT_THROW(ParseObjectText(text), EStreamError);
    std::string objects;
    for (int i = 0; i < 10000; ++i) objects += "object T\n";
    EXPECT_THROW(ParseObjectText(objects), EStreamError);
}

// --- damaged binary streams ---------------------------------------------------------------

TEST(DamagedStreams, EveryTruncationIsAStreamError) {
    std::string binary = WriteObjectTree(richObject());
    for (size_t length = 0; length < binary.size(); ++length)
        EXPECT_THROW(ReadObjectTree(std::string_view(binary).substr(0, length)), EStreamError) << length;
}

TEST(DamagedStreams, FlippedBytesNeverCrash) {
    std::string binary = WriteObjectTree(richObject());
    std::mt19937 random(12345);
    int errors = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = binary;
        for (int flips = 0; flips < 3; ++flips) damaged[random() % damaged.size()] = char(random());
        try {
            ReadObjectTree(damaged);
        } catch (const EStreamError&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 0);
}

TEST(DamagedStreams, HugeLengthsAndDeepListsAreRefused) {
    std::string huge = "TPF0" + shortString("TX") + shortString("") + shortString("Data") +
                       bytes({vaBinary, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
    EXPECT_THROW(ReadObjectTree(huge), EStreamError);
    std::string deep = "TPF0" + shortString("TX") + shortString("") + shortString("L");
    deep += std::string(10000, char(vaList));
    EXPECT_THROW(ReadObjectTree(deep), EStreamError);
    EXPECT_THROW(ReadObjectTree("TPF1"), EStreamError);
    std::string badType = "TPF0" + shortString("TX") + shortString("") + shortString("A") + bytes({99});
    EXPECT_THROW(ReadObjectTree(badType), EStreamError);
}

// --- components --------------------------------------------------------------------------

TEST(Components, DefaultsAreOmitted) {
    TTestStorage storage;
    EXPECT_EQ(WriteComponentToBinary(storage), "TPF0" + shortString("TTestStorage") + bytes({0, 0, 0}));
    EXPECT_EQ(ObjectBinaryToText(WriteComponentToBinary(storage)), "object TTestStorage\nend\n");
}

TEST(Components, CollectionsInTheTextForm) {
    TTestStorage storage;
    storage.Items.push_back({"FileNew", "&New", -1, 0x4000 + 0x4E, false});
    storage.Items.push_back({"FileOpen", "&Open...", 7, 0, true});
    storage.Color = RGB(1, 2, 3);
    storage.Mode = tmOn;
    std::string text = ObjectBinaryToText(WriteComponentToBinary(storage));
    EXPECT_EQ(text,
              "object TTestStorage\n"
              "  Color = 197121\n"
              "  Mode = tmOn\n"
              "  Items = <\n"
              "    item\n"
              "      ActionName = 'FileNew'\n"
              "      ActionCaption = '&New'\n"
              "      KeyBinding = 16462\n"
              "    end\n"
              "    item\n"
              "      ActionName = 'FileOpen'\n"
              "      ActionCaption = '&Open...'\n"
              "      ImageIndex = 7\n"
              "      DesignLocked = True\n"
              "    end>\n"
              "end\n");
    TTestStorage loaded;
    ReadComponentFromText(text, loaded);
    EXPECT_EQ(loaded.Items, storage.Items);
    EXPECT_EQ(loaded.Color, storage.Color);
    EXPECT_EQ(loaded.Mode, tmOn);
    EXPECT_EQ(loaded.Caption, "Default caption");
}

TEST(Components, ColoursAreWrittenByName) {
    TTestStorage storage;
    storage.Color = clAqua;
    EXPECT_EQ(ObjectBinaryToText(WriteComponentToBinary(storage)), "object TTestStorage\n  Color = clAqua\nend\n");
}

TEST(Components, ReadErrorsKeepWhatWasReadBefore) {
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"object TTestStorage\n  Count = 9\n  Unknown = 1\n  Enabled = False\nend",
         "Error reading TTestStorage.Unknown: Property Unknown does not exist"},
        {"object TTestStorage\n  Count = 9\n  Enabled = 1\nend", "Invalid property value"},
        {"object TTestStorage\n  Count = 9\n  Mode = tmSometimes\nend", "Invalid property value"},
        {"object TTestStorage\n  Count = 9\n  Color = clPlaid\nend", "Invalid property value"},
        {"object TTestStorage\n  Count = 9\n  Count = 99999999999\nend", "Invalid property value"},
        {"object TTestStorage\n  Count = 9\n  object Child: TUnknown\n  end\nend", "Class TUnknown not found"},
    };
    for (const auto& c : cases) {
        TTestStorage storage;
        try {
            ReadComponentFromText(c.text, storage);
            ADD_FAILURE() << c.text;
        } catch (const EStreamError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(storage.Count, 9) << c.text;
        EXPECT_TRUE(storage.Enabled);
    }
    TTestStorage storage;
    EXPECT_THROW(ReadComponentFromText("object TOther\nend", storage), EStreamError);
}

TEST(Components, ReadingByRegisteredClass) {
    TTestStorage source;
    source.Name = "Stored";
    source.Count = 42;
    std::string binary = WriteComponentToBinary(source);
    {
        TReader reader(binary);
        reader.ReadSignature();
        EXPECT_THROW(ReadComponentByClass(reader), EStreamError);
    }
    {
        TClassRegistration registration("TTestStorage", &makeTestStorage);
        TReader reader(binary);
        reader.ReadSignature();
        std::unique_ptr<TComponent> read = ReadComponentByClass(reader);
        auto* storage = dynamic_cast<TTestStorage*>(read.get());
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->Count, 42);
        EXPECT_EQ(storage->Name, "Stored");
    }
    EXPECT_EQ(FindClass("TTestStorage"), nullptr);  // registered only for the duration
}

}  // namespace
