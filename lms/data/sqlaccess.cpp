// Database access through ODBC (see sqlaccess.h).
#include "sqlaccess.h"

#include "bopen.h"
#include "channels.h"
#include "common.h"
#include "dates.h"
#include "file_os.h"
#include "lazylibs.h"
#include "lmssl.h"
#include "logger.h"
#include "process.h"
#include "settings.h"
#include "sqltime.h"
#include "testhooks.h"
#include "utils.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <type_traits>

static_assert(std::is_same_v<SQLLEN, int64_t>, "length-or-indicator words are 64-bit");
static_assert(sizeof(SQL_DATE_STRUCT) == 6 && sizeof(SQL_TIMESTAMP_STRUCT) == 16);

namespace {

// Lumora error numbers of this module.
constexpr int ERR_STRING_OVERFLOW = 58;
constexpr int ERR_DATA_MAPPING = 726;
constexpr int ERR_MORE_VARIABLES = 852;
constexpr int ERR_CREATE_STATEMENT = 3002;  // SQL create statement failed
constexpr int ERR_PREPARE = 3004;           // SQL prepare failed
constexpr int ERR_CLEAR_RESULTS = 3005;     // SQL clear old results failed
constexpr int ERR_EXECUTE_DIRECT = 3006;    // SQL execute direct failed - see SYSERR$
constexpr int ERR_ELEMENT_COUNT = 3007;     // WRITE to SQL with incorrect number of data elements
constexpr int ERR_DESCRIBE = 3008;          // SQL describe result set columns failed
constexpr int ERR_BIND_COLUMNS = 3009;      // SQL bind result set columns failed
constexpr int ERR_FETCH = 3010;             // SQL fetch row failed
constexpr int ERR_BIND_PARAMETER = 3011;    // SQL bind parameter failure
constexpr int ERR_EXECUTE = 3012;           // prepared SQL execution failure - see SYSERR$
constexpr int ERR_NOT_TIMESTAMP = 3014;
constexpr int ERR_UNDEFINED_TYPE = 3015;  // undefined SQL Data Type
constexpr int ERR_NOT_CONNECTED = 3022;   // the specified database has not been connected
constexpr int ERR_DUPLICATE_OPEN = 3024;  // duplicate open on connection - only one is allowed
constexpr int ERR_END_OF_FILE = 4270;
constexpr int ERR_NO_MEMORY = 9000;
constexpr int ERR_READ_BEFORE_WRITE = 9502;  // SQL READ precedes WRITE

constexpr int DIAGNOSTIC_MESSAGE_SIZE = 2000;
constexpr int COMPLETED_CONNECT_SIZE = 2000;
constexpr int CATALOG_TEXT_SIZE = 1000;

// Names by the registry's exact comparison, iterated in name order.
std::map<std::string, std::unique_ptr<Database>>& registry() {
    static std::map<std::string, std::unique_ptr<Database>> databases;
    return databases;
}

#ifdef LM_TEST_HOOKS
int s_parameterBinds = 0;
#endif

void wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

int maxColumnWidth() {
    int width = g_databaseSettings.maxColumnWidth;
    return width > 0 ? width : DEFAULT_MAX_COLUMN_WIDTH;
}

// ---------------------------------------------------------------------------
// Types

// How a column of each SQL type is fetched.
// Binary columns come as bytes into string variables: bound as numbers their
// data would be lost.
enum class Fetch { Character, Double, Date, Timestamp, Raw, Binary };

struct SqlTypeEntry {
    int type;
    const char* name;
    Fetch fetch;
};

// One table of the SQL types this module knows: their ODBC 3 names and how
// a result column of the type is bound.
constexpr SqlTypeEntry SQL_TYPES[] = {
    {SQL_UNKNOWN_TYPE, "SQL_UNKNOWN_TYPE", Fetch::Raw},
    {SQL_CHAR, "SQL_CHAR", Fetch::Character},
    {SQL_NUMERIC, "SQL_NUMERIC", Fetch::Double},
    {SQL_DECIMAL, "SQL_DECIMAL", Fetch::Double},
    {SQL_INTEGER, "SQL_INTEGER", Fetch::Double},
    {SQL_SMALLINT, "SQL_SMALLINT", Fetch::Double},
    {SQL_FLOAT, "SQL_FLOAT", Fetch::Double},
    {SQL_REAL, "SQL_REAL", Fetch::Double},
    {SQL_DOUBLE, "SQL_DOUBLE", Fetch::Double},
    {SQL_VARCHAR, "SQL_VARCHAR", Fetch::Character},
    {SQL_TYPE_DATE, "SQL_TYPE_DATE", Fetch::Date},
    {SQL_TYPE_TIME, "SQL_TYPE_TIME", Fetch::Raw},
    {SQL_TYPE_TIMESTAMP, "SQL_TYPE_TIMESTAMP", Fetch::Timestamp},
    {SQL_INTERVAL_YEAR, "SQL_INTERVAL_YEAR", Fetch::Raw},
    {SQL_INTERVAL_MONTH, "SQL_INTERVAL_MONTH", Fetch::Raw},
    {SQL_INTERVAL_DAY, "SQL_INTERVAL_DAY", Fetch::Raw},
    {SQL_INTERVAL_HOUR, "SQL_INTERVAL_HOUR", Fetch::Raw},
    {SQL_INTERVAL_MINUTE, "SQL_INTERVAL_MINUTE", Fetch::Raw},
    {SQL_INTERVAL_SECOND, "SQL_INTERVAL_SECOND", Fetch::Raw},
    {SQL_INTERVAL_YEAR_TO_MONTH, "SQL_INTERVAL_YEAR_TO_MONTH", Fetch::Raw},
    {SQL_INTERVAL_DAY_TO_HOUR, "SQL_INTERVAL_DAY_TO_HOUR", Fetch::Raw},
    {SQL_INTERVAL_DAY_TO_MINUTE, "SQL_INTERVAL_DAY_TO_MINUTE", Fetch::Raw},
    {SQL_INTERVAL_DAY_TO_SECOND, "SQL_INTERVAL_DAY_TO_SECOND", Fetch::Raw},
    {SQL_INTERVAL_HOUR_TO_MINUTE, "SQL_INTERVAL_HOUR_TO_MINUTE", Fetch::Raw},
    {SQL_INTERVAL_HOUR_TO_SECOND, "SQL_INTERVAL_HOUR_TO_SECOND", Fetch::Raw},
    {SQL_INTERVAL_MINUTE_TO_SECOND, "SQL_INTERVAL_MINUTE_TO_SECOND", Fetch::Raw},
    {SQL_GUID, "SQL_GUID", Fetch::Raw},
    {SQL_WLONGVARCHAR, "SQL_WLONGVARCHAR", Fetch::Raw},
    {SQL_WVARCHAR, "SQL_WVARCHAR", Fetch::Character},
    {SQL_WCHAR, "SQL_WCHAR", Fetch::Character},
    {SQL_BIT, "SQL_BIT", Fetch::Raw},
    {SQL_TINYINT, "SQL_TINYINT", Fetch::Double},
    {SQL_BIGINT, "SQL_BIGINT", Fetch::Raw},
    {SQL_LONGVARBINARY, "SQL_LONGVARBINARY", Fetch::Binary},
    {SQL_VARBINARY, "SQL_VARBINARY", Fetch::Binary},
    {SQL_BINARY, "SQL_BINARY", Fetch::Binary},
    {SQL_LONGVARCHAR, "SQL_LONGVARCHAR", Fetch::Raw},
};

const SqlTypeEntry* findSqlType(int type) {
    for (const SqlTypeEntry& e : SQL_TYPES)
        if (e.type == type) return &e;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Connections

// The password text handed to the connection: the plain password, the
// decrypted PASSWORDD= bytes or the password forwarded by the listener.
// Empty when there is none or decryption failed.
std::string preparePassword(const Database& d) {
    std::string password;
    bstring* decrypted = nullptr;
    int rc = 0;
    bool tried = false;
    if (d.hasPassword) {
        password = d.password;
    } else if (d.hasEncryptedPassword) {
        if (!g_optionSettings.encryptionKeySet) {
            logMessage(
                2,
                "Attempting to use an encrypted password for ODBC access without setting the encryption "
                "key is invalid.");
        } else {
            bstring* data = newCountedString(d.encryptedPassword.data(), int32_t(d.encryptedPassword.size()));
            const std::string& k = g_optionSettings.encryptionKey;
            bstring* key = newCountedString(k.data(), int32_t(k.size()));
            rc = data && key ? decryptAes(data, key, &decrypted) : ERR_NO_MEMORY;
            tried = true;
            for (bstring* b : {data, key})
                if (b) {
                    std::memset(b->text(), 0, size_t(b->length));
                    std::free(b);
                }
        }
    } else if (d.forwardedPassword) {
        if (!g_process.forwardedDbPassword) {
            logMessage(2, "No password recieved from lmlistener.");
        } else {
            rc = decryptDatabasePassword(g_process.forwardedDbPassword, &decrypted);
            tried = true;
        }
    }
    if (tried && (rc != 0 || !decrypted)) logMessage(2, "Failed to decrypt the password.");
    if (decrypted) {
        if (rc == 0) password.assign(decrypted->text(), size_t(std::max(decrypted->length, 0)));
        std::memset(decrypted->text(), 0, size_t(std::max(decrypted->length, 0)));
        std::free(decrypted);
    }
    return password;
}

// A value for a connect string attribute. A value holding ";", "{" or "}"
// goes in braces with each closing brace doubled, so that no value can end
// the attribute or add another; any other value stands as it is, because
// some drivers (PostgreSQL's) take braces around a plain value literally.
std::string connectValue(const std::string& value) {
    if (value.find_first_of(";{}") == std::string::npos) return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

// The connect string with the configured user and password added as UID=
// and PWD= attributes.
std::string completeConnectString(const Database& d, const std::string& password) {
    std::string text = d.connectString;
    auto add = [&text](const char* attribute, const std::string& value) {
        if (!text.empty() && text.back() != ';') text += ';';
        text += attribute;
        text += '=';
        std::string quoted = connectValue(value);
        text += quoted;
        wipe(quoted);
    };
    if (d.hasUser && !d.user.empty()) add("UID", d.user);
    if (!password.empty()) add("PWD", password);
    return text;
}

// The contexts under which each connect method logs its diagnostics.
struct ConnectTexts {
    const char* calling;
    const char* message;
    const char* failed;
};
constexpr ConnectTexts DSN_TEXTS = {"Calling SQLConnect to open database",
                                    "SQLConnect: connecting to database message",
                                    "SQLConnect: connecting to database failed"};
constexpr ConnectTexts STRING_TEXTS = {
    "Calling SQLDriverConnect to open database",
    "SQLDriverConnect(with connect string): connecting to database message",
    "SQLDriverConnect(with connect string): connecting to database failed"};
constexpr ConnectTexts PROMPT_TEXTS = {"Calling SQLDriverConnect for ODBC-MANAGER to open database",
                                       "SQLDriverConnect(prompt): connecting to database message",
                                       "SQLDriverConnect(prompt): connecting to database failed"};

// The SQL channel's state object (created on first use).
SqlChannel* channelState(DataFile* file) {
    if (!file->sql[1]) file->sql[1] = new (std::nothrow) SqlChannel;
    return static_cast<SqlChannel*>(file->sql[1]);
}

// Closes the channel whose data file uses the connection (in any screen
// chain). A data file that no channel holds is only released.
void closeChannelsUsing(Database* database) {
    for (DataFile* f = firstDataFile(); f; f = f->next) {
        if (f->kind != FILETYPE_SQL || f->sql[0] != database) continue;
        bool closed = false;
        for (ScreenChain* chain = g_currentScreenChain; chain && !closed; chain = chain->next)
            for (UFCB* c = chain->console; c; c = c->next)
                if (c->dataFile == f) {
                    closeChannel(c, nullptr, chain);
                    closed = true;
                    break;
                }
        if (!closed) releaseSqlChannel(f);
        return;  // one channel per connection; the list changed under us
    }
}

}  // namespace

Database::~Database() {
    wipe(password);
    wipe(encryptedPassword);
    wipe(connectString);
    wipe(completedConnectString);
}

std::unique_ptr<Database> makeDatabase(const DatabaseConfig& config) {
    auto d = std::make_unique<Database>();
    d->name = config.name;
    d->dataSourceName = config.dsn;
    d->hasDataSourceName = config.hasDsn;
    d->connectString = config.connectString;
    d->hasConnectString = config.hasConnectString;
    d->user = config.user;
    d->hasUser = config.hasUser;
    d->password = config.password;
    d->hasPassword = config.hasPassword;
    d->encryptedPassword = config.encryptedPassword;
    d->hasEncryptedPassword = config.hasEncryptedPassword;
    d->forwardedPassword = config.forwardedPassword;
    d->odbcManager = config.odbcManager;
    return d;
}

int connectDatabase(Database& d, const std::string& password) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, d.environment, &dbc);
    if (!succeeded(rc)) {
        logMessage(2, "allocate connection handle failed %i", int(rc));
        return rc;
    }
    const ConnectTexts* texts = nullptr;
    bool completes = false;
    if (d.hasDataSourceName) {
        texts = &DSN_TEXTS;
        logMessage(10, "%s", texts->calling);
        std::string user = d.hasUser ? d.user : std::string();
        std::string secret = password;
        rc = SQLConnect(dbc, (SQLCHAR*)d.dataSourceName.c_str(), SQL_NTS, (SQLCHAR*)user.c_str(), SQL_NTS,
                        (SQLCHAR*)secret.c_str(), SQL_NTS);
        wipe(secret);
    } else if (d.hasConnectString || d.odbcManager) {
        completes = true;
        std::string text = d.odbcManager ? std::string() : completeConnectString(d, password);
        texts = d.odbcManager ? &PROMPT_TEXTS : &STRING_TEXTS;
        logMessage(10, "%s", texts->calling);
        std::vector<SQLCHAR> completed(COMPLETED_CONNECT_SIZE, 0);
        SQLSMALLINT completedLength = 0;
        // There is no desktop window to parent a prompt on this platform;
        // a driver that needs one refuses and the failure is reported.
        rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, completed.data(),
                              SQLSMALLINT(completed.size()), &completedLength,
                              d.odbcManager ? SQL_DRIVER_PROMPT : SQL_DRIVER_NOPROMPT);
        wipe(text);
        if (succeeded(rc)) {
            size_t n = strnlen(reinterpret_cast<const char*>(completed.data()), completed.size());
            d.completedConnectString.assign(reinterpret_cast<const char*>(completed.data()), n);
        }
        std::fill(completed.begin(), completed.end(), SQLCHAR(0));
    } else {
        lmassert(!"missing connect method");
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return SQL_ERROR;
    }
    if (rc == SQL_SUCCESS_WITH_INFO) {
        logOdbcDiagnostics(texts->message, dbc, rc, ODBC_HANDLE_DBC);
        rc = SQL_SUCCESS;
    }
    if (rc != SQL_SUCCESS) {
        logOdbcDiagnostics(texts->failed, dbc, rc, ODBC_HANDLE_DBC);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (completes) wipe(d.completedConnectString);
        return rc;
    }
    d.connection = dbc;
    return 0;
}

