// Fuzzes the readers of bytes from the client link: frame splitting, argument
// lists, the record readers, program values, operand arrays, and the
// dispatcher of received messages (in-process transport).
#include "remote.h"
#include "serialize.h"
#include "sock.h"

#include <cstddef>
#include <cstdint>

namespace {

void transferNothing(const uint8_t*) {}
int receiveNothing() { return 0; }

void readRecords(const uint8_t* data, int32_t length) {
    WindowChannel channel;
    deserializeRecord(data, length, channel);
    InputState state;
    deserializeRecord(data, length, state);
    FieldsConfig config;
    deserializeRecord(data, length, config);
    StatusLineRecord status;
    deserializeRecord(data, length, status);
    DirectoryEntry entry;
    deserializeRecord(data, length, entry);
    FontFlags font;
    deserializeFontFlags(data, length, font);
    double doubles[4];
    readDoubleArray(data, length, doubles, length / 8 < 4 ? length / 8 : 4);
    ProgramValue value;
    deserializeValue(data, length, value);
    SerializeArray array;
    if (array.readInPlace(data, length) == 0) {
        ProgramValue number, text;
        number.numbers = {0};
        text.flags = ProgramValue::STRING;
        text.maxLength = 18;
        text.strings = {""};
        RpnOperand operands[3] = {{1, nullptr}, {0, &number}, {0, &text}};
        deserializeRpnArguments(array, operands, array.count() < 3 ? array.count() : 3);
        for (int32_t i = 0; i < array.count() && i < 8; ++i) readBlockAsText(array.element(i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        useLocalClientTransport(transferNothing, receiveNothing);
        g_versionMatched = true;
        return true;
    }();
    (void)once;
    size_t offset = 0;
    while (offset < size) {
        SocketPacket* packet = nullptr;
        size_t consumed = 0;
        if (parseSocketPacket(data + offset, size - offset, &packet, &consumed) != 0 || packet == nullptr) break;
        offset += consumed;
        RemoteArgs args;
        for (bool withLine : {false, true}) {
            if (readRemoteArgs(*packet, args, withLine) != 0) continue;
            if (const char* shape = messageInfo(packet->getMessageId()).received) checkArgumentShape(shape, args);
            for (int i = 0; i < args.count; ++i)
                if (args.hasData(i)) readRecords(args.data(i), args.dataLength(i));
        }
        g_connectionState = 0;
        g_suppressFatalErrors = 0;
        resetRemoteLink();
        receiveFromLocalClient(packet->data());
        delete packet;
    }
    readRecords(data, int32_t(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    return 0;
}
