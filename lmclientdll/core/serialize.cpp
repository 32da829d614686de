// The client's copy of the record serializers (see clientserialize.h).
#include "clientserialize.h"

#include "remote.h"

namespace lmclient {

namespace {

std::vector<void*> s_objects(1, nullptr);  // entry 0 is never used

}  // namespace

int readOperandArray(const uint8_t* data, int32_t length, std::vector<ClientOperand>& operands) {
    operands.clear();
    SerializeArray array;
    if (data == nullptr || array.readInPlace(data, length) != 0) return DAMAGED_MESSAGE;
    std::vector<ClientOperand> read(size_t(array.count()));
    for (int32_t i = 0; i < array.count(); ++i) {
        const SerializeObject& element = array.element(i);
        if (element.m_length == 1) {
            read[size_t(i)].code = element.m_data[0];
            continue;
        }
        auto value = std::make_unique<ProgramValue>();
        if (deserializeValue(element.m_data, element.m_length, *value) != 0) return DAMAGED_MESSAGE;
        read[size_t(i)].value = std::move(value);
    }
    operands = std::move(read);
    return 0;
}

std::unique_ptr<SerializeBuffer> writeOperandArray(const std::vector<ClientOperand>& operands) {
    std::vector<RpnOperand> words(operands.size());
    for (size_t i = 0; i < operands.size(); ++i) {
        words[i].code = operands[i].code;
        words[i].value = operands[i].value.get();
    }
    std::unique_ptr<SerializeArray> array = serializeRpnArguments(words.data(), int(words.size()));
    return serializeToBuffer(*array);
}

int32_t registerClientObject(void* object) {
    if (object == nullptr) return 0;
    for (size_t i = 1; i < s_objects.size(); ++i) {
        if (s_objects[i] == nullptr) {
            s_objects[i] = object;
            return int32_t(i);
        }
    }
    s_objects.push_back(object);
    return int32_t(s_objects.size() - 1);
}

void* takeClientObject(int32_t number, bool remove) {
    if (number <= 0 || size_t(number) >= s_objects.size()) return nullptr;
    void* object = s_objects[size_t(number)];
    if (remove) s_objects[size_t(number)] = nullptr;
    return object;
}

void clearClientObjects() { s_objects.assign(1, nullptr); }

}  // namespace lmclient