int openDatabase(std::unique_ptr<Database> database) {
    if (!database) return ERR_NO_MEMORY;
    Database& d = *database;
    if (int e = usingLibrary(LazyLibrary::Odbc)) return e;
    SQLHENV env = SQL_NULL_HENV;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    if (!succeeded(rc)) {
        logMessage(2, "allocate env handle failed %i", int(rc));
        return rc;
    }
    rc = SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    if (!succeeded(rc)) {
        logMessage(2, "set ODBC version failed %i", int(rc));
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return rc;
    }
    d.environment = env;
    std::string password = preparePassword(d);
    int result = connectDatabase(d, password);
    wipe(password);
    if (result != 0) {
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        d.environment = nullptr;
        return result;
    }
    // A name connected again replaces the old connection, which must not
    // be left open behind it.
    std::string name = d.name;
    if (registry().count(name)) disconnectDatabase(name.c_str());
    registry()[name] = std::move(database);
    return 0;
}

int findDatabase(const char* name, Database** out) {
    auto it = registry().find(name ? name : "");
    if (it == registry().end()) return ERR_NOT_CONNECTED;
    *out = it->second.get();
    return 0;
}

int disconnectDatabase(const char* name) {
    auto it = registry().find(name ? name : "");
    if (it == registry().end()) return ERR_NOT_CONNECTED;
    Database* d = it->second.get();
    closeChannelsUsing(d);
    const char* n = d->name.c_str();
    if (d->connection) {
        if (!succeeded(SQLDisconnect(d->connection)))
            logMessage(2, "SQLDisconnect for database %s failed.", n);
        if (!succeeded(SQLFreeHandle(SQL_HANDLE_DBC, d->connection)))
            logMessage(2, "SQL free dbc handle for database %s failed.", n);
    }
    if (d->environment && !succeeded(SQLFreeHandle(SQL_HANDLE_ENV, d->environment)))
        logMessage(2, "SQL free env handle for database %s failed.", n);
    registry().erase(it);
    return 0;
}

