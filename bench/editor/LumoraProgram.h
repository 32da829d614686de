// A generated Lumora program for the editor's benchmarks: numbered lines of
// every construct the tokenizer knows, in the mix of a business program.
#pragma once

#include <cstdio>
#include <string>

namespace bench_editor {

// lines numbered lines, each ended by CR LF; single-byte (CP1252) text.
inline std::string LumoraProgram(int lines) {
    static const char* const shapes[] = {
        "%05d LET TOTAL(%d)=TOTAL(%d)+QTY*PRICE*1.075E0 ! running sum %d",
        "%05d PRINT #%d,FIELDS \"%d,%d,C 30,UT,N\": CUSTOMER$(1:30)",
        "%05d L%d: FORM POS 1,C 8,PD 4.2,N 6,C 40,X 2",
        "%05d IF CMDKEY=%d OR FKEY=99 THEN GOTO %05d ELSE GOSUB DONE",
        "%05d REM ---- section %d of the monthly statement ----",
        "%05d DEF FNROUND%d(X)=INT(X*100+.5)/100 !:",
        "      LIBRARY \"utilities\": FNFORMAT%d, FNPAD$",
        "%05d READ #%d,USING L%d,KEY=KEY$: NAME$,AMOUNT,DATE$ NOKEY %05d",
        "%05d LET MSG$=\"Kunde \"&TRIM$(NAME$)&\" f\xfcr Datum \"&DATE$(DAYS(D),\"mm/dd/ccyy\")",
        "%05d FOR I=1 TO UDIM(ITEMS$) : LET A$=UPRC$(ITEMS$(I)) : NEXT I",
    };
    std::string text;
    text.reserve(size_t(lines) * 60);
    char line[256];
    for (int n = 1; n <= lines; ++n) {
        int number = n % 99999 + 1;
        std::snprintf(line, sizeof line, shapes[n % 10], number, n % 9 + 1, n % 97 + 1,
                      number > 1 ? number - 1 : 1);
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace bench_editor
