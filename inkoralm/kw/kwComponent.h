// Components that store themselves as component streams.
//
// A component class lists its published properties once, in declaration
// order, as a table of TPublished entries built from member pointers:
//
//     static const std::vector<TPublished<TGenOptions>>& PublishedProperties() {
//         static const std::vector<TPublished<TGenOptions>> table = {
//             Published<&TGenOptions::MatchTokens>("MatchTokens"), ...};
//         return table;
//     }
//
// The declared default of each property is the value a default-constructed
// object holds (the member initialisers), so defaults are written once. A
// property equal to its default is not written. Writing, reading, Assign and
// SetDefaults are derived from the table. Member types map to stream values:
//   bool -> vaFalse/vaTrue; int32_t -> integer; std::string -> string;
//   uint32_t -> colour (a colour name such as clAqua, or an integer);
//   an enumeration with TEnumIdents -> its identifier;
//   std::vector<Item> where Item has its own table -> a collection.
// Defined properties (a class's own extra data) are written after the
// published ones by WriteDefinedProperties and read by ReadDefinedProperty.
//
// Reading follows the stream: each property is applied as soon as it is read,
// so a stream broken part-way leaves the properties read before the break
// (callers that load option files rely on this). Errors are kw::EStreamError:
// "Invalid stream format", "Class <name> not found",
// "Error reading <class>.<prop>: Property <prop> does not exist",
// "Invalid property value".
#pragma once

#include "kwComponentStream.h"
#include "kwCp1252.h"
#include "kwColors.h"
#include "kwExceptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kw {

class TComponent {
public:
    virtual ~TComponent() = default;
    virtual const char* ClassName() const = 0;
    // Published properties that differ from their defaults, then defined properties.
    virtual void WriteProperties(TWriter& writer) const = 0;
    // Reads the value of the named property; false when the class has none of that name.
    virtual bool ReadProperty(TReader& reader, const std::string& name) = 0;

    std::string Name;
};

// --- the class registry: creating components by class name ----------------------------

using TComponentFactory = std::unique_ptr<TComponent> (*)();
void RegisterClass(const std::string& className, TComponentFactory factory);
void UnRegisterClass(const std::string& className);
TComponentFactory FindClass(std::string_view className);  // null when unknown

// Registers a class for the life of the object (the Parts' "registered for the
// duration" of a load or save).
class TClassRegistration {
public:
    TClassRegistration(std::string className, TComponentFactory factory);
    ~TClassRegistration();
    TClassRegistration(const TClassRegistration&) = delete;
    TClassRegistration& operator=(const TClassRegistration&) = delete;

private:
    std::string m_className;
    TComponentFactory m_previous;
};

// --- whole components ----------------------------------------------------------------

// The object (prefix, class, name, properties, no children) without signature.
void WriteComponent(TWriter& writer, const TComponent& component);
// Signature and object.
std::string WriteComponentToBinary(const TComponent& component);
// Reads an object into the given instance: its class must be the instance's
// class (names compared without regard to case), its name becomes Name.
void ReadComponent(TReader& reader, TComponent& component);
void ReadComponentFromBinary(std::string_view binary, TComponent& component);
void ReadComponentFromText(std::string_view text, TComponent& component);
// Reads an object of any registered class.
std::unique_ptr<TComponent> ReadComponentByClass(TReader& reader);

// Option files: the component as a binary stream in a file. Saving writes it
// with its name cleared (put back afterwards, also on failure) and replaces
// the file; a failure raises kw::EFileError. Loading reads the file into the
// component; a missing file changes nothing, and a damaged one leaves the
// properties read before the damage. Loading never raises.
void SaveComponentToFile(TComponent& component, const std::string& fileName);
void LoadComponentFromFile(const std::string& fileName, TComponent& component);

// --- published property tables -----------------------------------------------------------

template <class T>
struct TPublished {
    const char* name;
    bool (*isDefault)(const T& object);
    void (*write)(TWriter& writer, const T& object);
    void (*read)(TReader& reader, T& object);
    void (*copy)(T& to, const T& from);
};

// Identifiers of an enumeration's values, in order: specialise for each
// enumeration used as a published property.
template <class E>
struct TEnumIdents;