void disconnectAllDatabases() {
    while (!registry().empty()) {
        std::string name = registry().begin()->first;
        if (disconnectDatabase(name.c_str()) != 0) break;
    }
}

std::vector<std::string> databaseNames() {
    std::vector<std::string> names;
    for (const auto& [name, d] : registry()) names.push_back(name);
    return names;
}

// ---------------------------------------------------------------------------
// Result columns

int describeResultColumns(OdbcHandle statement, ColumnDescriptions& out) {
    out.columns.clear();
    SQLSMALLINT count = 0;
    SQLRETURN rc = SQLNumResultCols(statement, &count);
    if (!succeeded(rc)) {
        logOdbcDiagnostics("SQLNumResultCols", statement, rc, ODBC_HANDLE_STMT);
        return ERR_DESCRIBE;
    }
    if (count < 0) count = 0;
    out.columns.resize(size_t(count));
    for (SQLSMALLINT i = 0; i < count; ++i) {
        ColumnDescription& c = out.columns[size_t(i)];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        rc = SQLDescribeCol(statement, SQLUSMALLINT(i + 1), reinterpret_cast<SQLCHAR*>(c.name),
                            COLUMN_NAME_SIZE, &nameLength, &type, &size, &digits, &nullable);
        if (!succeeded(rc)) {
            logOdbcDiagnostics("SQLDescribeCol", statement, rc, ODBC_HANDLE_STMT);
            out.columns.clear();
            return ERR_DESCRIBE;
        }
        c.name[COLUMN_NAME_SIZE - 1] = 0;
        c.nameLength = nameLength;
        c.dataType = type;
        c.columnSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
        c.decimalDigits = digits;
        c.nullable = nullable;
    }
    return 0;
}

