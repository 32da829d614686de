// Database access through ODBC on a real SQLite database file: connecting
// and disconnecting, SQL channels running prepared and direct statements,
// fetching into numbers, strings and timestamp values, the conversion
// errors, diagnostics, one channel per connection, the STATUS catalogue and
// that no password reaches the log.
#include "sqlaccess.h"

#include "bopen.h"
#include "channels.h"
#include "dates.h"
#include "file.h"
#include "file_os.h"
#include "lmssl.h"
#include "logger.h"
#include "saved_state.h"
#include "settings.h"
#include "sqltime.h"
#include "startup.h"
#include "status.h"
#include "temp_drive.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The SQLite driver leaks a small block on every connect by data source
// name (inside its own SQLConnect, through the installer library); the leak
// checker is told to ignore what those libraries leak.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libsqlite3odbc.so\nleak:libodbcinst.so\n";
}

namespace {

// Keeps the driver and the installer library loaded once a connection has
// loaded them, so that leak reports can name their frames.
int pinModule(struct dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name && (std::strstr(name, "sqlite3odbc") || std::strstr(name, "odbcinst")))
        ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    return 0;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

SqlValue number(double n = 0) {
    SqlValue v;
    v.number = n;
    return v;
}

// A string element with its own storage.
struct Text {
    std::vector<char> storage;
    SqlValue value;
    explicit Text(int capacity, const std::string& initial = {}) : storage(size_t(capacity) + 1, 0) {
        value.isString = true;
        value.text = storage.data();
        value.capacity = capacity;
        std::memcpy(value.text, initial.data(), std::min(initial.size(), size_t(capacity)));
        value.length = int32_t(std::min(initial.size(), size_t(capacity)));
    }
    std::string str() const { return std::string(value.text, size_t(value.length)); }
};

double dayNumber(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    double days = 0;
    EXPECT_EQ(toDays(y / 100, y % 100, mo, d, h, mi, s, 0, &days), 0);
    return days;
}

Text timestampText(double days) {
    Text t(TIMESTAMP_VALUE_LENGTH);
    makeTimestampValue(days, t.value.text);
    t.value.length = TIMESTAMP_VALUE_LENGTH;
    return t;
}

// The driver manager's settings for this process: the driver as the system
// names it (kept loaded so that leak reports can name what they find) and
// data source LMTEST on a SQLite file. The driver manager finds its files
// once per process, so every test uses the same folder; it goes when the
// process that made it exits (not a forked child of a death test).
const std::string& odbcFolder() {
    static const pid_t maker = ::getpid();
    // Never destroyed: the clean-up at exit still reads it.
    static const std::string* folder = [] {
        char pattern[] = "/tmp/lmodbcXXXXXX";
        auto* made = new std::string(::mkdtemp(pattern) ? pattern : "");
        if (!made->empty()) {
            std::ofstream(*made + "/odbcinst.ini") << "[SQLite3]\nDriver=libsqlite3odbc.so\nDontDLClose=1\n";
            std::ofstream(*made + "/odbc.ini") << "[LMTEST]\nDriver=SQLite3\nDatabase=" << *made << "/test.db\n";
            std::atexit([] {
                if (::getpid() == maker) std::filesystem::remove_all(odbcFolder());
            });
        }
        return made;
    }();
    return *folder;
}

// A fresh SQLite database file, named by data source LMTEST, and a log file.
class SqlAccess : public ::testing::Test {
  protected:
    SavedServiceTables m_savedTables;
    SavedLog m_savedLog;
    std::string folder, database, logPath;