namespace detail {

template <class M>
struct MemberTraits;
template <class C, class V>
struct MemberTraits<V C::*> {
    using Class = C;
    using Value = V;
};

template <class V, class = void>
struct HasPublished : std::false_type {};
template <class V>
struct HasPublished<V, std::void_t<decltype(V::PublishedProperties())>> : std::true_type {};

template <class V>
struct IsCollection : std::false_type {};
template <class Item>
struct IsCollection<std::vector<Item>> : HasPublished<Item> {};

template <class Item>
void writeItemProperties(TWriter& writer, const Item& item);
template <class Item>
void readItemProperties(TReader& reader, Item& item);

template <class V>
void writeValue(TWriter& writer, const V& value) {
    if constexpr (std::is_same_v<V, bool>) {
        writer.WriteBoolean(value);
    } else if constexpr (std::is_same_v<V, int32_t>) {
        writer.WriteInteger(value);
    } else if constexpr (std::is_same_v<V, std::string>) {
        writer.WriteString(value);
    } else if constexpr (std::is_same_v<V, uint32_t>) {
        std::string ident;
        if (ColorToIdent(value, ident)) {
            writer.WriteIdent(ident);
        } else {
            writer.WriteInteger(int32_t(value));
        }
    } else if constexpr (std::is_enum_v<V>) {
        const auto& idents = TEnumIdents<V>::idents;
        size_t index = size_t(value);
        if (index >= std::size(idents)) throw EStreamError("Invalid property value");
        writer.WriteIdent(idents[index]);
    } else if constexpr (IsCollection<V>::value) {
        writer.WriteValue(vaCollection);
        for (const auto& item : value) {
            writer.WriteListBegin();
            writeItemProperties(writer, item);
            writer.WriteListEnd();
        }
        writer.WriteListEnd();
    } else {
        static_assert(sizeof(V) == 0, "no stream form for this property type");
    }
}

template <class V>
void readValue(TReader& reader, V& value) {
    if constexpr (std::is_same_v<V, bool>) {
        value = reader.ReadBoolean();
    } else if constexpr (std::is_same_v<V, int32_t>) {
        int64_t number = reader.ReadInteger();
        if (number < INT32_MIN || number > INT32_MAX) throw EStreamError("Invalid property value");
        value = int32_t(number);
    } else if constexpr (std::is_same_v<V, std::string>) {
        value = reader.ReadString();
    } else if constexpr (std::is_same_v<V, uint32_t>) {
        if (reader.NextValue() == vaIdent) {
            if (!IdentToColor(reader.ReadIdent(), value)) throw EStreamError("Invalid property value");
        } else {
            int64_t number = reader.ReadInteger();
            if (number < INT32_MIN || number > UINT32_MAX) throw EStreamError("Invalid property value");
            value = uint32_t(number);
        }
    } else if constexpr (std::is_enum_v<V>) {
        std::string ident = reader.ReadIdent();
        const auto& idents = TEnumIdents<V>::idents;
        for (size_t i = 0; i < std::size(idents); ++i) {
            if (sameTextIgnoreCase(idents[i], ident)) {
                value = V(i);
                return;
            }
        }
        throw EStreamError("Invalid property value");
    } else if constexpr (IsCollection<V>::value) {
        reader.CheckValue(vaCollection);
        V items;
        while (!reader.EndOfList()) {
            TValueType next = reader.NextValue();
            if (next == vaInt8 || next == vaInt16 || next == vaInt32) reader.ReadInteger();  // item order
            reader.ReadListBegin();
            items.emplace_back();
            readItemProperties(reader, items.back());
        }
        reader.ReadListEnd();
        value = std::move(items);
    } else {
        static_assert(sizeof(V) == 0, "no stream form for this property type");
    }
}

template <class Item>
void writeItemProperties(TWriter& writer, const Item& item) {
    for (const auto& property : Item::PublishedProperties()) {
        if (property.isDefault(item)) continue;
        writer.WritePropName(property.name);
        property.write(writer, item);
    }
}

template <class Item>
void readItemProperties(TReader& reader, Item& item) {
    while (!reader.EndOfList()) {
        std::string name = reader.ReadStr();
        bool found = false;
        for (const auto& property : Item::PublishedProperties()) {
            if (sameTextIgnoreCase(property.name, name)) {
                property.read(reader, item);
                found = true;
                break;
            }
        }
        if (!found) throw EStreamError("Error reading item." + name + ": Property " + name + " does not exist");
    }
    reader.ReadListEnd();
}

template <class T>
const T& defaultInstance() {
    static const T instance{};
    return instance;
}

}  // namespace detail

// One table entry for the member M (a pointer to a data member).
template <auto M>
TPublished<typename detail::MemberTraits<decltype(M)>::Class> Published(const char* name) {
    using T = typename detail::MemberTraits<decltype(M)>::Class;
    return TPublished<T>{
        name,
        [](const T& object) { return object.*M == detail::defaultInstance<T>().*M; },
        [](TWriter& writer, const T& object) { detail::writeValue(writer, object.*M); },
        [](TReader& reader, T& object) { detail::readValue(reader, object.*M); },
        [](T& to, const T& from) { to.*M = from.*M; },
    };
}

// The stream operations of a component class T (derived from this with
// itself as T) built from T::PublishedProperties().
template <class T>
class TPublishedComponent : public TComponent {
public:
    void WriteProperties(TWriter& writer) const override {
        const T& self = static_cast<const T&>(*this);
        detail::writeItemProperties(writer, self);
        WriteDefinedProperties(writer);
    }

    bool ReadProperty(TReader& reader, const std::string& name) override {
        T& self = static_cast<T&>(*this);
        for (const auto& property : T::PublishedProperties()) {
            if (sameTextIgnoreCase(property.name, name)) {
                property.read(reader, self);
                return true;
            }
        }
        return ReadDefinedProperty(reader, name);
    }

protected:
    // Copies every published property.
    void AssignPublished(const T& from) {
        for (const auto& property : T::PublishedProperties()) property.copy(static_cast<T&>(*this), from);
    }
    // Every published property to its declared default.
    void SetPublishedDefaults() { AssignPublished(detail::defaultInstance<T>()); }

    virtual void WriteDefinedProperties(TWriter&) const {}
    virtual bool ReadDefinedProperty(TReader&, const std::string&) { return false; }
};

}  // namespace kw