int bindResultColumns(ColumnBindings& out, const ColumnDescriptions& descriptions, OdbcHandle statement) {
    out.descriptions = &descriptions;
    out.columns.assign(descriptions.columns.size(), ColumnBinding{});
    int32_t offset = 0;
    for (size_t i = 0; i < descriptions.columns.size(); ++i) {
        const ColumnDescription& d = descriptions.columns[i];
        const SqlTypeEntry* type = findSqlType(d.dataType);
        if (!type) return ERR_UNDEFINED_TYPE;
        ColumnBinding& b = out.columns[i];
        switch (type->fetch) {
            case Fetch::Raw:
                logMessage(3, "column %s has data type %s binding as a raw data string", d.name,
                           sqlTypeName(d.dataType).c_str());
                [[fallthrough]];
            case Fetch::Character: {
                uint64_t length = uint64_t(d.columnSize) + 1;
                b.cType = SQL_C_CHAR;
                b.bufferLength = int32_t(std::min<uint64_t>(length, uint64_t(maxColumnWidth())));
                break;
            }
            case Fetch::Binary: {
                // A driver that does not know the size gets the widest buffer.
                uint64_t length = d.columnSize > 0 ? d.columnSize : uint64_t(maxColumnWidth());
                b.cType = SQL_C_BINARY;
                b.bufferLength = int32_t(std::min<uint64_t>(length, uint64_t(maxColumnWidth())));
                break;
            }
            case Fetch::Double:
                b.cType = SQL_C_DOUBLE;
                b.bufferLength = sizeof(double);
                break;
            case Fetch::Date:
                b.cType = SQL_C_TYPE_DATE;
                b.bufferLength = sizeof(SQL_DATE_STRUCT);
                break;
            case Fetch::Timestamp:
                b.cType = SQL_C_TYPE_TIMESTAMP;
                b.bufferLength = sizeof(SQL_TIMESTAMP_STRUCT);
                break;
        }
        // Every column starts on an 8-byte boundary so the driver may store
        // doubles and structures in place.
        b.offset = offset;
        offset += (b.bufferLength + 7) & ~7;
    }
    out.rowLength = offset;
    out.row.reset(new (std::nothrow) uint8_t[size_t(std::max(offset, 8))]());
    if (!out.row) return ERR_NO_MEMORY;
    for (size_t i = 0; i < out.columns.size(); ++i) {
        ColumnBinding& b = out.columns[i];
        if (b.bufferLength <= 0) continue;
        SQLRETURN rc = SQLBindCol(statement, SQLUSMALLINT(i + 1), b.cType, out.row.get() + b.offset,
                                  b.bufferLength, &b.indicator);
        if (!succeeded(rc)) {
            logOdbcDiagnostics("SQLBindCol", statement, rc, ODBC_HANDLE_STMT);
            return ERR_BIND_COLUMNS;
        }
    }
    return 0;
}

namespace {

int storeText(SqlValue& target, const char* text, int64_t length, bool tolerateOverflow) {
    if (length > target.capacity) {
        if (!tolerateOverflow) return ERR_STRING_OVERFLOW;
        length = target.capacity;
    }
    if (length > 0) std::memcpy(target.text, text, size_t(length));
    target.length = int32_t(length);
    return 0;
}

int storeDays(SqlValue& target, double days) {
    if (target.capacity < TIMESTAMP_VALUE_LENGTH) return ERR_NOT_TIMESTAMP;
    makeTimestampValue(days, target.text);
    target.length = TIMESTAMP_VALUE_LENGTH;
    return 0;
}

}  // namespace

