// The rows of the stock highlighters: one TStockLanguage per language and the
// editor's table of 45 built-in highlighters.
#include "SynHighlighterStock.h"

namespace inkora {

namespace {

constexpr const char* CPP_SYMBOLS = "~!%^&*()-+=|\\/{}[]:;<>,.?";
constexpr const char* BASIC_SYMBOLS = "&()*+,-./:;<=>\\^[]{}";
constexpr const char* PASCAL_SYMBOLS = "#$&()*+,-./:;<=>@[]^{}";

constexpr TStockLanguage ASM = {
    "x86 Assembly", "x86 Assembly Files (*.asm)|*.asm", TStockMode::Code, sfDollarHex,
    "aaa aad aam aas adc add and call cbw cdq clc cld cli cmc cmp cmps cmpsb cmpsd cmpsw cwd cwde daa das dec div "
    "enter hlt idiv imul in inc int into iret ja jae jb jbe jc jcxz je jecxz jg jge jl jle jmp jna jnae jnb jnbe "
    "jnc jne jng jnge jnl jnle jno jnp jns jnz jo jp jpe jpo js jz lahf lds lea leave les lodsb lodsd lodsw loop "
    "loope loopne loopnz loopz mov movs movsb movsd movsw movsx movzx mul neg nop not or out pop popa popad popf "
    "popfd push pusha pushad pushf pushfd rcl rcr rep repe repne repnz repz ret retf retn rol ror sahf sal sar sbb "
    "scasb scasd scasw seta setae setb setbe setc sete setg setge setl setle setna setnb setne setng setnl setnz "
    "setz shl shld shr shrd stc std sti stosb stosd stosw sub test xchg xlat xor "
    "eax ebx ecx edx esi edi ebp esp ax bx cx dx si di bp sp al ah bl bh cl ch dl dh cs ds es fs gs ss "
    "align assume byte db dd dq dt dw dword end endm endp ends equ extrn include macro offset org proc ptr public "
    "qword segment word",
    nullptr, nullptr, ";", nullptr, nullptr, nullptr, "'\"", 0, "@?$.", nullptr, "+-*/[],:()<>=",
    "Reserved Word", "; sum two registers\r\n  mov eax, 10h\r\n  add eax, ebx"};

constexpr TStockLanguage VBSCRIPT_WORDS_ROW = {
    "MS VBScript", "VBScript Files (*.vbs)|*.vbs", TStockMode::Code, sfDoubledQuoteEscape,
    "and as byref byval call case class const dim do each else elseif empty end eqv erase error exit explicit "
    "false for function get goto if imp in is let loop me mod new next not nothing null on option or preserve "
    "private property public randomize redim rem resume select set step stop sub then to true until wend while "
    "with xor",
    nullptr, nullptr, "'", "rem", nullptr, nullptr, "\"", 0, nullptr, nullptr, BASIC_SYMBOLS, "Reserved Word",
    "' greet the user\r\nDim name\r\nname = \"World\"\r\nMsgBox \"Hello \" & name"};

constexpr TStockLanguage ASP = {
    "ASP", "Active Server Pages (*.asp)|*.asp", TStockMode::Markup, sfScriptBlocks | sfDoubledQuoteEscape,
    VBSCRIPT_WORDS_ROW.keywords, nullptr, nullptr, "'", nullptr, nullptr, nullptr, "\"", 0, "-:", nullptr,
    nullptr, "Reserved Word", "<html>\r\n<% Dim n : n = 1 %>\r\n<p>Item <%= n %></p>\r\n</html>"};

constexpr TStockLanguage AWK = {
    "AWK Script", "AWK Script (*.awk)|*.awk", TStockMode::Code, sfCaseSensitive | sfVariables,
    "BEGIN END break close continue delete do else exit for func function getline if in next nextfile print "
    "printf return while",
    "atan2 cos exp fflush gsub index int length log match rand sin split sprintf sqrt srand sub substr system "
    "tolower toupper",
    "Function", "#", nullptr, nullptr, nullptr, "\"", '\\', nullptr, "$", "~!%^&*()-+=|\\/{}[]:;<>,.?",
    "Reserved Word", "# count lines\r\n{ n++ }\r\nEND { print n }"};

constexpr TStockLanguage BATCH = {
    "MS-DOS Batch", "MS-DOS Batch Files (*.bat;*.cmd)|*.bat;*.cmd", TStockMode::Batch, 0,
    "call cd chdir cls cmdextversion color copy defined del dir do echo else endlocal equ erase errorlevel "
    "exist exit for geq goto gtr if in leq lss md mkdir move neq not nul off on pause popd pushd rd ren rename "
    "rmdir set setlocal shift start title type ver",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "\"", 0, "-.", nullptr, nullptr, "Key",
    "@echo off\r\nrem copy the files\r\n:again\r\nif exist %1 copy %1 backup\\"};

constexpr TStockLanguage CSHARP = {
    "C#", "C# Files (*.cs)|*.cs", TStockMode::Code, sfCaseSensitive | sfPreprocessor,
    "abstract add alias as ascending async await base bool break by byte case catch char checked class const "
    "continue decimal default delegate descending do double dynamic else enum equals event explicit extern false "
    "finally fixed float for foreach from get global goto group if implicit in int interface internal into is "
    "join let lock long nameof namespace new null object on operator orderby out override params partial private "
    "protected public readonly ref remove return sbyte sealed select set short sizeof stackalloc static string "
    "struct switch this throw true try typeof uint ulong unchecked unsafe ushort using value var virtual void "
    "volatile when where while yield",
    nullptr, nullptr, "//", nullptr, nullptr, "/* */", "\"'", '\\', nullptr, nullptr, CPP_SYMBOLS, "Reserved Word",
    "// entry point\r\npublic static void Main() {\r\n    Console.WriteLine(\"Hello\");\r\n}"};

constexpr TStockLanguage COBOL = {
    "COBOL", "COBOL Files (*.cbl;*.cob)|*.cbl;*.cob", TStockMode::Code, 0,
    "accept access add advancing after all also alter alternate and are area ascending assign at author before "
    "binary blank block bottom by call cancel character characters class close code comp computational compute "
    "configuration contains continue copy corresponding count data date day decimal-point declaratives delete "
    "delimited delimiter depending descending display divide division down duplicates dynamic else end end-add "
    "end-call end-compute end-delete end-divide end-evaluate end-if end-multiply end-perform end-read end-return "
    "end-rewrite end-search end-start end-string end-subtract end-unstring end-write environment equal error "
    "evaluate exit extend false fd file file-control filler first for from function giving go goback greater "
    "group high-value high-values i-o identification if in index indexed initialize input input-output inspect "
    "into invalid is just justified key label leading left length less line linkage lock low-value low-values "
    "merge mode move multiply next no not numeric object-computer occurs of off on open optional or order "
    "organization output overflow perform pic picture pointer procedure program program-id quote quotes random "
    "read record records redefines relative release remainder renames replacing return returning rewrite right "
    "rounded run same search section select sentence separate sequence sequential set sign size sort source "
    "source-computer space spaces special-names standard start status stop string subtract sum table tallying "
    "test than then through thru time times to top trailing true until up upon usage use using value values "
    "varying when with working-storage write zero zeroes zeros",
    nullptr, nullptr, "*>", nullptr, nullptr, nullptr, "\"'", 0, "-", nullptr, nullptr, "Reserved Word",
    "       IDENTIFICATION DIVISION.\r\n       PROGRAM-ID. HELLO.\r\n      * greet\r\n"
    "       PROCEDURE DIVISION.\r\n           DISPLAY \"Hello\".\r\n           STOP RUN."};

constexpr TStockLanguage CPP = {
    "C/C++", "C/C++ Files (*.c,*.cpp,*.h,*.hpp,*.hh)|*.c;*.cpp;*.h;*.hpp;*.hh", TStockMode::Code,
    sfCaseSensitive | sfPreprocessor,
    "alignas alignof asm auto bool break case catch char char16_t char32_t char8_t class co_await co_return "
    "co_yield concept const const_cast consteval constexpr constinit continue decltype default delete do double "
    "dynamic_cast else enum explicit export extern false final float for friend goto if inline int long mutable "
    "namespace new noexcept nullptr operator override private protected public register reinterpret_cast "
    "requires return short signed sizeof static static_assert static_cast struct switch template this "
    "thread_local throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while",
    nullptr, nullptr, "//", nullptr, nullptr, "/* */", "\"'", '\\', nullptr, nullptr, CPP_SYMBOLS, "Reserved Word",
    "#include <stdio.h>\r\n/* entry point */\r\nint main(void) {\r\n    printf(\"%d\\n\", 42);\r\n    return 0;\r\n}"};

constexpr TStockLanguage CSS = {
    "Cascading Style Sheet", "Cascading Stylesheets (*.css)|*.css", TStockMode::Code, 0,
    "animation azimuth background background-attachment background-color background-image background-position "
    "background-repeat border border-bottom border-bottom-color border-bottom-style border-bottom-width "
    "border-collapse border-color border-left border-left-color border-left-style border-left-width "
    "border-radius border-right border-right-color border-right-style border-right-width border-spacing "
    "border-style border-top border-top-color border-top-style border-top-width border-width bottom box-sizing "
    "caption-side clear clip color content counter-increment counter-reset cursor direction display empty-cells "
    "flex float font font-family font-size font-style font-variant font-weight grid height left letter-spacing "
    "line-height list-style list-style-image list-style-position list-style-type margin margin-bottom "
    "margin-left margin-right margin-top max-height max-width min-height min-width opacity outline "
    "outline-color outline-style outline-width overflow padding padding-bottom padding-left padding-right "
    "padding-top page-break-after page-break-before page-break-inside position quotes right table-layout "
    "text-align text-decoration text-indent text-transform top transform transition unicode-bidi "
    "vertical-align visibility white-space width word-spacing z-index",
    nullptr, nullptr, nullptr, nullptr, nullptr, "/* */", "\"'", '\\', "-", nullptr, "{}:;,.#>+~()[]=*!",
    "Reserved Word", "/* headings */\r\nh1 { color: #336699; font-weight: bold; }"};

constexpr TStockLanguage IDL = {
    "CORBA IDL", "CORBA IDL files (*.idl)|*.idl", TStockMode::Code, sfCaseSensitive | sfPreprocessor,
    "abstract any attribute boolean case char const context custom default double enum exception factory FALSE "
    "fixed float in inout interface local long module native Object octet oneway out private public raises "
    "readonly sequence short string struct supports switch TRUE truncatable typedef union unsigned ValueBase "
    "valuetype void wchar wstring",
    nullptr, nullptr, "//", nullptr, nullptr, "/* */", "\"'", '\\', nullptr, nullptr, CPP_SYMBOLS, "Reserved Word",
    "// a service\r\ninterface Account {\r\n    readonly attribute long balance;\r\n};"};

constexpr TStockLanguage EIFFEL = {
    "Eiffel", "Eiffel (*.e;*.ace)|*.e;*.ace", TStockMode::Code, 0,
    "alias all and as check class create creation current debug deferred do else elseif end ensure expanded "
    "export external false feature from frozen if implies indexing infix inherit inspect invariant is like local "
    "loop not obsolete old once or precursor prefix redefine rename require rescue result retry select separate "
    "strip then true undefine unique until variant when xor",
    nullptr, nullptr, "--", nullptr, nullptr, nullptr, "\"'", '%', nullptr, nullptr, ":;,.()[]{}+-*/=<>^!?",
    "Reserved Word", "-- a greeting\r\nclass HELLO\r\ncreate make\r\nfeature\r\n    make do print (\"Hi%N\") end\r\nend"};

constexpr TStockLanguage DFM = {
    "Borland Forms", "Borland Form Files (*.dfm;*.xfm)|*.dfm;*.xfm", TStockMode::Code, sfHashCharCodes,
    "end false inherited inline item object true",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "'", 0, nullptr, nullptr, "=<>()[]{},.:+-",
    "Reserved Word", "object Form1: TForm1\r\n  Caption = 'Form1'\r\n  Width = 320\r\nend"};

constexpr TStockLanguage FORTRAN = {
    "Fortran", "Fortran Files (*.for)|*.for", TStockMode::Code, 0,
    "allocatable allocate assign backspace block call case character close common complex contains continue "
    "cycle data deallocate default dimension do double else elseif elsewhere end enddo endif entry equivalence "
    "exit external format function go goto if implicit in include inout integer intent interface intrinsic kind "
    "logical module namelist none nullify only open operator optional out parameter pause pointer precision "
    "print private procedure program public read real recursive result return rewind save select sequence stop "
    "subroutine target then to type use where while write",
    nullptr, nullptr, "!", nullptr, "C c *", nullptr, "'\"", 0, nullptr, nullptr, "=+-*/(),:.<>%",
    "Reserved Word", "C     a sum\r\n      PROGRAM SUM\r\n      INTEGER I\r\n      I = 1 + 2 ! three\r\n      END"};

constexpr TStockLanguage FOXPRO = {
    "Foxpro", "Foxpro Files (*.prg)|*.prg", TStockMode::Code, 0,
    "accept activate alter and append array average begin blank bottom browse calculate call cancel case clear "
    "close continue copy count create declare define delete dimension display do else endcase enddo endfor endif "
    "endproc endscan endtext endwith erase exit export external for function gather go goto hide if import index "
    "input insert join keyboard label list local locate loop menu modify move next not on or otherwise pack "
    "parameters pop private procedure public push quit read recall reindex release rename replace report "
    "restore resume retry return run save scan scatter seek select set show skip sort store sum suspend text to "
    "top total type unlock update use wait while with zap",
    nullptr, nullptr, "&&", "* note", nullptr, nullptr, "\"'", 0, nullptr, nullptr, "=+-*/()[],.<>!#$%^@",
    "Reserved Word", "* list the customers\r\nUSE customers\r\nSCAN\r\n   ? name && print\r\nENDSCAN"};

constexpr TStockLanguage HTML = {
    "HTML", "HTML Document (*.htm,*.html)|*.htm;*.html", TStockMode::Markup, sfKnownTagsOnly,
    "a abbr acronym address applet area article aside audio b base basefont bdi bdo big blockquote body br "
    "button canvas caption center cite code col colgroup data datalist dd del details dfn dialog dir div dl dt "
    "em embed fieldset figcaption figure font footer form frame frameset h1 h2 h3 h4 h5 h6 head header hr html "
    "i iframe img input ins kbd label legend li link main map mark menu meta meter nav noframes noscript object "
    "ol optgroup option output p param picture pre progress q rp rt ruby s samp script section select small "
    "source span strike strong style sub summary sup svg table tbody td template textarea tfoot th thead time "
    "title tr track tt u ul var video wbr",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "\"'", 0, "-:", nullptr, "<>/=", "Reserved Word",
    "<!-- page -->\r\n<html>\r\n<body bgcolor=\"white\">\r\n<p>Fish &amp; chips</p>\r\n</body>\r\n</html>"};

constexpr TStockLanguage INI = {
    "INI", "INI Files (*.ini)|*.ini", TStockMode::Ini, 0,
    "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "\"'", 0, nullptr, nullptr, "=", "Key",
    "; settings\r\n[Editor]\r\nFont=Courier New\r\nSize=10"};

constexpr TStockLanguage INNO = {
    "Inno Setup Script", "Inno Setup Scripts (*.iss)|*.iss", TStockMode::Code, sfSectionLines | sfPreprocessor,
    "AfterInstall AppId AppName AppPublisher AppPublisherURL AppSupportURL AppUpdatesURL AppVerName AppVersion "
    "ArchitecturesInstallIn64BitMode Attribs BeforeInstall Check Components Compression DefaultDirName "
    "DefaultGroupName Description DestDir DestName Filename Flags GroupDescription IconFilename InfoAfterFile "
    "InfoBeforeFile Languages LicenseFile MessagesFile MinVersion Name OnlyBelowVersion OutputBaseFilename "
    "OutputDir Parameters Permissions PrivilegesRequired Root SetupIconFile SolidCompression Source StatusMsg "
    "Subkey Tasks Type Types UninstallDisplayIcon ValueData ValueName ValueType WorkingDir "
    "and begin case const do else end except finally for function if in not of or procedure repeat then to try "
    "until var while",
    nullptr, nullptr, "//", ";", nullptr, "{ }", "\"'", 0, nullptr, nullptr, ":;=,.()[]+-*/<>",
    "Reserved Word", "; setup of the program\r\n[Setup]\r\nAppName=My Program\r\n[Files]\r\n"
    "Source: \"prog.exe\"; DestDir: \"{app}\""};

constexpr TStockLanguage JAVA = {
    "Java", "Java Files (*.java)|*.java", TStockMode::Code, sfCaseSensitive,
    "abstract assert boolean break byte case catch char class const continue default do double else enum extends "
    "false final finally float for goto if implements import instanceof int interface long native new null "
    "package permits private protected public record return sealed short static strictfp super switch "
    "synchronized this throw throws transient true try var void volatile while yield",
    nullptr, nullptr, "//", nullptr, nullptr, "/* */", "\"'", '\\', nullptr, nullptr, CPP_SYMBOLS, "Reserved Word",
    "/* entry point */\r\npublic static void main(String[] args) {\r\n    System.out.println(\"Hello\");\r\n}"};

constexpr TStockLanguage JSCRIPT = {
    "Javascript", "Javascript Files (*.js)|*.js", TStockMode::Code, sfCaseSensitive,
    "async await break case catch class const continue debugger default delete do else export extends false "
    "finally for function get if import in instanceof let new null of return set static super switch this throw "
    "true try typeof undefined var void while with yield",
    nullptr, nullptr, "//", nullptr, nullptr, "/* */", "\"'`", '\\', "$", nullptr, CPP_SYMBOLS, "Reserved Word",
    "// greet\r\nfunction greet(name) {\r\n    return 'Hello ' + name;\r\n}"};

constexpr TStockLanguage MSG = {
    "Msg", "Msg Files (*.msg)|*.msg", TStockMode::Code, 0,
    "anychar background beginproc chars description enclosedby endchars endproc endsamplesource foreground "
    "identstart keys samplesource sensitive storagename style symbolset tokentypes",
    nullptr, nullptr, nullptr, nullptr, nullptr, "{ }", "'", 0, nullptr, nullptr, "|<>=,.:;()[]",
    "Reserved Word", "TSynSampleSyn   {class name}\r\ntk              {token prefix}\r\nIdentStart 'a'..'z':: 'a'..'z'::"};

constexpr TStockLanguage MODULA3 = {
    "Modula-3", "Modula-3 Files (*.m3)|*.m3", TStockMode::Code, sfCaseSensitive,
    "AND ANY ARRAY AS BEGIN BITS BRANDED BY CASE CONST DIV DO ELSE ELSIF END EVAL EXCEPT EXCEPTION EXIT EXPORTS "
    "FINALLY FOR FROM GENERIC IF IMPORT IN INTERFACE LOCK LOOP METHODS MOD MODULE NOT OBJECT OF OR OVERRIDES "
    "PROCEDURE RAISE RAISES READONLY RECORD REF REPEAT RETURN REVEAL ROOT SET THEN TO TRY TYPE TYPECASE UNSAFE "
    "UNTIL UNTRACED VALUE VAR WHILE WITH",
    nullptr, nullptr, nullptr, nullptr, nullptr, "(* *) <* *>", "\"'", '\\', nullptr, nullptr, "+-*/=#<>&^.,;:()[]{}|",
    "Reserved Word", "(* greeting *)\r\nMODULE Main;\r\nIMPORT IO;\r\nBEGIN IO.Put(\"Hello\\n\") END Main."};

constexpr TStockLanguage PASCAL = {
    "Object Pascal", "Pascal Files (*.pas,*.pp,*.dpr,*.dpk,*.inc)|*.pas;*.pp;*.dpr;*.dpk;*.inc", TStockMode::Code,
    sfDollarHex | sfHashCharCodes | sfDoubledQuoteEscape,
    "absolute abstract and array as asm assembler automated begin case cdecl class const constructor contains "
    "default deprecated destructor dispid dispinterface div do downto dynamic else end except export exports "
    "external far file final finalization finally for forward function goto if implementation implements in "
    "index inherited initialization inline interface is label library message mod name near nil nodefault not "
    "object of on or out overload override package packed pascal platform private procedure program property "
    "protected public published raise read readonly record register reintroduce repeat requires resourcestring "
    "safecall sealed set shl shr stdcall stored string then threadvar to try type unit until uses var virtual "
    "while with write writeonly xor",
    nullptr, nullptr, "//", nullptr, nullptr, "{ } (* *)", "'", 0, nullptr, nullptr, PASCAL_SYMBOLS,
    "Reserved Word", "{ a greeting }\r\nprogram Hello;\r\nbegin\r\n  WriteLn('Hello'#13#10, $FF); // done\r\nend."};

constexpr TStockLanguage PERL = {
    "Perl", "Perl Files (*.pl,*.pm,*.cgi)|*.pl;*.pm;*.cgi", TStockMode::Code,
    sfCaseSensitive | sfVariables | sfMultiLineStrings,
    "BEGIN END bless chomp chop chr close cmp defined delete die do each else elsif eq eval exists for foreach ge "
    "goto grep gt if join keys last lc le length local lt m map my ne next no not open or ord our package pop "
    "print printf push q qq qw redo ref require return reverse s shift sort splice split sprintf sub substr tr uc "
    "undef unless unshift until use values wantarray warn while xor y",
    nullptr, nullptr, "#", nullptr, nullptr, nullptr, "\"'`", '\\', nullptr, "$@%", "~!%^&*()-+=|\\/{}[]:;<>,.?",
    "Reserved Word", "# greet\r\nmy $name = 'World';\r\nprint \"Hello $name\\n\";"};

constexpr TStockLanguage PHP = {
    "PHP", "PHP Files (*.php,*.php3,*.phtml,*.inc)|*.php;*.php3;*.phtml;*.inc", TStockMode::Code,
    sfVariables | sfMultiLineStrings,
    "abstract and array as break callable case catch class clone const continue declare default do echo else "
    "elseif empty enddeclare endfor endforeach endif endswitch endwhile eval exit extends false final finally fn "
    "for foreach function global goto if implements include include_once instanceof insteadof interface isset "
    "list match namespace new null or parent print private protected public readonly require require_once "
    "return self static switch throw trait true try unset use var while xor yield",
    nullptr, nullptr, "// #", nullptr, nullptr, "/* */", "\"'", '\\', nullptr, "$", CPP_SYMBOLS, "Reserved Word",
    "<?php\r\n// greet\r\n$name = 'World';\r\necho \"Hello $name\";\r\n?>"};

constexpr TStockLanguage PYTHON = {
    "Python", "Python Files (*.py)|*.py", TStockMode::Code, sfCaseSensitive | sfTripleQuotes,
    "False None True and as assert async await break class continue def del elif else except exec finally for "
    "from global if import in is lambda nonlocal not or pass print raise return try while with yield",
    nullptr, nullptr, "#", nullptr, nullptr, nullptr, "\"'", '\\', nullptr, nullptr, "~!%^&*()-+=|/{}[]:;<>,.@",
    "Reserved Word", "# greet\r\ndef greet(name):\r\n    \"\"\"Say hello.\"\"\"\r\n    return 'Hello ' + name"};

constexpr TStockLanguage RC = {
    "Resource", "Resource Files (*.rc)|*.rc", TStockMode::Code, sfPreprocessor,
    "ACCELERATORS ALT ASCII AUTO3STATE AUTOCHECKBOX AUTORADIOBUTTON BEGIN BITMAP BLOCK CAPTION CHARACTERISTICS "
    "CHECKBOX CLASS COMBOBOX CONTROL CTEXT CURSOR DEFPUSHBUTTON DIALOG DIALOGEX DISCARDABLE EDITTEXT END EXSTYLE "
    "FILEFLAGS FILEFLAGSMASK FILEOS FILESUBTYPE FILETYPE FILEVERSION FIXED FONT GROUPBOX ICON IMPURE LANGUAGE "
    "LISTBOX LOADONCALL LTEXT MENU MENUEX MENUITEM MESSAGETABLE MOVEABLE NOINVERT NONSHARED POPUP PRELOAD "
    "PRODUCTVERSION PURE PUSHBOX PUSHBUTTON RADIOBUTTON RCDATA RTEXT SCROLLBAR SEPARATOR SHARED SHIFT STATE3 "
    "STRINGTABLE STYLE VALUE VERSION VERSIONINFO VIRTKEY",
    nullptr, nullptr, "//", nullptr, nullptr, "/* */", "\"", '\\', nullptr, nullptr, CPP_SYMBOLS, "Reserved Word",
    "#include \"resource.h\"\r\n// the about box\r\nIDD_ABOUT DIALOG 0, 0, 180, 60\r\nCAPTION \"About\"\r\nBEGIN\r\nEND"};

constexpr TStockLanguage RUBY = {
    "Ruby", "Ruby Files (*.rb;*.rbw)|*.rb;*.rbw", TStockMode::Code,
    sfCaseSensitive | sfVariables | sfMultiLineStrings,
    "BEGIN END __FILE__ __LINE__ alias and attr_accessor attr_reader attr_writer begin break case class def "
    "defined? do else elsif end ensure false for if in include lambda module next nil not or proc puts redo "
    "require rescue retry return self super then true undef unless until when while yield",
    nullptr, nullptr, "#", nullptr, nullptr, nullptr, "\"'`", '\\', "?!", "$@", "~!%^&*()-+=|\\/{}[]:;<>,.?",
    "Reserved Word", "# greet\r\ndef greet(name)\r\n  puts \"Hello #{name}\"\r\nend"};

constexpr TStockLanguage SQL = {
    "SQL", "SQL Files (*.sql)|*.sql", TStockMode::Code, sfDoubledQuoteEscape,
    "ABSOLUTE ACTION ADD ALL ALLOCATE ALTER AND ANY ARE AS ASC ASSERTION AT AUTHORIZATION AVG BEGIN BETWEEN BIT "
    "BOTH BY CASCADE CASCADED CASE CAST CATALOG CHAR CHARACTER CHECK CLOSE COALESCE COLLATE COLUMN COMMIT "
    "CONNECT CONNECTION CONSTRAINT CONSTRAINTS CONTINUE CONVERT CORRESPONDING COUNT CREATE CROSS CURRENT "
    "CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER CURSOR DATE DAY DEALLOCATE DEC DECIMAL DECLARE "
    "DEFAULT DEFERRABLE DEFERRED DELETE DESC DESCRIBE DISCONNECT DISTINCT DOMAIN DOUBLE DROP ELSE END ESCAPE "
    "EXCEPT EXCEPTION EXEC EXECUTE EXISTS EXTERNAL EXTRACT FALSE FETCH FIRST FLOAT FOR FOREIGN FOUND FROM FULL "
    "GET GLOBAL GO GOTO GRANT GROUP HAVING HOUR IDENTITY IMMEDIATE IN INDEX INNER INPUT INSENSITIVE INSERT INT "
    "INTEGER INTERSECT INTERVAL INTO IS ISOLATION JOIN KEY LANGUAGE LAST LEADING LEFT LEVEL LIKE LIMIT LOCAL "
    "LOWER MATCH MAX MIN MINUTE MODULE MONTH NAMES NATIONAL NATURAL NCHAR NEXT NO NOT NULL NULLIF NUMERIC OF ON "
    "ONLY OPEN OPTION OR ORDER OUTER OUTPUT OVERLAPS PARTIAL POSITION PRECISION PREPARE PRESERVE PRIMARY PRIOR "
    "PRIVILEGES PROCEDURE PUBLIC READ REAL REFERENCES RELATIVE RESTRICT REVOKE RIGHT ROLLBACK ROWS SCHEMA SCROLL "
    "SECOND SECTION SELECT SESSION SET SIZE SMALLINT SOME SQL SUBSTRING SUM TABLE TEMPORARY THEN TIME TIMESTAMP "
    "TO TRAILING TRANSACTION TRIM TRUE UNION UNIQUE UNKNOWN UPDATE UPPER USAGE USER USING VALUE VALUES VARCHAR "
    "VARYING VIEW WHEN WHERE WITH WORK WRITE YEAR ZONE",
    nullptr, nullptr, "--", nullptr, nullptr, "/* */", "'\"", 0, nullptr, nullptr, "=<>+-*/%(),.;|",
    "Reserved Word", "-- the customers of one town\r\nSELECT name, town\r\n  FROM customers\r\n WHERE town = 'Bern';"};

constexpr TStockLanguage TCLTK = {
    "Tcl/Tk", "Tcl/Tk Files (*.tcl)|*.tcl", TStockMode::Code, sfCaseSensitive | sfVariables | sfMultiLineStrings,
    "after append array auto_execok auto_import auto_load auto_mkindex auto_qualify auto_reset bgerror binary bind "
    "break button canvas case catch cd checkbutton clock close concat continue destroy encoding entry eof error "
    "eval event exec exit expr fblocked fconfigure fcopy file fileevent flush focus for foreach format frame gets "
    "glob global grab grid history if image incr info interp join label lappend lindex linsert list listbox "
    "llength load lrange lreplace lsearch lset lsort menu menubutton message namespace open pack package pid place "
    "proc puts pwd radiobutton raise read regexp regsub rename return scale scan scrollbar seek set socket source "
    "split string subst switch tell text time tk tkwait toplevel trace unknown unset update uplevel upvar "
    "variable vwait while winfo wm",
    nullptr, nullptr, "#", nullptr, nullptr, nullptr, "\"", '\\', nullptr, "$", "~!%^&*()-+=|\\/{}[]:;<>,.?",
    "Reserved Word", "# greet\r\nset name World\r\nputs \"Hello $name\""};

constexpr TStockLanguage TEX = {
    "TeX", "TeX Files (*.tex)|*.tex", TStockMode::TeX, 0,
    "", nullptr, "Control Sequence", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
    "Reserved Word", "% a title\r\n\\section{Introduction}\r\nSome \\emph{text} here."};

constexpr TStockLanguage GENERAL = {
    "General", "Text Files (*.txt)|*.txt", TStockMode::Code, 0,
    "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
    "~!%^&*()-+=|\\/{}[]:;<>,.?\"'", "Reserved Word", "Plain text, 42 lines."};

constexpr TStockLanguage SHELL = {
    "UNIX Shell Script", "UNIX Shell Scripts (*.sh)|*.sh", TStockMode::Code,
    sfCaseSensitive | sfVariables | sfMultiLineStrings,
    "alias break case cd continue declare do done echo elif else esac eval exec exit export false fi for "
    "function if in kill let local printf pwd read readonly return select set shift source test then time trap "
    "true typeset unalias unset until wait while",
    nullptr, nullptr, "#", nullptr, nullptr, nullptr, "\"'`", '\\', "-", "$", "~!%^&*()-+=|\\/{}[]:;<>,.?",
    "Reserved Word", "#!/bin/sh\r\n# greet\r\nname=World\r\necho \"Hello $name\""};

constexpr TStockLanguage VB = {
    "Visual Basic", "Visual Basic Files (*.bas)|*.bas", TStockMode::Code, sfDoubledQuoteEscape,
    "alias and any as attribute begin boolean byref byte byval call case class const currency date declare "
    "defbool defbyte defcur defdate defdbl defint deflng defobj defsng defstr defvar dim do double each else "
    "elseif empty end enum eqv erase error event exit explicit false for friend function get global gosub goto "
    "if imp implements in integer is let lib like long loop me mod new next not nothing null object on optional "
    "option or paramarray preserve private property public raiseevent randomize redim rem resume return select "
    "set single static step stop string sub then to true type typeof until variant wend while with withevents "
    "xor",
    nullptr, nullptr, "'", "rem", nullptr, nullptr, "\"", 0, nullptr, nullptr, BASIC_SYMBOLS, "Reserved Word",
    "' greet the user\r\nPublic Sub Greet(ByVal Name As String)\r\n    MsgBox \"Hello \" & Name\r\nEnd Sub"};

constexpr TStockLanguage VRML = {
    "Vrml97", "Vrml97/X3D World (*.wrl;*.wrml;*.vrl;*.vrml;*.x3d)|*.wrl;*.wrml;*.vrl;*.vrml;*.x3d",
    TStockMode::Code, sfCaseSensitive,
    "Anchor Appearance AudioClip Background Billboard Box Collision Color ColorInterpolator Cone Coordinate "
    "CoordinateInterpolator Cylinder CylinderSensor DEF DirectionalLight ElevationGrid EXTERNPROTO Extrusion FALSE "
    "Fog FontStyle Group IS ImageTexture IndexedFaceSet IndexedLineSet Inline LOD Material MovieTexture NULL "
    "NavigationInfo Normal NormalInterpolator OrientationInterpolator PROTO PixelTexture PlaneSensor PointLight "
    "PointSet PositionInterpolator ProximitySensor ROUTE ScalarInterpolator Script Shape Sound Sphere "
    "SphereSensor SpotLight Switch TO TRUE Text TextureCoordinate TextureTransform TimeSensor TouchSensor "
    "Transform USE Viewpoint VisibilitySensor WorldInfo eventIn eventOut exposedField field",
    nullptr, nullptr, "#", nullptr, nullptr, nullptr, "\"", '\\', nullptr, nullptr, "{}[],.", "Reserved Word",
    "#VRML V2.0 utf8\r\nShape {\r\n  geometry Box { size 2 2 2 }\r\n}"};

constexpr TStockLanguage XML = {
    "XML", "XML Document (*.xml,*.xsd,*.xsl,*.xslt,*.dtd)|*.xml;*.xsd;*.xsl;*.xslt;*.dtd", TStockMode::Markup, 0,
    "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "\"'", 0, "-:.", nullptr, "<>/=", "Reserved Word",
    "<?xml version=\"1.0\"?>\r\n<!-- the list -->\r\n<items count=\"2\">\r\n  <item>one &amp; two</item>\r\n</items>"};

constexpr TStockLanguage APACHE = {
    "Apache Config", "Apache Config (*.conf,*.htaccess)|*.conf;*.htaccess", TStockMode::Code, 0,
    "AccessFileName AddDefaultCharset AddEncoding AddHandler AddLanguage AddType Alias AliasMatch Allow "
    "AllowOverride AuthName AuthType AuthUserFile BrowserMatch CustomLog DefaultType Deny Directory DirectoryIndex "
    "DirectoryMatch DocumentRoot ErrorDocument ErrorLog ExpiresActive ExpiresByType ExpiresDefault Files "
    "FilesMatch Group Header HostnameLookups IfDefine IfModule Include KeepAlive KeepAliveTimeout Listen LoadModule "
    "Location LocationMatch LogFormat LogLevel MaxClients MaxKeepAliveRequests MaxRequestsPerChild "
    "MaxSpareServers MinSpareServers NameVirtualHost Options Order PidFile Redirect RedirectMatch Require "
    "RewriteBase RewriteCond RewriteEngine RewriteRule ScriptAlias ServerAdmin ServerAlias ServerName ServerRoot "
    "ServerSignature ServerTokens SetEnv SetHandler StartServers Timeout TypesConfig User UserDir VirtualHost",
    nullptr, nullptr, nullptr, "#", nullptr, nullptr, "\"", '\\', nullptr, nullptr, "<>/", "Reserved Word",
    "# the main site\r\n<VirtualHost *:80>\r\n    ServerName example.org\r\n    DocumentRoot \"/var/www\"\r\n</VirtualHost>"};

constexpr TStockLanguage FORTH = {
    "Forth", "Forth Files (*.4th,*.fth)|*.4th;*.fth", TStockMode::BlankWords, 0,
    "! # #> #s ' * */ */mod + +! +loop , - . / /mod 0< 0= 1+ 1- 2! 2* 2/ 2@ 2drop 2dup 2over 2swap : ; < <# = > "
    ">body >in >number >r ?dup @ abort abs accept align aligned allot and base begin bl c! c, c@ cell+ cells char "
    "char+ chars constant count cr create decimal depth do does> drop dup else emit evaluate execute exit fill "
    "find fm/mod here hold i if immediate invert j key leave literal loop lshift m* max min mod move negate or "
    "over postpone quit r> r@ recurse repeat rot rshift s>d sign sm/rem source space spaces state swap then type "
    "u. u< um* um/mod unloop until variable while word xor [ ['] [char] ]",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, "Reserved Word",
    "\\ square a number\r\n: square ( n -- n*n ) dup * ;\r\n5 square . .\" done\""};

constexpr TStockLanguage MINDSCRIPT = {
    "MindScript", "MindScript Files (*.rcx2)|*.rcx2", TStockMode::Code, sfCaseSensitive,
    "abort acquire break case catch const continue default do else false for if int monitor repeat return start "
    "stop sub switch task true until void while",
    nullptr, nullptr, "//", nullptr, nullptr, "/* */", "\"", '\\', nullptr, nullptr, CPP_SYMBOLS, "Reserved Word",
    "// drive forward\r\ntask main() {\r\n    repeat (4) { start drive; }\r\n}"};

constexpr TStockLanguage LFM = {
    "Lazarus Form", "Lazarus Form Files (*.lfm)|*.lfm", TStockMode::Code, sfHashCharCodes,
    "end false inherited inline item object true",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "'", 0, nullptr, nullptr, "=<>()[]{},.:+-",
    "Reserved Word", "object Form1: TForm1\r\n  Caption = 'Form1'\r\nend"};

constexpr TStockLanguage LDRAW = {
    "LEGO LDraw", "LEGO LDraw Files (*.ldr)|*.ldr", TStockMode::Code, 0,
    "author bfc ccw certify clear clip cw invertnext name noclip nocertify pause print save step write",
    nullptr, nullptr, "//", nullptr, nullptr, nullptr, nullptr, 0, "-.", nullptr, nullptr, "Reserved Word",
    "0 // a brick\r\n0 Name: brick.ldr\r\n1 4 0 0 0 1 0 0 0 1 0 0 0 1 3001.dat\r\n0 STEP"};

constexpr TStockLanguage COAS = {
    "COAS Product Manager Report", "COAS Product Manager Report (*.rdf)|*.rdf", TStockMode::Code, 0,
    "and begin detail else end field footer group header if not or page report section then",
    nullptr, nullptr, "//", nullptr, nullptr, "{ }", "\"'", 0, nullptr, nullptr, "=<>+-*/(),.;:", "Reserved Word",
    "// stock report\r\nreport Stock\r\n  field Name\r\nend"};

constexpr TStockLanguage SEMANTA = {
    "Semanta DD", "Semanta Data Dictionary Files (*.sdd)|*.sdd", TStockMode::Code, 0,
    "begin database end entity field fields foreign index key owner partition pattern primary relation sequence "
    "superclass table unique view",
    nullptr, nullptr, "//", nullptr, nullptr, "{ }", "\"'", 0, nullptr, nullptr, "=<>+-*/(),.;:[]", "Reserved Word",
    "// customers\r\ndatabase Shop\r\ntable Customer\r\n  field Name\r\nend"};

constexpr TStockLanguage SML = {
    "Standard ML", "Standard ML Files (*.sml)|*.sml", TStockMode::Code, sfCaseSensitive,
    "abstype and andalso as case datatype do else end eqtype exception fn fun functor handle if in include infix "
    "infixr let local nonfix of op open orelse raise rec sharing sig signature struct structure then type val "
    "where while with withtype",
    nullptr, nullptr, nullptr, nullptr, nullptr, "(* *)", "\"", '\\', "'", nullptr, "!%&$#+-/:<=>?@\\~`^|*()[]{},;.",
    "Reserved Word", "(* factorial *)\r\nfun fact 0 = 1\r\n  | fact n = n * fact (n - 1)"};

constexpr TStockLanguage KIX = {
    "KiXtart", "KiXtart Scripts (*.kix)|*.kix", TStockMode::Code, sfVariables,
    "beep big break call case cd cls color cookie1 copy debug del dim display do each else endfunction endif "
    "endselect exit flushkb for function get gets global go gosub goto if include loop md next password play quit "
    "rd redim return run select set setl setm settime shell sleep small until use while",
    nullptr, nullptr, ";", nullptr, nullptr, nullptr, "\"'", 0, nullptr, "$@", "=<>+-*/(),.&|",
    "Reserved Word", "; greet\r\n$name = @USERID\r\nIf $name <> \"\"\r\n    ? \"Hello \" + $name\r\nEndIf"};

}  // namespace

const std::array<TStockHighlighter, STOCK_HIGHLIGHTER_COUNT> STOCK_HIGHLIGHTERS = {{
    {"SynAsmSyn1", "asm", 2, 7, &ASM},
    {"SynASPSyn1", "asp", 4, -1, &ASP},
    {"SynAWKSyn1", "awk", 3, 8, &AWK},
    {"SynBatSyn1", "bat", 2, -1, &BATCH},
    {"SynLumoraSyn1", "qds", 5, 15, nullptr},
    {"SynCSSyn1", "cs", 4, 9, &CSHARP},
    {"SynCobolSyn1", "cbl", 4, -1, &COBOL},
    {"SynCppSyn1", "cpp", 4, 9, &CPP},
    {"SynCssSyn1", "css", 2, 6, &CSS},
    {"SynIdlSyn1", "idl", 3, 9, &IDL},
    {"SynEiffelSyn1", "e", 3, 6, &EIFFEL},
    {"SynDfmSyn1", "dfm", 2, 7, &DFM},
    {"SynFortranSyn1", "for", 2, 7, &FORTRAN},
    {"SynFoxproSyn1", "prg", 2, 7, &FOXPRO},
    {"SynHTMLSyn1", "htm", 3, 6, &HTML},
    {"SynIniSyn1", "ini", 3, 8, &INI},
    {"SynInnoSyn1", "iss", 3, 11, &INNO},
    {"SynJavaSyn1", "java", 4, 9, &JAVA},
    {"SynJScriptSyn1", "js", 2, 7, &JSCRIPT},
    {"SynMsgSyn1", "msg", 2, 6, &MSG},
    {"SynM3Syn1", "m3", 2, 9, &MODULA3},
    {"SynPasSyn1", "pas", 3, 8, &PASCAL},
    {"SynPerlSyn1", "pl", 9, 12, &PERL},
    {"SynPHPSyn1", "php", 2, 7, &PHP},
    {"SynPythonSyn1", "py", 2, 7, &PYTHON},
    {"SynRCSyn1", "rc", 3, 8, &RC},
    {"SynRubySyn1", "rb", 2, 8, &RUBY},
    {"SynSQLSyn1", "sql", 6, 13, &SQL},
    {"SynTclTkSyn1", "tcl", 2, 8, &TCLTK},
    {"SynTeXSyn1", "tex", -1, -1, &TEX},
    {"SynGeneralSyn1", "txt", 2, 8, &GENERAL},
    {"SynUNIXShellScriptSyn1", "sh", 2, 8, &SHELL},
    {"SynVBScriptSyn1", "vbs", 2, 7, &VBSCRIPT_WORDS_ROW},
    {"SynVBSyn1", "bas", 2, 7, &VB},
    {"SynVrml97Syn1", "vrml", 2, 7, &VRML},
    {"SynXMLSyn1", "xml", -1, 13, &XML},
    {"SynApacheSyn1", "conf", 3, 8, &APACHE},
    {"SynForthSyn1", "4th", 16, 29, &FORTH},
    {"SynMindScriptSyn1", "rcx2", 5, 10, &MINDSCRIPT},
    {"SynLFMSyn1", "lfm", 2, 7, &LFM},
    {"SynLDRSyn1", "ldr", 5, -1, &LDRAW},
    {"SynCPMSyn1", "rdf", 2, 7, &COAS},
    {"SynSDDSyn1", "sdd", 2, 7, &SEMANTA},
    {"SynSMLSyn1", "sml", 3, 9, &SML},
    {"SynKixSyn1", "kix", 2, 8, &KIX},
}};

}  // namespace inkora
