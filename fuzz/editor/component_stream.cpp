// Component streams from outside (option files, key bindings, page set-up, tree data):
// the binary and text readers and the typed component readers must refuse
// damaged input with a stream error, never crash or run away.
#include "dialogs/SynEditOptionsContainer.h"
#include "dialogs/SynEditPrint.h"
#include "kw/kwComponentStream.h"
#include "kw/kwKeyBindings.h"
#include "kw/kwDataStorage2.h"
#include "kw/kwExceptions.h"
#include "kw/kwTreeNonView.h"
#include "lumora/LMOptions.h"
#include "shell/GenOptions.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

template <class T>
void readInto(std::string_view bytes) {
    T component;
    try {
        kw::ReadComponentFromBinary(bytes, component);
    } catch (const kw::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The binary form: a stream that reads once must write and read back stably.
    try {
        std::string first = kw::WriteObjectTree(kw::ReadObjectTree(bytes));
        std::string second = kw::WriteObjectTree(kw::ReadObjectTree(first));
        if (first != second) std::abort();
        try {
            kw::ParseObjectText(kw::FormatObjectText(kw::ReadObjectTree(first)));
        } catch (const kw::EStreamError&) {
            // Names that are no identifiers have no text form.
        }
    } catch (const kw::EStreamError&) {
    }

    // The text form.
    try {
        std::string binary = kw::WriteObjectTree(kw::ParseObjectText(bytes));
        kw::ReadObjectTree(binary);
    } catch (const kw::EStreamError&) {
    }

    // The typed readers of the option files and the component library.
    readInto<inkora::TGenOptions>(bytes);
    readInto<inkora::TLMOptions>(bytes);
    readInto<kw::TkwMultiTextDataStorage>(bytes);
    readInto<kw::TkwTreeNonView>(bytes);
    readInto<inkora::TSynEditorOptionsContainer>(bytes);
    readInto<inkora::TSynEditPrint>(bytes);
    readInto<kw::TkwBindingStorage>(bytes);
    // A bindings file in either form, applied to no actions.
    kw::TkwActionKeyBindings bindings;
    try {
        bindings.LoadBindingsFromStream(std::string(bytes), false);
    } catch (const kw::Exception&) {
    }
    kw::TkwTreeNonView tree;
    try {
        tree.Items().ReadData(bytes);
    } catch (const kw::Exception&) {
    }
    return 0;
}