    void SetUp() override {
        folder = odbcFolder();
        ASSERT_FALSE(folder.empty());
        database = folder + "/test.db";
        std::filesystem::remove(database);
        ::setenv("ODBCSYSINI", folder.c_str(), 1);
        ::setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
        bindDatabaseServices();
        g_databaseSettings.maxColumnWidth = DEFAULT_MAX_COLUMN_WIDTH;
        logPath = folder + "/lm.log";
        std::filesystem::remove(logPath);
        ASSERT_EQ(setLogging(10, logPath.c_str()), 0);
        static bool pinned = false;
        if (!pinned && connect("PIN") == 0) {
            ::dl_iterate_phdr(pinModule, nullptr);
            pinned = true;
            disconnectDatabase("PIN");
        }
    }
    void TearDown() override {
        disconnectAllDatabases();
        ::unsetenv("ODBCINI");
        ::unsetenv("ODBCSYSINI");
        std::filesystem::remove(database);
    }

    std::string connectString() const { return "DRIVER=SQLite3;Database=" + database; }

    DatabaseConfig config(const std::string& name) const {
        DatabaseConfig c;
        c.name = name;
        c.connectString = connectString();
        c.hasConnectString = true;
        return c;
    }
    int connect(const std::string& name) { return openDatabase(makeDatabase(config(name))); }