int getColumnValue(const ColumnBindings& bindings, SqlValue& target, int column, bool tolerateOverflow) {
    if (column < 0 || column >= int(bindings.columns.size()) || !bindings.row) return ERR_MORE_VARIABLES;
    const ColumnBinding& b = bindings.columns[size_t(column)];
    const uint8_t* data = bindings.row.get() + b.offset;
    bool null = b.indicator == SQL_NULL_DATA;
    switch (b.cType) {
        case SQL_C_CHAR: {
            if (!target.isString) return ERR_DATA_MAPPING;
            if (null) {
                target.length = 0;
                return 0;
            }
            // A value longer than the buffer arrives cut to the buffer less its
            // terminator; an unknown total length reads up to the terminator.
            int64_t limit = b.bufferLength > 0 ? b.bufferLength - 1 : 0;
            int64_t length = b.indicator;
            if (length < 0 || length > limit)
                length = int64_t(strnlen(reinterpret_cast<const char*>(data), size_t(limit)));
            return storeText(target, reinterpret_cast<const char*>(data), length, tolerateOverflow);
        }
        case SQL_C_BINARY: {
            if (!target.isString) return ERR_DATA_MAPPING;
            if (null) {
                target.length = 0;
                return 0;
            }
            // Bytes carry no terminator: a value longer than the buffer (or of
            // unknown length) arrives cut to the buffer.
            int64_t length = b.indicator;
            if (length < 0 || length > b.bufferLength) length = b.bufferLength;
            return storeText(target, reinterpret_cast<const char*>(data), length, tolerateOverflow);
        }
        case SQL_C_DOUBLE: {
            if (target.isString) return ERR_DATA_MAPPING;
            if (null) {
                target.number = 0;
                return 0;
            }
            if (b.indicator != int64_t(sizeof(double))) {
                logMessage(3, "Invalid numeric result length %lli", static_cast<long long>(b.indicator));
                return ERR_DATA_MAPPING;
            }
            std::memcpy(&target.number, data, sizeof(double));
            return 0;
        }
        case SQL_C_TYPE_DATE: {
            if (!target.isString) return ERR_DATA_MAPPING;
            if (null) {
                target.length = 0;
                return 0;
            }
            if (b.indicator <= 5) {
                logMessage(3, "Invalid date result length %lli", static_cast<long long>(b.indicator));
                return ERR_DATA_MAPPING;
            }
            SQL_DATE_STRUCT d;
            std::memcpy(&d, data, sizeof d);
            double days = 0;
            if (int e = toDays(d.year / 100, d.year % 100, d.month, d.day, 0, 0, 0, 0, &days)) return e;
            return storeDays(target, days);
        }
        case SQL_C_TYPE_TIMESTAMP: {
            if (!target.isString) return ERR_DATA_MAPPING;
            if (null) {
                target.length = 0;
                return 0;
            }
            if (b.indicator < 16) {
                logMessage(3, "Invalid time stamp result length %lli", static_cast<long long>(b.indicator));
                return ERR_DATA_MAPPING;
            }
            SQL_TIMESTAMP_STRUCT ts;
            std::memcpy(&ts, data, sizeof ts);
            double days = 0;
            if (int e = toDays(ts.year / 100, ts.year % 100, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                               ts.fraction / 1e9, &days))
                return e;
            return storeDays(target, days);
        }
        default:
            return ERR_DATA_MAPPING;
    }
}

// ---------------------------------------------------------------------------
// Parameters

namespace {

// A timestamp parameter: "yyyy-mm-dd hh:mm:ss.fff".
constexpr int TIMESTAMP_PRECISION = 23;
constexpr int TIMESTAMP_FRACTION_DIGITS = 3;

// A day number as a timestamp structure. The time is rounded to whole
// milliseconds: day numbers carry a tiny nudge so that whole seconds survive
// truncation, and it must not reach the database as microseconds.
int timestampOf(double days, SQL_TIMESTAMP_STRUCT& ts) {
    int century = 0, year = 0, month = 0, day = 0;
    if (int e = toDate(days, &century, &year, &month, &day)) return e;
    double fraction = days - std::floor(days);
    auto ms = static_cast<int64_t>(std::llround(fraction * 86400000.0));
    if (ms >= 86400000) ms = 86399999;  // the last millisecond of the same day
    ts.year = SQLSMALLINT(century * 100 + year);
    ts.month = SQLUSMALLINT(month);
    ts.day = SQLUSMALLINT(day);
    ts.hour = SQLUSMALLINT(ms / 3600000 % 24);
    ts.minute = SQLUSMALLINT(ms / 60000 % 60);
    ts.second = SQLUSMALLINT(ms / 1000 % 60);
    ts.fraction = SQLUINTEGER(ms % 1000 * 1000000);
    return 0;
}

}  // namespace

