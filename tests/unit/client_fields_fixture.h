// What the FIELDS request tests share: string values, a control port that
// places the controls on cells of 10 x 20 pixels, and the clean-up of what a
// request leaves behind (controls, chains, insert modes, queued keys).
#pragma once

#include "client_fixture.h"

#include "clientserialize.h"
#include "fieldin.h"
#include "keyboard.h"
#include "screen.h"
#include "screencontrol.h"

namespace clienttest {

inline lmclient::ClientOperand stringValue(const std::string& value, int capacity) {
    lmclient::ClientOperand op;
    op.value = std::make_unique<ProgramValue>();
    op.value->flags = ProgramValue::STRING;
    op.value->maxLength = capacity;
    op.value->strings.push_back(value);
    return op;
}

// Counts the controls made and removed; every control has a window.
class CellPort : public lmclient::ControlPort {
public:
    int created = 0, destroyed = 0;
    void create(lmclient::ScreenControl& c) override {
        ++created;
        c.native = &c;
    }
    void update(lmclient::ScreenControl&) override {}
    void destroy(lmclient::ScreenControl&) override { ++destroyed; }
    bool pixelRect(const lmclient::ScreenControl& c, int& x, int& y, int& w, int& h) override {
        x = c.column * 10, y = c.row * 20, w = c.width * 10, h = c.height * 20;
        return true;
    }
};

// The tests' ports live in their bodies or fixtures: cleared before the
// controls go.
inline void clearFieldScreens() {
    lmclient::g_controlPort = nullptr;
    lmclient::removeAllControls();
    lmclient::clearAllScreenChains();
    lmclient::resetInsertModes();
    while (lmclient::readKey(true) >= 0) {
    }
}

}  // namespace clienttest
