// Channels: OPEN of files, devices and windows, and CLOSE.
//
// openChannel opens one channel from the OPEN option text and the compiled
// OPEN request; closeChannel closes it. Channels live in the current screen
// chain's channel list (channel 0's window first); data files live in one
// list of DataFile records shared by every channel that names them.
#pragma once

#include "channels.h"

#include <cstdint>

struct ScreenChain;

// What the compiled OPEN statement (or a utility) asks for besides the text.
struct OpenRequest {
    int32_t channelNumber = 0;
    int32_t fileType = 0;        // 1, 4, 20 (display or window), 21
    int32_t ioMode = IOMODE_INPUT;
    int32_t access = ACCESS_SEQUENTIAL;
    int32_t silent = 0;          // no status-line report of a failure
    int32_t createMode = -1;     // -1: none given in the statement
    const char* sqlText = nullptr;
    int32_t sqlTextLength = 0;
};

// What the SORT and INDEX utilities give instead of an OPEN text.
struct PreparsedOpen {
    char name[512] = {};
    char keyName[512] = {};
    int32_t recl = 0;
    int16_t keyPositions[MAX_KEY_PARTS] = {};
    int16_t keyLengths[MAX_KEY_PARTS] = {};
    uint8_t keyFlags[MAX_KEY_PARTS] = {};
    int32_t pageOverflow = 0;
    int32_t fileType = 0;
    int32_t access = 0;
    int32_t shareMode = 0;
    int32_t ioMode = 0;
    int32_t createMode = 0;
    int32_t temporaryIndex = 0;
};

// Opens a channel; 0 or a Lumora error. A failed open leaves no channel.
int openChannel(const char* text, int length, const PreparsedOpen* preparsed, const OpenRequest& request);
// Command mode's form: "name=..." option text on a channel number.
int openChannelByName(int channel, const char* optionText);
// Channels 0-199, 253-255 and 300-999 belong to programs.
bool isUserChannel(int number);

// Close options of the CLOSE statement (low six bits of an option byte).
constexpr int CLOSE_EMPTY = 21;
constexpr int CLOSE_DELETE = 22;
constexpr int CLOSE_RELEASE = 23;

// Closes one channel: the close option bytes (null: none) and the chain whose
// list holds it (null: the current chain). 0 or an error.
int closeChannel(UFCB* channel, const uint8_t* closeOptions, ScreenChain* chain);
// Closes a data file (FCLOSE) or key file (KCLOSE) one channel used.
int closeDataFile(DataFile* file, int action, int option1, int option2, int64_t shareSlot);
// Frees a channel record and its buffers.
void freeUfcb(UFCB* channel);
// Closes every window channel of the current screen chain (keeps channel 0).
void closeWindowChannels();
// The first DataFile of the list of files in use.
DataFile* firstDataFile();