int bindParameterValue(const SqlValue& value, int index, OdbcHandle statement,
                       std::vector<ParameterBinding>& parameters) {
    if (index < 0 || index >= int(parameters.size())) return ERR_BIND_PARAMETER;
    ParameterBinding& p = parameters[size_t(index)];
    int16_t type = 0;
    uint64_t size = 0;
    int64_t indicator = 0;
    const void* bytes = nullptr;
    int32_t byteCount = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    double days = 0;
    if (value.isString && readTimestampValue(value.text, value.length, &days) == 0) {
        if (int e = timestampOf(days, ts)) return e;
        type = SQL_TYPE_TIMESTAMP;
        // The column size of a timestamp is its text length: 16 would
        // stop at the minutes, so the seconds and milliseconds are asked for.
        size = TIMESTAMP_PRECISION;
        indicator = sizeof ts;
        bytes = &ts;
        byteCount = sizeof ts;
    } else if (value.isString) {
        type = SQL_CHAR;
        int32_t length = std::clamp(value.length, 0, std::max(value.capacity, 0));
        size = uint64_t(std::max(value.capacity, length));
        indicator = length;
        bytes = value.text;
        byteCount = length;
    } else {
        type = SQL_DOUBLE;
        size = sizeof(double);
        indicator = sizeof(double);
        bytes = &value.number;
        byteCount = sizeof(double);
    }
    bool rebind = p.sqlType != type || p.columnSize != size || !p.buffer;
    // A character buffer holds the largest value the element can take, so
    // that writing a longer value later needs no new buffer.
    int32_t needed = std::max<int32_t>(byteCount, int32_t(std::min<uint64_t>(size, 0x7FFFFFFF)));
    if (needed < 1) needed = 1;
    if (!p.buffer || p.capacity < needed) {
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size_t(needed)]());
        if (!grown) return ERR_NO_MEMORY;
        p.buffer = std::move(grown);
        p.capacity = needed;
        rebind = true;
    }
    if (byteCount > 0) std::memcpy(p.buffer.get(), bytes, size_t(byteCount));
    p.indicator = indicator;
    if (!rebind) return 0;
    p.sqlType = type;
    p.cType = type;
    p.columnSize = size;
#ifdef LM_TEST_HOOKS
    ++s_parameterBinds;
#endif
    SQLSMALLINT digits = type == SQL_TYPE_TIMESTAMP ? TIMESTAMP_FRACTION_DIGITS : 0;
    SQLRETURN rc =
        SQLBindParameter(statement, SQLUSMALLINT(index + 1), SQL_PARAM_INPUT, p.cType, p.sqlType,
                         SQLULEN(p.columnSize), digits, p.buffer.get(), SQLLEN(p.capacity), &p.indicator);
    if (rc == SQL_SUCCESS_WITH_INFO) {
        logOdbcDiagnostics("SQLBindParameter", statement, rc, ODBC_HANDLE_STMT);
        return 0;
    }
    if (rc != SQL_SUCCESS) {
        logOdbcDiagnostics("SQLBindParameter", statement, rc, ODBC_HANDLE_STMT);
        p.buffer.reset();  // bind again next time
        p.capacity = 0;
        return ERR_BIND_PARAMETER;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// SQL channels

int attachSqlChannel(DataFile* file, const char* name) {
    Database* d = nullptr;
    if (int e = findDatabase(name, &d)) return e;
    for (DataFile* f = firstDataFile(); f; f = f->next)
        if (f != file && f->kind == FILETYPE_SQL && f->sql[0] == d) return ERR_DUPLICATE_OPEN;
    if (!channelState(file)) return ERR_NO_MEMORY;
    file->sql[0] = d;
    return 0;
}

void releaseSqlChannel(DataFile* file) {
    if (!file) return;
    if (file->sqlStatement) {
        SQLFreeStmt(file->sqlStatement, SQL_CLOSE);
        SQLFreeHandle(SQL_HANDLE_STMT, file->sqlStatement);
        file->sqlStatement = nullptr;
    }
    delete static_cast<SqlChannel*>(file->sql[1]);
    file->sql[1] = nullptr;
    file->sql[0] = nullptr;
}

int executeSqlStatement(DataFile* file, const SqlValue* values, int count) {
    auto* d = static_cast<Database*>(file->sql[0]);
    SqlChannel* s = channelState(file);
    if (!s) return ERR_NO_MEMORY;
    if (!d || !d->connection) return ERR_NOT_CONNECTED;
    if (count < 0) count = 0;
    if (file->sqlStatement) {
        SQLRETURN rc = SQLFreeStmt(file->sqlStatement, SQL_CLOSE);
        if (!succeeded(rc)) {
            logOdbcDiagnostics("SQLFreeStmt", file->sqlStatement, rc, ODBC_HANDLE_STMT);
            return ERR_CLEAR_RESULTS;
        }
        if (count > 0 && (!s->prepared || int(s->parameters.size()) != count)) return ERR_ELEMENT_COUNT;
    } else {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, d->connection, &statement)))
            return ERR_CREATE_STATEMENT;
        file->sqlStatement = statement;
        if (count > 0) {
            const char* text = file->sqlText ? file->sqlText : "";
            SQLRETURN rc = SQLPrepare(statement, (SQLCHAR*)text, SQL_NTS);
            if (!succeeded(rc)) {
                logOdbcDiagnostics("SQLPrepare", statement, rc, ODBC_HANDLE_STMT);
                // The next WRITE starts again with a new statement.
                SQLFreeHandle(SQL_HANDLE_STMT, statement);
                file->sqlStatement = nullptr;
                return ERR_PREPARE;
            }
            s->prepared = true;
            s->parameters.clear();
            s->parameters.resize(size_t(count));
        }
    }
    s->executed = false;
    s->columnsBound = false;
    SQLHSTMT statement = file->sqlStatement;
    SQLRETURN rc;
    if (s->prepared) {
        for (int i = 0; i < count; ++i)
            if (int e = bindParameterValue(values[i], i, statement, s->parameters)) return e;
        rc = SQLExecute(statement);
        if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) {
            logOdbcDiagnostics("SQLExecute", statement, rc, ODBC_HANDLE_STMT);
            if (rc != SQL_SUCCESS_WITH_INFO) return ERR_EXECUTE;
        }
    } else {
        if (count > 0) return ERR_ELEMENT_COUNT;
        const char* text = file->sqlText ? file->sqlText : "";
        rc = SQLExecDirect(statement, (SQLCHAR*)text, SQL_NTS);
        if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) {
            logOdbcDiagnostics("SQLExecDirect", statement, rc, ODBC_HANDLE_STMT);
            if (rc != SQL_SUCCESS_WITH_INFO) return ERR_EXECUTE_DIRECT;
        }
    }
    s->executed = true;
    return 0;
}

