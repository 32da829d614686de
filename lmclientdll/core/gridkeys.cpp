// The grid and list controls' key classification (see gridkeys.h).
#include "gridkeys.h"

#include "keyboard.h"

namespace lmclient {

GridKeyResult classifyGridKey(bool list, int32_t key, bool protect) {
    GridKeyResult r;
    auto leave = [&](int code) {
        r.kind = GridKeyResult::LEAVE;
        r.exitCode = code;
        return r;
    };
    // The moves: left, right, up, down as each control reports them.
    const int LEFT = list ? 108 : 103, RIGHT = list ? 109 : 116, UP = list ? 105 : 102, DOWN = list ? 106 : 104;
    switch (key) {
    case 2: case 6: case 25: case 0x6300: case 0x6500: case 0xB300: case 0xB400: case 0xB600: case 0xE700: case 0xE800:
        return r;
    case 13: case 0xA400: case 0xC400: case 0xE400: return leave(0);
    case 5: case 0xC600: case 0xE600: return leave(113);
    case 23: case 0xC500: case 0xE500: return leave(112);
    case 7: case 0xB700: return leave(111);
    case 9: case 0xB900: return leave(110);
    case 8: case 14: case 0xE000: return leave(LEFT);
    case 12: case 0xE100: return leave(RIGHT);
    case 11: case 0xE200: return leave(UP);
    case 10: case 0xE300: return leave(DOWN);
    case 18: return leave(105);
    case 20: return leave(106);
    case 15: return leave(115);
    case 21: return leave(114);
    case 0x7C00: return leave(124);
    case 0x7D00: return leave(125);
    case 0xA000: r.shiftExtend = true; return leave(LEFT);
    case 0xA100: r.shiftExtend = true; return leave(RIGHT);
    case 0xA200: r.shiftExtend = true; return leave(UP);
    case 0xA300: r.shiftExtend = true; return leave(DOWN);
    case 0xA700: r.shiftExtend = true; return leave(90);
    case 0xA800: r.shiftExtend = true; return leave(91);
    case 0xC000: r.control = true; return leave(LEFT);
    case 0xC100: r.control = true; return leave(RIGHT);
    case 0xC200: r.control = true; return leave(UP);
    case 0xC300: r.control = true; return leave(DOWN);
    case 0xC700: r.control = true; return leave(90);
    case 0xC800: r.control = true; return leave(91);
    case 0xB000: return leave(200);
    case 0xB100: return leave(201);
    default: break;
    }
    if (list && key == 32) {
        r.kind = GridKeyResult::CONSUMED;
        r.toggleRow = true;
        return r;
    }
    if (list && key == 0xCE00) return leave(206);
    int number = 0;
    if (isFunctionKeyCode(key, &number)) return leave(number);
    if (list) {
        r.kind = GridKeyResult::CONSUMED;  // a letter does nothing in a list
        return r;
    }
    if (protect) {
        r.kind = GridKeyResult::CONSUMED;
        r.beep = true;
        return r;
    }
    // A letter in a grid starts editing: the field ends with 207 and the
    // key is read again by the next input.
    r.pending = true;
    return leave(207);
}

}  // namespace lmclient
