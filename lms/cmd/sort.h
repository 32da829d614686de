// The SORT utility: reads an internal data file, selects records by RECORD
// statements, sorts them by the fields of a MASK statement (the merge sort
// of idxsort.h) and writes the records, their record numbers or an index of
// the sort keys to an output file. A control file drives it:
//
//   FILE in,indir,indrive,out,outdir,outdrive,workdir,workdrive,type,collate,options...
//   ALTS RO|EQ n "chars" ...        changes the collating table
//   RECORD I|O[Y],start,length,type,lower,upper[,AND|OR]
//   SUM [text1,...,text5]           summary screen at the end
//   MASK start,length,type,order,... ends the statements of one sort
//
// Invariants:
//  1. A work record is the key fields in MASK order, each in its key form,
//     followed by the record number (4 bytes, little-endian); ordering work
//     records by compareSortKeys gives the MASK order, input order on ties.
//  2. Key forms order as unsigned bytes the way the fields order as values;
//     a descending field is complemented, never compared in reverse.
#pragma once

#include "channels.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int MAX_SORT_SELECTIONS = 20;
constexpr int MAX_SORT_FIELDS = 20;
constexpr int SORT_CONSTANT_LIMIT = 40;

// Field types of RECORD and MASK (the codes of the runtime's data conversion).
constexpr int SORT_TYPE_C = 9, SORT_TYPE_N = 17, SORT_TYPE_PD = 19, SORT_TYPE_ZD = 20, SORT_TYPE_B = 21,
              SORT_TYPE_BL = 22, SORT_TYPE_BH = 23, SORT_TYPE_L = 24;

// One RECORD statement.
struct SortSelection {
    bool include = true;        // "I"; false for "O"
    bool dateFlag = false;      // Y
    int type = SORT_TYPE_C;
    int start = 0;
    int length = 0;
    int lowerField = 0;         // position of a comparison field, 0: constant
    int upperField = 0;
    bool orNext = false;        // OR-ed with the next statement
    std::string lowerText, upperText;  // C and L constants (padding continues beyond them)
    double lowerNumber = -1e307, upperNumber = 1e307;
};

// One MASK field.
struct SortKeyField {
    int start = 0;
    int length = 0;
    int type = SORT_TYPE_C;
    char order = 'A';           // 'A' ascending, 'D' descending
    bool dateFlag = false;
};

// One sort as the statements describe it.
struct SortControl {
    bool fileSeen = false;
    std::string inputName, outputName, workFileName;  // names as built (the work file expanded)
    char outputType = 'R';      // 'R', '3', 'A', 'B' or 'I'
    bool alternate = false;     // an alternate collating sequence is in use
    int shareMode = 1;
    bool replace = false;
    int recordLength = 0;       // the input's record length (bounds every position)
    std::array<uint8_t, 256> collate{};
    std::vector<SortSelection> selections;
    std::vector<SortKeyField> fields;
    bool sum = false;
    std::string sumTexts[5];
    bool maskSeen = false;
};

// Results of parseSortStatement besides 0 and the error numbers.
constexpr int SORT_FILE_READ = -1;  // a FILE statement was read: open the input, set recordLength
constexpr int SORT_MASK_READ = -2;  // the MASK statement ended the statements of this sort

// Reads one control-file line into the control record. 0 (also for empty
// and comment lines), SORT_FILE_READ, SORT_MASK_READ or an error 7801-7853,
// 726. A FILE statement resets the record for a new sort.
int parseSortStatement(const std::string& line, SortControl& control);

// The size of a work record for the MASK fields: 4 + the field lengths + 1
// for every PD and ZD field.
int sortWorkRecordSize(const std::vector<SortKeyField>& fields);
// Builds the work record of a record (the record's bytes from position 1)
// and its record number. byteOrder: the input file's (binary fields).
void buildSortWorkRecord(const SortControl& control, const uint8_t* record, uint32_t recordNumber, int byteOrder,
                         uint8_t* out);
// Whether the RECORD statements select the record.
bool sortSelects(const SortControl& control, const uint8_t* record, int byteOrder);

// The year-2000 rule on a field in place (BASEYEAR windowing of its
// two-digit year), by the field's type.
void convertYear2000Field(int type, uint8_t* field, int length, int byteOrder);

// The output record of a work record for the output types that do not
// read the input ("B", "A", "3", "I"): 0, 726 when the record number does
// not fit its form, 7831 when out is too short.
int formatSortOutputRecord(const uint8_t* workRecord, int workSize, char outputType, uint8_t* out, int outLength);
// The bytes an output type needs of the output record ("R": the input's).
int sortOutputLength(char outputType, int inputRecordLength, int workSize);

// One text of the summary screen at its row and column.
struct SortSummaryText {
    int row;
    int column;
    std::string text;
};
// The summary screen's texts and counts in the order they are shown.
std::vector<SortSummaryText> sortSummaryLayout(const std::string (&texts)[5], int64_t read, int64_t selected,
                                               int64_t written);

// Writes one sorted work record to the output channel as its output type
// asks. 0 or an error.
int writeSortOutput(const uint8_t* workRecord, UFCB* output, UFCB* input, char outputType);
// The summary screen: texts (empty: the defaults), counts.
void showSortSummary(const std::string (&texts)[5], int64_t read, int64_t selected, int64_t written);

// The SORT action of the main loop: runs the command in the utility command
// buffer and returns to command mode.
void sortUtility();
// Runs one SORT command text (the words after SORT); 0 or the error.
int runSortCommand(const char* text);