int fetchSqlRow(DataFile* file, SqlValue* values, int count, int* filled, bool tolerateOverflow) {
    *filled = 0;
    auto* s = static_cast<SqlChannel*>(file->sql[1]);
    if (!s || !s->executed || !file->sqlStatement) return ERR_READ_BEFORE_WRITE;
    SQLHSTMT statement = file->sqlStatement;
    if (!s->columnsBound) {
        if (int e = describeResultColumns(statement, s->descriptions)) return e;
        if (int e = bindResultColumns(s->bindings, s->descriptions, statement)) return e;
        s->columnsBound = true;
    }
    SQLRETURN rc = SQLFetch(statement);
    if (rc == SQL_NO_DATA) return ERR_END_OF_FILE;
    if (rc != SQL_SUCCESS) {
        logOdbcDiagnostics("SQLFetch", statement, rc, ODBC_HANDLE_STMT);
        if (rc != SQL_SUCCESS_WITH_INFO) return ERR_FETCH;
    }
    for (int i = 0; i < count; ++i) {
        if (int e = getColumnValue(s->bindings, values[i], i, tolerateOverflow)) return e;
        *filled = i + 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Diagnostics and names

void logOdbcDiagnostics(const char* context, OdbcHandle handle, int returnCode, int handleType) {
    std::string returnName = sqlReturnName(returnCode);
    int logged = 0;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[DIAGNOSTIC_MESSAGE_SIZE] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(SQLSMALLINT(handleType), handle, record, state, &native, message,
                                     DIAGNOSTIC_MESSAGE_SIZE, &length);
        switch (rc) {
            case SQL_SUCCESS:
                logMessage(3, "%s  %s  SQLState:%s  DB Err:%i  %s", context, returnName.c_str(),
                           reinterpret_cast<const char*>(state), int(native),
                           reinterpret_cast<const char*>(message));
                rememberSystemError(SYSERR_KIND_DATABASE, int(native));
                ++logged;
                continue;
            case SQL_NO_DATA:
                if (logged == 0) logMessage(3, "%s %s no error detail", context, returnName.c_str());
                return;
            case SQL_INVALID_HANDLE:
                logMessage(2, "%s SQLGetDiagRec invalid handle.", context);
                return;
            case SQL_ERROR:
                logMessage(3,
                           "%s SQLGetDiagRec - One of the following occurred: RecNumber was negative or 0.  "
                           "BufferLength was less than zero.",
                           context);
                return;
            case SQL_SUCCESS_WITH_INFO:
                logMessage(3, "%s SQLGetDiagRec buffer too small to receive error.", context);
                return;
            default:
                logMessage(3, "%s SQLGetDiagRec unknown response %i", context, int(rc));
                return;
        }
    }
}

std::string sqlReturnName(int code) {
    switch (code) {
        case SQL_SUCCESS:
            return "SQL_SUCCESS";
        case SQL_SUCCESS_WITH_INFO:
            return "SQL Dagnostic Info";
        case SQL_STILL_EXECUTING:
            return "SQL_STILL_EXECUTING";
        case SQL_NEED_DATA:
            return "SQL_NEED_DATA";
        case SQL_NO_DATA:
            return "SQL_NO_DATA";
        case SQL_INVALID_HANDLE:
            return "SQL_INVALID_HANDLE";
        case SQL_ERROR:
            return "SQL_ERROR";
        default:
            return formatText("unknown SQL return value %i", code);
    }
}

std::string sqlTypeName(int type) {
    if (const SqlTypeEntry* e = findSqlType(type)) return e->name;
    return formatText("unknown SQL data type identifier %i", type);
}

// ---------------------------------------------------------------------------
// STATUS DATABASE

namespace {

// A fetched character column of a catalogue row.
std::string catalogText(const char* buffer, SQLLEN indicator) {
    if (indicator == SQL_NULL_DATA) return {};
    return std::string(buffer, strnlen(buffer, CATALOG_TEXT_SIZE));
}

// Binds one catalogue column; logs "SQLBindCol-<what><n>" on failure.
bool bindCatalogColumn(SQLHSTMT statement, int column, SQLSMALLINT cType, void* buffer, SQLLEN size,
                       SQLLEN* indicator, const char* what) {
    SQLRETURN rc = SQLBindCol(statement, SQLUSMALLINT(column), cType, buffer, size, indicator);
    if (succeeded(rc)) return true;
    std::string context = formatText("SQLBindCol-%s%i", what, column);
    logOdbcDiagnostics(context.c_str(), statement, rc, ODBC_HANDLE_STMT);
    return false;
}

// A catalogue argument: null for an empty text (no filter).
SQLCHAR* catalogArgument(const std::string& text) {
    return text.empty() ? nullptr : (SQLCHAR*)text.c_str();
}

// The columns of one table on a statement handle: 0, or 1 when the catalogue
// call failed.
int readTableColumns(SQLHSTMT statement, const DatabaseTable& table, std::vector<DatabaseColumn>& rows) {
    SQLRETURN rc =
        SQLColumns(statement, catalogArgument(table.catalog), SQL_NTS, catalogArgument(table.schema), SQL_NTS,
                   (SQLCHAR*)table.table.c_str(), SQL_NTS, (SQLCHAR*)"%", SQL_NTS);
    if (rc == SQL_SUCCESS_WITH_INFO)
        logOdbcDiagnostics("SQLColumns", statement, rc, ODBC_HANDLE_STMT);
    else if (rc != SQL_SUCCESS) {
        logOdbcDiagnostics("SQLColumns", statement, rc, ODBC_HANDLE_STMT);
        return 1;
    }
    char name[CATALOG_TEXT_SIZE] = {}, typeName[CATALOG_TEXT_SIZE] = {};
    SQLINTEGER size = 0, decimals = 0;
    SQLLEN indicators[4] = {};
    bool bound =
        bindCatalogColumn(statement, 4, SQL_C_CHAR, name, sizeof name, &indicators[0], "columns") &&
        bindCatalogColumn(statement, 6, SQL_C_CHAR, typeName, sizeof typeName, &indicators[1], "columns") &&
        bindCatalogColumn(statement, 7, SQL_C_SLONG, &size, sizeof size, &indicators[2], "columns") &&
        bindCatalogColumn(statement, 9, SQL_C_SLONG, &decimals, sizeof decimals, &indicators[3], "columns");
    while (bound) {
        size = decimals = 0;
        rc = SQLFetch(statement);
        if (rc == SQL_NO_DATA) break;
        if (rc != SQL_SUCCESS) {
            logOdbcDiagnostics("SQLFetch-columns", statement, rc, ODBC_HANDLE_STMT);
            if (rc != SQL_SUCCESS_WITH_INFO) break;
        }
        DatabaseColumn row;
        row.name = catalogText(name, indicators[0]);
        row.typeName = catalogText(typeName, indicators[1]);
        row.size = indicators[2] == SQL_NULL_DATA ? 0 : size;
        row.decimals = indicators[3] == SQL_NULL_DATA ? 0 : decimals;
        rows.push_back(std::move(row));
    }
    SQLFreeStmt(statement, SQL_CLOSE);
    SQLFreeStmt(statement, SQL_UNBIND);
    return 0;
}

// A statement handle on a connected database, null when there is none.
SQLHSTMT catalogStatement(const char* databaseName) {
    Database* d = nullptr;
    if (findDatabase(databaseName, &d) != 0 || !d->connection) return SQL_NULL_HSTMT;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (SQLAllocHandle(SQL_HANDLE_STMT, d->connection, &statement) != SQL_SUCCESS) return SQL_NULL_HSTMT;
    return statement;
}

}  // namespace

int readDatabaseTables(OdbcHandle statement, std::vector<DatabaseTable>& tables) {
    SQLRETURN rc = SQLTables(statement, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    if (rc == SQL_SUCCESS_WITH_INFO)
        logOdbcDiagnostics("SQLTables", statement, rc, ODBC_HANDLE_STMT);
    else if (rc != SQL_SUCCESS) {
        logOdbcDiagnostics("SQLTables", statement, rc, ODBC_HANDLE_STMT);
        return 1;
    }
    char texts[5][CATALOG_TEXT_SIZE] = {};
    SQLLEN indicators[5] = {};
    bool bound = true;
    for (int i = 0; i < 5 && bound; ++i)
        bound = bindCatalogColumn(statement, i + 1, SQL_C_CHAR, texts[i], CATALOG_TEXT_SIZE, &indicators[i],
                                  "tables");
    while (bound) {
        rc = SQLFetch(statement);
        if (rc == SQL_NO_DATA) break;
        if (rc != SQL_SUCCESS) {
            logOdbcDiagnostics("SQLFetch-tables", statement, rc, ODBC_HANDLE_STMT);
            if (rc != SQL_SUCCESS_WITH_INFO) break;
        }
        tables.push_back({catalogText(texts[0], indicators[0]), catalogText(texts[1], indicators[1]),
                          catalogText(texts[2], indicators[2]), catalogText(texts[3], indicators[3]),
                          catalogText(texts[4], indicators[4])});
    }
    SQLFreeStmt(statement, SQL_CLOSE);
    SQLFreeStmt(statement, SQL_UNBIND);
    return 0;
}

int readDatabaseTables(const char* databaseName, std::vector<DatabaseTable>& tables) {
    SQLHSTMT statement = catalogStatement(databaseName);
    if (statement == SQL_NULL_HSTMT) return 1;
    int result = readDatabaseTables(statement, tables);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return result;
}

int readTableColumns(const char* databaseName, const DatabaseTable& table, std::vector<DatabaseColumn>& columns) {
    SQLHSTMT statement = catalogStatement(databaseName);
    if (statement == SQL_NULL_HSTMT) return 1;
    int result = readTableColumns(statement, table, columns);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return result;
}

void bindDatabaseServices() {
    g_databaseHooks.openDatabase = [](const DatabaseConfig& config) {
        return openDatabase(makeDatabase(config));
    };
    g_databaseHooks.disconnectDatabase = disconnectDatabase;
    g_databaseHooks.disconnectAllDatabases = disconnectAllDatabases;
    g_services.disconnectAllDatabases = disconnectAllDatabases;
    g_openHooks.openDatabase = attachSqlChannel;
    g_openHooks.releaseSqlChannel = releaseSqlChannel;
}

#ifdef LM_TEST_HOOKS
int sqlParameterBindCountForTest() {
    return s_parameterBinds;
}
int connectedDatabaseCountForTest() {
    return int(registry().size());
}
#endif