    std::string log() const { return readWhole(logPath); }
};

// An SQL channel's data file as OPEN makes it: in the list of files in use,
// attached to a connection, with its SQL text.
struct SqlFile {
    DataFile* file = nullptr;
    int attached = -1;
    SqlFile(const char* database, const std::string& sql) {
        if (findOrCreateDataFile(FILETYPE_SQL, "q", &file, SHAREMODE_NOSHR, false, true) != 0) return;
        attached = attachSqlChannel(file, database);
        file->sqlText = static_cast<char*>(std::malloc(sql.size() + 1));
        std::memcpy(file->sqlText, sql.c_str(), sql.size() + 1);
    }
    ~SqlFile() {
        if (file) closeDataFile(file, FCLOSE, 0, 0, 0);
    }
    SqlFile(const SqlFile&) = delete;
    SqlFile& operator=(const SqlFile&) = delete;
};

int run(const char* database, const std::string& sql) {
    SqlFile f(database, sql);
    if (f.attached != 0) return f.attached;
    return executeSqlStatement(f.file, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Names

TEST(SqlNames, ReturnCodesAndDataTypes) {
    const std::pair<int, const char*> returns[] = {
        {0, "SQL_SUCCESS"},         {1, "SQL Dagnostic Info"},
        {2, "SQL_STILL_EXECUTING"}, {99, "SQL_NEED_DATA"},
        {100, "SQL_NO_DATA"},       {-2, "SQL_INVALID_HANDLE"},
        {-1, "SQL_ERROR"},          {7, "unknown SQL return value 7"},
    };
    for (const auto& [code, name] : returns) EXPECT_EQ(sqlReturnName(code), name);
    const std::pair<int, const char*> types[] = {
        {0, "SQL_UNKNOWN_TYPE"},
        {1, "SQL_CHAR"},
        {12, "SQL_VARCHAR"},
        {93, "SQL_TYPE_TIMESTAMP"},
        {101, "SQL_INTERVAL_YEAR"},
        {113, "SQL_INTERVAL_MINUTE_TO_SECOND"},
        {-11, "SQL_GUID"},
        {-10, "SQL_WLONGVARCHAR"},
        {-7, "SQL_BIT"},
        {-4, "SQL_LONGVARBINARY"},
        {-1, "SQL_LONGVARCHAR"},
        {55, "unknown SQL data type identifier 55"},
    };
    for (const auto& [type, name] : types) EXPECT_EQ(sqlTypeName(type), name);
}

// ---------------------------------------------------------------------------
// Connections

TEST_F(SqlAccess, ConnectsByConnectStringAndDataSourceAndRefusesBadOnes) {
    struct Case {
        const char* name;
        std::string dsn, connect;
        bool ok;
    };
    const Case cases[] = {
        {"BYSTRING", "", connectString(), true},
        {"BYDSN", "LMTEST", "", true},
        {"NODRIVER", "", "DRIVER=NoSuchDriver;Database=" + database, false},
        {"NODSN", "NOSUCHDSN", "", false},
        {"PROMPT", "", "", false},  // ODBC-MANAGER: no window to prompt on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseConfig cfg;
        cfg.name = c.name;
        cfg.dsn = c.dsn, cfg.hasDsn = !c.dsn.empty();
        cfg.connectString = c.connect, cfg.hasConnectString = !c.connect.empty();
        cfg.odbcManager = c.dsn.empty() && c.connect.empty();
        int rc = openDatabase(makeDatabase(cfg));
        Database* d = nullptr;
        if (c.ok) {
            EXPECT_EQ(rc, 0);
            ASSERT_EQ(findDatabase(c.name, &d), 0);
            EXPECT_NE(d->connection, nullptr);
        } else {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(findDatabase(c.name, &d), 3022);
        }
    }
    EXPECT_EQ(databaseNames(), (std::vector<std::string>{"BYDSN", "BYSTRING"}));
    // Connecting a name again replaces its connection.
    Database* old = nullptr;
    ASSERT_EQ(findDatabase("BYSTRING", &old), 0);
    SqlFile attached("BYSTRING", "SELECT 1");
    ASSERT_EQ(attached.attached, 0);
    ASSERT_EQ(connect("BYSTRING"), 0);
    EXPECT_EQ(attached.file->sql[0], nullptr);  // the old connection's channel was released
    EXPECT_EQ(databaseNames(), (std::vector<std::string>{"BYDSN", "BYSTRING"}));
    std::string text = log();
    EXPECT_NE(text.find("Calling SQLConnect to open database"), std::string::npos);
    EXPECT_NE(
        text.find(
            "SQLDriverConnect(with connect string): connecting to database failed  SQL_ERROR  SQLState:"),
        std::string::npos);
    EXPECT_NE(text.find("Calling SQLDriverConnect for ODBC-MANAGER to open database"), std::string::npos);
    EXPECT_NE(text.find("SQLDriverConnect(prompt): connecting to database failed"), std::string::npos);
    EXPECT_EQ(getLastSystemError().kind, SYSERR_KIND_DATABASE);

    EXPECT_EQ(disconnectDatabase("BYDSN"), 0);
    EXPECT_EQ(disconnectDatabase("BYDSN"), 3022);
    EXPECT_EQ(disconnectDatabase("bystring"), 3022);  // names compare exactly
    disconnectAllDatabases();
    EXPECT_TRUE(databaseNames().empty());
}

TEST_F(SqlAccess, ConfigurationStatementsConnectAndClear) {
    // The configuration's hooks: a failed connect is the statement's 3020.
    ASSERT_NE(g_databaseHooks.openDatabase, nullptr);
    EXPECT_EQ(g_databaseHooks.openDatabase(config("SALES")), 0);
    DatabaseConfig bad = config("BAD");
    bad.connectString = "DRIVER=NoSuchDriver";
    EXPECT_NE(g_databaseHooks.openDatabase(bad), 0);
    EXPECT_EQ(g_databaseHooks.disconnectDatabase("BAD"), 3022);
    EXPECT_EQ(g_databaseHooks.disconnectDatabase("SALES"), 0);
    EXPECT_EQ(g_databaseHooks.disconnectDatabase("SALES"), 3022);
}

TEST_F(SqlAccess, PasswordsNeverReachTheLog) {
    // SQLite ignores UID and PWD; a value with braces and semicolons must
    // not break the connect string either.
    const std::string secret = "s3cr}e;t=PWD";
    DatabaseConfig c = config("SECRET");
    c.user = "bob", c.hasUser = true;
    c.password = secret, c.hasPassword = true;
    ASSERT_EQ(openDatabase(makeDatabase(c)), 0);
    EXPECT_EQ(run("SECRET", "CREATE TABLE t(a INTEGER)"), 0);
    DatabaseConfig failing = config("FAILING");
    failing.connectString = "DRIVER=NoSuchDriver";
    failing.password = secret, failing.hasPassword = true;
    EXPECT_NE(openDatabase(makeDatabase(failing)), 0);
    // Passwords that cannot be had are logged and the connect goes on
    // without one.
    struct Case {
        const char* name;
        bool encrypted, keySet, forwarded;
        const char* logged;
    };
    const Case cases[] = {
        {"NOKEY", true, false, false,
         "Attempting to use an encrypted password for ODBC access without setting the encryption key is "
         "invalid."},
        {"BADCIPHER", true, true, false, "Failed to decrypt the password."},
        {"NOFORWARD", false, false, true, "No password recieved from lmlistener."},
    };
    bstring* savedForwarded = g_process.forwardedDbPassword;
    g_process.forwardedDbPassword = nullptr;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DatabaseConfig e = config(k.name);
        e.encryptedPassword = std::string(31, 'x'), e.hasEncryptedPassword = k.encrypted;
        e.forwardedPassword = k.forwarded;
        g_optionSettings.encryptionKeySet = k.keySet;
        g_optionSettings.encryptionKey = k.keySet ? "a key" : "";
        EXPECT_EQ(openDatabase(makeDatabase(e)), 0);
        EXPECT_NE(log().find(k.logged), std::string::npos);
    }
    // A PASSWORDD= value made with the configured key reaches the driver
    // decrypted (SQLite echoes it in the completed connect string).
    g_optionSettings.encryptionKeySet = true;
    g_optionSettings.encryptionKey = "a key";
    EncryptorData aes("AES", 256, "CBC", 16, "AES-256-CBC");
    bstring* plain = newCountedString("hunter2", 7);
    bstring* key = newCountedString("a key", 5);
    bstring* cipher = nullptr;
    ASSERT_EQ(aes.encrypt(plain, key, nullptr, &cipher), 0);
    DatabaseConfig good = config("DECRYPTED");
    good.encryptedPassword.assign(cipher->text(), size_t(cipher->length));
    good.hasEncryptedPassword = true;
    for (bstring* b : {plain, key, cipher}) std::free(b);
    ASSERT_EQ(openDatabase(makeDatabase(good)), 0);
    Database* d = nullptr;
    ASSERT_EQ(findDatabase("DECRYPTED", &d), 0);
    EXPECT_NE(d->completedConnectString.find("PWD=hunter2"), std::string::npos);
    EXPECT_EQ(log().find("hunter2"), std::string::npos);
    g_optionSettings.encryptionKeySet = false;
    g_optionSettings.encryptionKey.clear();
    g_process.forwardedDbPassword = savedForwarded;
    std::string text = log();
    EXPECT_EQ(text.find("s3cr"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// SQL channels

class SqlChannelTest : public SqlAccess {
  protected:
    void SetUp() override {
        SqlAccess::SetUp();
        ASSERT_EQ(connect("DB"), 0);
        ASSERT_EQ(run("DB",
                      "CREATE TABLE people(id INTEGER, name VARCHAR(20), amount DOUBLE, born DATE, seen "
                      "TIMESTAMP)"),
                  0);
    }
    // Inserts one row through a prepared statement with five parameters.
    int insert(SqlFile& f, double id, const std::string& name, double amount, double born, double seen) {
        Text n(20, name);
        Text b = timestampText(born), s = timestampText(seen);
        SqlValue values[] = {number(id), n.value, number(amount), b.value, s.value};
        return executeSqlStatement(f.file, values, 5);
    }
};

TEST_F(SqlChannelTest, PreparedInsertsAndFetchesRoundTrip) {
    double born = dayNumber(1971, 3, 14), seen = dayNumber(2026, 12, 17, 13, 45, 30);
    {
        SqlFile ins("DB", "INSERT INTO people VALUES(?, ?, ?, ?, ?)");
        ASSERT_EQ(ins.attached, 0);
        ASSERT_EQ(insert(ins, 1, "Ada", 12.5, born, seen), 0);
        ASSERT_EQ(
            insert(ins, 2, "Grace Hopper", -3, dayNumber(2000, 2, 29), dayNumber(1999, 12, 31, 23, 59, 59)),
            0);
        // A later WRITE must pass the same number of elements.
        SqlValue one[] = {number(3)};
        EXPECT_EQ(executeSqlStatement(ins.file, one, 1), 3007);
    }

    SqlFile sel("DB", "SELECT id, name, amount, born, seen FROM people ORDER BY id");
    SqlValue id, amount;
    Text name(20), b(14), s(14);
    SqlValue row[] = {id, name.value, amount, b.value, s.value};
    int filled = -1;
    EXPECT_EQ(fetchSqlRow(sel.file, row, 5, &filled, false), 9502);  // READ before WRITE
    ASSERT_EQ(executeSqlStatement(sel.file, nullptr, 0), 0);
    ASSERT_EQ(fetchSqlRow(sel.file, row, 5, &filled, false), 0);
    EXPECT_EQ(filled, 5);
    EXPECT_EQ(row[0].number, 1);
    EXPECT_EQ(std::string(row[1].text, size_t(row[1].length)), "Ada");
    EXPECT_EQ(row[2].number, 12.5);
    double days = 0;
    ASSERT_EQ(readTimestampValue(row[3].text, row[3].length, &days), 0);
    EXPECT_DOUBLE_EQ(days, born);
    ASSERT_EQ(readTimestampValue(row[4].text, row[4].length, &days), 0);
    EXPECT_NEAR(days, seen, 1e-8);
    ASSERT_EQ(fetchSqlRow(sel.file, row, 5, &filled, false), 0);
    EXPECT_EQ(std::string(row[1].text, size_t(row[1].length)), "Grace Hopper");
    ASSERT_EQ(readTimestampValue(row[4].text, row[4].length, &days), 0);
    EXPECT_NEAR(days, dayNumber(1999, 12, 31, 23, 59, 59), 1e-8);
    EXPECT_EQ(fetchSqlRow(sel.file, row, 5, &filled, false), 4270);
    // A new WRITE runs the query again from the start.
    ASSERT_EQ(executeSqlStatement(sel.file, nullptr, 0), 0);
    ASSERT_EQ(fetchSqlRow(sel.file, row, 1, &filled, false), 0);
    EXPECT_EQ(row[0].number, 1);
}

TEST_F(SqlChannelTest, NullsAndConversionErrors) {
    ASSERT_EQ(run("DB", "INSERT INTO people VALUES(NULL, NULL, NULL, NULL, NULL)"), 0);
    ASSERT_EQ(
        run("DB", "INSERT INTO people VALUES(7, 'abcdefghij', 1.25, '2020-01-02', '2020-01-02 03:04:05')"),
        0);
    SqlFile sel("DB", "SELECT id, name, amount, born, seen FROM people ORDER BY id");
    ASSERT_EQ(executeSqlStatement(sel.file, nullptr, 0), 0);
    Text name(20, "old"), born(14, "old"), seen(14, "old");
    SqlValue row[] = {number(5), name.value, number(5), born.value, seen.value};
    int filled = 0;
    ASSERT_EQ(fetchSqlRow(sel.file, row, 5, &filled, false), 0);
    EXPECT_EQ(row[0].number, 0);
    EXPECT_EQ(row[1].length, 0);
    EXPECT_EQ(row[3].length, 0);
    EXPECT_EQ(row[4].length, 0);
    ASSERT_EQ(fetchSqlRow(sel.file, row, 0, &filled, false), 0);

    auto* channel = static_cast<SqlChannel*>(sel.file->sql[1]);
    ASSERT_NE(channel, nullptr);
    const ColumnBindings& b = channel->bindings;
    struct Case {
        const char* what;
        int column;
        bool isString;
        int capacity;
        bool tolerate;
        int error;
        const char* text;
    };
    const Case cases[] = {
        {"number into number", 0, false, 0, false, 0, nullptr},
        {"number into string", 0, true, 10, false, 726, nullptr},
        {"text into number", 1, false, 0, false, 726, nullptr},
        {"text fits", 1, true, 10, false, 0, "abcdefghij"},
        {"text overflows", 1, true, 4, false, 58, nullptr},
        {"text overflow tolerated", 1, true, 4, true, 0, "abcd"},
        {"date into number", 3, false, 0, false, 726, nullptr},
        {"date into 13 bytes", 3, true, 13, false, 3014, nullptr},
        {"timestamp into number", 4, false, 0, false, 726, nullptr},
        {"timestamp into 13 bytes", 4, true, 13, false, 3014, nullptr},
        {"timestamp into 14 bytes", 4, true, 14, false, 0, nullptr},
        {"beyond the columns", 5, false, 0, false, 852, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Text t(c.capacity);
        SqlValue v = c.isString ? t.value : number();
        EXPECT_EQ(getColumnValue(b, v, c.column, c.tolerate), c.error);
        if (c.text) {
            EXPECT_EQ(std::string(v.text, size_t(v.length)), c.text);
        }
    }
    Text holder(14);
    SqlValue ts = holder.value;
    ASSERT_EQ(getColumnValue(b, ts, 4, false), 0);
    double days = 0;
    ASSERT_EQ(readTimestampValue(ts.text, ts.length, &days), 0);
    EXPECT_NEAR(days, dayNumber(2020, 1, 2, 3, 4, 5), 1e-8);
    SqlValue d = holder.value;
    ASSERT_EQ(getColumnValue(b, d, 3, false), 0);
    ASSERT_EQ(readTimestampValue(d.text, d.length, &days), 0);
    EXPECT_DOUBLE_EQ(days, dayNumber(2020, 1, 2));
    // A failed conversion stops the row: the count tells what was filled.
    ASSERT_EQ(executeSqlStatement(sel.file, nullptr, 0), 0);
    Text small(3);
    SqlValue partial[] = {number(), small.value};
    EXPECT_EQ(fetchSqlRow(sel.file, partial, 2, &filled, false), 0);  // the NULL row fits anything
    EXPECT_EQ(fetchSqlRow(sel.file, partial, 2, &filled, false), 58);
    EXPECT_EQ(filled, 1);
}

TEST_F(SqlChannelTest, WideTextIsCutToTheLargestColumnWidth) {
    ASSERT_EQ(run("DB", "CREATE TABLE notes(body VARCHAR(50))"), 0);
    ASSERT_EQ(run("DB", "INSERT INTO notes VALUES('0123456789abcdefghij')"), 0);
    g_databaseSettings.maxColumnWidth = 8;
    SqlFile sel("DB", "SELECT body FROM notes");
    ASSERT_EQ(executeSqlStatement(sel.file, nullptr, 0), 0);
    Text body(50);
    int filled = 0;
    ASSERT_EQ(fetchSqlRow(sel.file, &body.value, 1, &filled, false), 0);
    EXPECT_EQ(body.str(), "0123456");  // the buffer less its terminator
}

TEST_F(SqlChannelTest, AStringParameterIsBoundAgainOnlyWhenItChanges) {
    ASSERT_EQ(run("DB", "CREATE TABLE words(w VARCHAR(30))"), 0);
    {
        SqlFile ins("DB", "INSERT INTO words VALUES(?)");
        Text a(10, "first");
        int before = sqlParameterBindCountForTest();
        ASSERT_EQ(executeSqlStatement(ins.file, &a.value, 1), 0);
        Text b(10, "second");  // same capacity: the old binding serves
        ASSERT_EQ(executeSqlStatement(ins.file, &b.value, 1), 0);
        EXPECT_EQ(sqlParameterBindCountForTest() - before, 1);
        Text c(25, "a longer capacity value");
        ASSERT_EQ(executeSqlStatement(ins.file, &c.value, 1), 0);
        SqlValue n = number(42);
        ASSERT_EQ(executeSqlStatement(ins.file, &n, 1), 0);
        EXPECT_EQ(sqlParameterBindCountForTest() - before, 3);
    }

    SqlFile sel("DB", "SELECT w FROM words");
    ASSERT_EQ(executeSqlStatement(sel.file, nullptr, 0), 0);
    std::vector<std::string> got;
    Text w(30);
    int filled = 0;
    while (fetchSqlRow(sel.file, &w.value, 1, &filled, false) == 0) got.push_back(w.str());
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "first");
    EXPECT_EQ(got[1], "second");
    EXPECT_EQ(got[2], "a longer capacity value");
    EXPECT_EQ(got[3].substr(0, 2), "42");
}

TEST_F(SqlChannelTest, FailuresGiveTheirNumbersAndLogDiagnostics) {
    struct Case {
        const char* sql;
        int parameters;
        int error;
        const char* context;
    };
    const Case cases[] = {
        {"SELEKT nonsense", 0, 3006, "SQLExecDirect"},
        // The SQLite driver checks the text when it runs it.
        {"INSERT INTO nowhere VALUES(?)", 1, 3012, "SQLExecute"},
        {"INSERT INTO people(id) VALUES(?)", 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        rememberSystemError(SYSERR_KIND_OS, 0);
        SqlFile f("DB", c.sql);
        SqlValue v = number(1);
        EXPECT_EQ(executeSqlStatement(f.file, &v, c.parameters), c.error);
        if (c.context) {
            EXPECT_EQ(getLastSystemError().kind, SYSERR_KIND_DATABASE);
            EXPECT_NE(log().find(std::string(c.context) + "  SQL_ERROR  SQLState:"), std::string::npos);
        }
    }
    // Reading a statement without a result set fails as a fetch.
    SqlFile f("DB", "DELETE FROM people");
    ASSERT_EQ(executeSqlStatement(f.file, nullptr, 0), 0);
    SqlValue v;
    int filled = 0;
    EXPECT_EQ(fetchSqlRow(f.file, &v, 1, &filled, false), 3010);
    // Elements on a statement first run without them are refused.
    EXPECT_EQ(executeSqlStatement(f.file, &v, 1), 3007);
}

TEST_F(SqlChannelTest, OneChannelPerConnectionAndDisconnectReleasesIt) {
    SqlFile first("DB", "SELECT 1");
    ASSERT_EQ(first.attached, 0);
    {
        SqlFile second("DB", "SELECT 2");
        EXPECT_EQ(second.attached, 3024);
    }
    SqlFile unknown("NOPE", "SELECT 1");
    EXPECT_EQ(unknown.attached, 3022);
    ASSERT_EQ(executeSqlStatement(first.file, nullptr, 0), 0);
    EXPECT_NE(first.file->sqlStatement, nullptr);
    // Disconnecting releases the channel's statement; the channel then
    // reports the missing connection instead of using a freed handle.
    EXPECT_EQ(disconnectDatabase("DB"), 0);
    EXPECT_EQ(first.file->sqlStatement, nullptr);
    EXPECT_EQ(executeSqlStatement(first.file, nullptr, 0), 3022);
    SqlValue v;
    int filled = 0;
    EXPECT_EQ(fetchSqlRow(first.file, &v, 1, &filled, false), 9502);
    // Connected again, the name takes a channel again.
    ASSERT_EQ(connect("DB"), 0);
    SqlFile again("DB", "SELECT 3");
    EXPECT_EQ(again.attached, 0);
}

// ---------------------------------------------------------------------------
// OPEN, CLOSE and STATUS through the channel layer

class SqlOpenTest : public SqlChannelTest {
  protected:
    TempDrive drive;
    ScreenChain chain;
    ScreenChain* savedCurrent = nullptr;
    ScreenChain* savedFirst = nullptr;

    void SetUp() override {
        SqlChannelTest::SetUp();
        drive.setUp();
        savedCurrent = g_currentScreenChain;
        savedFirst = g_firstScreenChain;
        UFCB* console = newChannel();
        console->uftype = FILETYPE_WINDOW_DISPLAY;
        console->ioMode = IOMODE_OUTIN;
        chain.console = console;
        g_currentScreenChain = g_firstScreenChain = &chain;
    }
    void TearDown() override {
        while (UFCB* c = chain.console->next) closeChannel(c, nullptr, &chain);
        freeUfcb(chain.console);
        g_currentScreenChain = savedCurrent;
        g_firstScreenChain = savedFirst;
        drive.tearDown();
        SqlChannelTest::TearDown();
    }
    int open(int number, const std::string& text, const std::string& sql) {
        OpenRequest r;
        r.channelNumber = number;
        r.fileType = FILETYPE_SQL;
        r.ioMode = IOMODE_OUTIN;
        r.silent = 1;
        r.sqlText = sql.c_str();
        r.sqlTextLength = int32_t(sql.size());
        return openChannel(text.data(), int(text.size()), nullptr, r);
    }
    UFCB* channel(int number) {
        for (UFCB* c = chain.console->next; c; c = c->next)
            if (c->ufnbr == number) return c;
        return nullptr;
    }
};

TEST_F(SqlOpenTest, OpenCloseAndDisconnectOfSqlChannels) {
    ASSERT_EQ(open(3, "NAME=q,DATABASE=db", "SELECT count(*) FROM people"), 0);
    EXPECT_EQ(open(4, "NAME=q,DATABASE=db", "SELECT 1"), 3024);
    EXPECT_EQ(channel(4), nullptr);
    EXPECT_EQ(open(4, "NAME=q,DATABASE=other", "SELECT 1"), 3022);
    UFCB* ch = channel(3);
    ASSERT_NE(ch, nullptr);
    ASSERT_EQ(executeSqlStatement(ch->dataFile, nullptr, 0), 0);
    SqlValue count = number(-1);
    int filled = 0;
    ASSERT_EQ(fetchSqlRow(ch->dataFile, &count, 1, &filled, false), 0);
    EXPECT_EQ(count.number, 0);
    // CLOSE frees the connection for the next channel.
    ASSERT_EQ(closeChannel(ch, nullptr, &chain), 0);
    ASSERT_EQ(open(4, "NAME=q,DATABASE=db", "SELECT 1"), 0);
    // DATABASE CLEAR closes the channel that uses the connection.
    EXPECT_EQ(disconnectDatabase("DB"), 0);
    EXPECT_EQ(channel(4), nullptr);
}

TEST_F(SqlOpenTest, StatusListsTablesAndColumns) {
    g_databaseSettings.connections.clear();
    g_databaseSettings.connections.push_back(config("DB"));
    std::string out = drive.root + "/status.txt";
    int handle = 0;
    ASSERT_EQ(statusCommand("DATABASE >STATUS.TXT", &handle), 0);
    closeStatusOutput(handle);
    g_databaseSettings.connections.clear();
    std::string text = readWhole(drive.root + "/STATUS.TXT");
    EXPECT_NE(text.find("Table info for people"), std::string::npos) << text;
    EXPECT_NE(text.find("Table Type: \"TABLE\""), std::string::npos) << text;
    EXPECT_NE(text.find("Column info for name type=VARCHAR(20) length=20, decimals="), std::string::npos)
        << text;
    EXPECT_NE(text.find("Column info for seen type="), std::string::npos) << text;
}

}  // namespace
