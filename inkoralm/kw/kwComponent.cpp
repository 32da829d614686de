#include "kwComponent.h"

#include "kwFiles.h"

#include <cstring>
#include <map>
#include <mutex>

namespace kw {

namespace {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const { return compareIgnoreCase(a, b) < 0; }
};

std::mutex s_registryLock;

std::map<std::string, TComponentFactory, CaseInsensitiveLess>& registry() {
    static std::map<std::string, TComponentFactory, CaseInsensitiveLess> classes;
    return classes;
}

// Reads the properties of an object up to the end of its property list,
// applying each to the component as it comes.
void readProperties(TReader& reader, TComponent& component) {
    while (!reader.EndOfList()) {
        std::string name = reader.ReadStr();
        if (!component.ReadProperty(reader, name)) {
            throw EStreamError(std::string("Error reading ") + component.ClassName() + "." + name + ": Property " +
                               name + " does not exist");
        }
    }
    reader.ReadListEnd();
}

// A component of this library owns no streamed children: a child object in
// the stream names a class that is not known here.
void rejectChildren(TReader& reader) {
    if (reader.EndOfList()) {
        reader.ReadListEnd();
        return;
    }
    uint8_t flags = 0;
    int childPos = 0;
    reader.ReadPrefix(flags, childPos);
    throw EStreamError("Class " + reader.ReadStr() + " not found");
}

}  // namespace

void RegisterClass(const std::string& className, TComponentFactory factory) {
    std::lock_guard<std::mutex> lock(s_registryLock);
    registry()[className] = factory;
}

void UnRegisterClass(const std::string& className) {
    std::lock_guard<std::mutex> lock(s_registryLock);
    registry().erase(className);
}

TComponentFactory FindClass(std::string_view className) {
    std::lock_guard<std::mutex> lock(s_registryLock);
    auto found = registry().find(std::string(className));
    return found == registry().end() ? nullptr : found->second;
}

TClassRegistration::TClassRegistration(std::string className, TComponentFactory factory)
    : m_className(std::move(className)), m_previous(FindClass(m_className)) {
    RegisterClass(m_className, factory);
}

TClassRegistration::~TClassRegistration() {
    if (m_previous != nullptr) {
        RegisterClass(m_className, m_previous);
    } else {
        UnRegisterClass(m_className);
    }
}

void WriteComponent(TWriter& writer, const TComponent& component) {
    writer.WritePrefix(0, 0);
    writer.WriteStr(component.ClassName());
    writer.WriteStr(component.Name);
    component.WriteProperties(writer);
    writer.WriteListEnd();  // end of properties
    writer.WriteListEnd();  // no children
}

std::string WriteComponentToBinary(const TComponent& component) {
    std::string out;
    TWriter writer(out);
    writer.WriteSignature();
    WriteComponent(writer, component);
    return out;
}

void ReadComponent(TReader& reader, TComponent& component) {
    uint8_t flags = 0;
    int childPos = 0;
    reader.ReadPrefix(flags, childPos);
    std::string className = reader.ReadStr();
    if (!sameTextIgnoreCase(className, component.ClassName())) throw EStreamError("Class " + className + " not found");
    component.Name = reader.ReadStr();
    readProperties(reader, component);
    rejectChildren(reader);
}

void ReadComponentFromBinary(std::string_view binary, TComponent& component) {
    TReader reader(binary);
    reader.ReadSignature();
    ReadComponent(reader, component);
}

void ReadComponentFromText(std::string_view text, TComponent& component) {
    std::string binary = ObjectTextToBinary(text);
    ReadComponentFromBinary(binary, component);
}

std::unique_ptr<TComponent> ReadComponentByClass(TReader& reader) {
    uint8_t flags = 0;
    int childPos = 0;
    reader.ReadPrefix(flags, childPos);
    std::string className = reader.ReadStr();
    TComponentFactory factory = FindClass(className);
    if (factory == nullptr) throw EStreamError("Class " + className + " not found");
    std::unique_ptr<TComponent> component = factory();
    component->Name = reader.ReadStr();
    readProperties(reader, *component);
    rejectChildren(reader);
    return component;
}

void SaveComponentToFile(TComponent& component, const std::string& fileName) {
    std::string savedName = component.Name;
    component.Name.clear();
    std::string bytes;
    try {
        bytes = WriteComponentToBinary(component);
    } catch (...) {
        component.Name = savedName;
        throw;
    }
    component.Name = savedName;
    if (int error = writeFileReplacing(fileName, bytes))
        throw EFileError("Cannot create file \"" + fileName + "\". " + std::strerror(error), error);
}

void LoadComponentFromFile(const std::string& fileName, TComponent& component) {
    std::string bytes;
    if (readWholeFile(fileName, bytes) != 0) return;
    try {
        ReadComponentFromBinary(bytes, component);
    } catch (const Exception&) {
        // A damaged file keeps what was read before the damage.
    }
}

}  // namespace kw
