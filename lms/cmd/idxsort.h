// The external merge sort shared by INDEX and SORT, and the INDEX utility.
//
// Sorting: records of one fixed size are collected in the first half of a
// memory block, sorted there (mergeSortRecords, the second half as its
// target) and, when the half fills, written to a work file as a run. At the
// end the runs are merged (mergeRuns) and every record is handed in order to
// a consumer: INDEX's key-file writer or SORT's output writer.
//
// Work file content (a file of this process only; integers little-endian):
//   run:  int32 record count n, then n records
//   end:  int32 0 after the last run
// mergeRuns uses the file as two regions: runs are read from one while the
// merged runs go to the other, alternating from pass to pass.
//
// Invariants:
//  1. compareSortKeys orders by the first sortKeyLength() bytes (unsigned),
//     then by the 4-byte little-endian record number that follows them; so
//     equal keys keep the order of their record numbers.
//  2. mergeSortRecords is stable: equal records keep their input order.
//  3. Every record written to the work file is handed to the consumer
//     exactly once (mergeRuns asserts its counts).
//  4. INDEX builds a key file under a name of its own beside the one it
//     replaces and renames it into place only when it is complete and
//     flushed; until then the old key file stays whole and is held
//     exclusively (startKeyBuild, finishKeyBuild in idxsort.cpp).
//  5. INDEX VERIFY checks the key file against its master both ways: every
//     live record has its entry, every entry leads to a live record with its
//     key; a disagreement is reported by kind and ends with 4123.
#pragma once

#include "bopen.h"
#include "channels.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- the sort ----------------------------------------------------------------

// Key length k of compareSortKeys: the record size - 4, set before a sort.
void setSortKeyLength(int length);
int sortKeyLength();
// -1, 0 or 1: the first k bytes as unsigned bytes, then the record numbers.
int compareSortKeys(const uint8_t* a, const uint8_t* b);

using SortComparison = int (*)(const uint8_t* a, const uint8_t* b);
// Stable bottom-up merge sort of count records of recordSize bytes; target
// is a work area of the same size. The result stands in records.
void mergeSortRecords(SortComparison compare, uint8_t* records, uint8_t* target, int64_t count, int recordSize);

// Record numbers in sort records are 4 bytes in machine (little-endian) order.
void putRecordNumber(uint8_t* at, uint32_t number);
uint32_t getRecordNumber(const uint8_t* at);

// How mergeRuns divides its memory: an output buffer and the mergers' buffers.
struct MergePlan {
    int64_t outputBytes = 0;
    int32_t mergers = 0;
    int64_t mergerBytes = 0;
    int64_t mergerCapacity = 0;  // records one merger's buffer holds
};
MergePlan planMergeBuffers(int64_t memorySize, int recordSize);

// Sizes the vector to bytes; false when the memory cannot be had.
bool allocateSortMemory(std::vector<uint8_t>& memory, int64_t bytes);
// The sort memory: MAX_SORT_MEMORY megabytes, capped by the physical memory
// available now.
int64_t sortMemoryBytes();

// Receives the sorted records one by one; 0 or a Lumora error that ends the
// merge.
using SortConsumer = std::function<int(const uint8_t* record)>;

// Writes count records as one run at the handle's position: 0, or 4239
// (disk is full) for a short write, or the file layer's error.
int writeSortRun(int handle, const uint8_t* records, int64_t count, int recordSize);
// Writes the int32 0 that ends the runs. 0 or an error as writeSortRun.
int endSortRuns(int handle);

// Merges the runs of the work file (from offset 0 up to endOfRuns, where the
// int32 0 stands) and hands every record to the consumer. memory holds
// memorySize bytes. 0, or -1 with the Lumora error in the last-error slot.
int mergeRuns(uint8_t* memory, int handle, int64_t endOfRuns, int64_t memorySize, int64_t totalRecords,
              int recordSize, const SortConsumer& consumer);

// The sort's run store: collects records in half of the memory, writes
// full halves as runs to a work file opened on first need, and at the end
// hands every record in order to the consumer.
class SortRunStore {
  public:
    // workFileName: the expanded QD name of the work file.
    SortRunStore(uint8_t* memory, int64_t memorySize, int recordSize, std::string workFileName);
    ~SortRunStore();
    SortRunStore(const SortRunStore&) = delete;
    SortRunStore& operator=(const SortRunStore&) = delete;

    // Room for the next record in memory: the slot to fill, or null on an
    // error (*error set: the work file's open or write error, 4239).
    uint8_t* nextSlot(int* error);
    // Sorts what is held and hands every record to the consumer, merging
    // the runs when some were written. keepAlive runs after each record
    // output from memory. 0 or an error.
    int finish(const SortConsumer& consumer);
    // Whether a run went to the work file.
    bool spilled() const { return m_handle > 0; }
    int64_t records() const { return m_total; }
    // Closes (and so deletes) the work file.
    void close();

  private:
    int flushRun();
    uint8_t* m_memory;
    int64_t m_memorySize;
    int m_recordSize;
    int64_t m_capacity;  // records that fit in half of the memory
    int64_t m_held = 0;
    int64_t m_total = 0;
    int m_handle = 0;
    int64_t m_endOfRuns = 0;
    std::string m_workFileName;
};

// ---- the INDEX command ---------------------------------------------------------

constexpr int INDEX_TEXT_LIMIT = 2000;

// What one INDEX command (or control block) asks for.
struct IndexCommand {
    std::string masterName;
    std::string keyName;
    int keyPartCount = 0;
    int16_t positions[MAX_KEY_PARTS] = {};
    int16_t lengths[MAX_KEY_PARTS] = {};
    uint8_t flags[MAX_KEY_PARTS] = {};
    std::string workDirectory;
    char workDrive = 0;          // drive number character after the work directory, 0 none
    bool replace = false, dupKeys = false, listDupKeys = false, badKeys = false, listBadKeys = false;
    bool reorg = false, verify = false, nativeCollation = false;
    bool noProgress = false;     // -N
    bool temporaryKey = false;   // -M: create mode 4
    int shareMode = 0;           // master file: 0, 1 (SHRI) or 3 (SHR)
    int kind = 0;                // FILETYPE_INTERNAL (ISAM) or FILETYPE_KEY (B-tree); 0 not given
    std::string listFile;        // empty: none
    bool listAppend = false;
    bool more = false;           // control block ended with CONT
};

// Parses the text after the command word. 0, or 7604, 7605, 7610, 7611,
// 7612 (and 7600/7601 for a key list that is not numbers).
int parseIndexCommand(const char* text, IndexCommand& command);

// Reads the next control-block line: true with the line, false at the end.
using LineSource = std::function<bool(std::string& line)>;
// Reads one control block. 0, or 1006 with the offending line in badLine.
int parseIndexControlBlock(const LineSource& next, IndexCommand& command, std::string& badLine);

// Drive letter of a drive-number character: 1-9 through S/23-DRIVES, any
// other character is itself; 0 none.
char driveLetterOf(char driveCharacter);
// drive letter ":" directory "\" name; no drive prefix without a drive
// character, no "\" for an empty directory.
std::string buildDriveName(char driveCharacter, const std::string& directory, const std::string& name);

// ---- what both utilities show and ask ----------------------------------------

// Console screen of the current chain: clear it; show a text at a row and
// column; show a text on row 23 and move to a new line.
void utilityClearScreen();
void utilityShowText(int row, int column, const char* text);
void utilityShowLine(const char* text);
// Status-line part 1.
void utilityStatus(const char* text);
// Waits for one key (the attention key passed over while the program
// ignores it): the key, 4097 for a break, -2 when the link is lost.
int utilityWaitKey();
// The utility's end: its error (0 none) becomes the runtime's current error
// and the program's last error; the action returns to command mode.
void finishUtility(int error);
// Opens a file on a utility channel from a preparsed OPEN: the channel, or
// null with *error set.
UFCB* openUtilityChannel(int channelNumber, const PreparsedOpen& preparsed, int* error);
void closeUtilityChannel(UFCB* channel);
// Opens an existing internal file for input on a utility channel (the
// master of INDEX, the input of SORT): the channel, or null with *error set
// (the file's OPEN error, or notInternalError for a file of another kind,
// which is then closed again).
UFCB* openUtilityInput(int channelNumber, const std::string& name, int shareMode, int notInternalError, int* error);

// The file layer as the utilities reach it: OPEN and CLOSE of channels, the
// file operations, key entries and the B-tree build. Bound to those modules;
// test builds can put doubles in their place.
struct UtilityFileServices {
    int (*openChannel)(const char* text, int length, const PreparsedOpen* preparsed, const OpenRequest& request);
    int (*closeChannel)(UFCB* channel, const uint8_t* closeOptions, ScreenChain* chain);
    UFCB* (*findChannel)(int number);
    int (*fileOperation)(UFCB* channel, int code, int extra);
    int (*buildKeyFromRecord)(const uint8_t* record, const DataFile* keyFile, uint8_t* out);
    int (*transformKeyParts)(const DataFile* keyFile, uint8_t* key, int length);
    int (*writeFullHeader)(int handle, DataFile* file);
    int (*btreeLoadEntry)(UFCB* channel, const uint8_t* entry, int32_t* recordNumber);
    // The structure of a B-tree key file of either version: 0 or 4123.
    int (*btree2VerifyFile)(DataFile* keyFile);
    // A key file is built beside the one it replaces (see runIndex): the old
    // file held exclusively while the new one grows (a handle; 0 when there
    // is no such file; a negated error, 4148 when another session uses it),
    // released; the new file flushed to storage, renamed over the old one
    // (replace 1) or deleted when the build is given up. 0 or an error.
    int (*holdKeyFile)(const char* name);
    void (*releaseKeyFile)(int handle);
    int (*syncKeyFile)(const char* name);
    int (*renameKeyFile)(const char* newName, const char* oldName, int replace);
    int (*deleteKeyFile)(const char* name);
};
const UtilityFileServices& utilityFiles();
// The INDEX action of the main loop: runs the command in the utility
// command buffer and returns to command mode.
void indexUtility();
// Runs one INDEX command text (the words after INDEX); 0 or the error.
int runIndexCommand(const char* text);

// Binds indexUtility and sortUtility into the runtime's services.
void bindSortUtilities();
