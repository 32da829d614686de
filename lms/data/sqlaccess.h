// Database access through ODBC: the connections that DATABASE statements
// configure, and the helpers with which an SQL channel runs its statement.
//
// A DATABASE statement becomes a Database record; openDatabase connects it
// and enters it in the registry under its name. OPEN of an SQL channel
// attaches the channel's DataFile to a registered connection; WRITE runs the
// channel's SQL text (executeSqlStatement) and READ fetches one row of the
// result into the program's data elements (fetchSqlRow).
//
// Invariants:
//  1. A connection serves at most one open SQL channel (attachSqlChannel
//     refuses a second with 3024). DataFile::sql[0] is the Database of the
//     channel, DataFile::sql[1] its SqlChannel state, sqlStatement the ODBC
//     statement handle; releaseSqlChannel frees the last two and detaches.
//  2. disconnectDatabase closes the channel that uses the connection before
//     the handles go, so no channel is left with a dangling connection.
//  3. A password lives only as long as the connect call needs it: every
//     copy is overwritten with zeros before it is freed, and no password,
//     user-supplied connect string or completed connect string is ever
//     written to the log.
//  4. Column buffers are bound once per execution into one row buffer that
//     never moves while bound; parameter buffers are rebound whenever they
//     grow, so the driver never sees a freed buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DataFile;
struct DatabaseConfig;

// ODBC handles without the ODBC headers (the driver manager's SQLHANDLE).
using OdbcHandle = void*;

constexpr int DEFAULT_MAX_COLUMN_WIDTH = 2000;
constexpr int COLUMN_NAME_SIZE = 100;

// One configured connection.
class Database {
  public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    virtual ~Database();  // clears the secrets

    std::string name;                    // registry key (exact comparison)
    std::string dataSourceName;          // DSN=
    std::string connectString;           // CONNECTSTRING=
    std::string completedConnectString;  // returned by the driver
    std::string user;                    // USER= (LOGIN_NAME already replaced)
    std::string password;                // PASSWORD=
    std::string encryptedPassword;       // PASSWORDD= bytes
    bool hasDataSourceName = false, hasConnectString = false, hasUser = false;
    bool hasPassword = false, hasEncryptedPassword = false;
    bool forwardedPassword = false;  // LM_PASSWORD
    bool odbcManager = false;        // ODBC-MANAGER
    OdbcHandle environment = nullptr;
    OdbcHandle connection = nullptr;
};

// Makes a Database record of a configured connection.
std::unique_ptr<Database> makeDatabase(const DatabaseConfig& config);

// Connects and registers (the registry takes ownership on success): 0 or
// the ODBC return code of the failing call (the caller reports 3020).
int openDatabase(std::unique_ptr<Database> database);
// Connects by the one method the record names: an ODBC return code.
// password: the prepared password text (may be empty).
int connectDatabase(Database& database, const std::string& password);
// 0 or 3022 ("the specified database has not been connected").
int findDatabase(const char* name, Database** out);
// Closes the channel that uses the connection, disconnects, frees the
// handles and forgets the name: 0 or 3022.
int disconnectDatabase(const char* name);
// Disconnects the first registered name until none is left or one fails.
void disconnectAllDatabases();
// Names of the registered connections, in name order.
std::vector<std::string> databaseNames();

// ---- result columns ---------------------------------------------------------

struct ColumnDescription {
    char name[COLUMN_NAME_SIZE] = {};
    int16_t nameLength = 0;
    int16_t dataType = 0;  // SQL data type
    uint32_t columnSize = 0;
    int16_t decimalDigits = 0;
    int16_t nullable = 0;
};

struct ColumnDescriptions {
    std::vector<ColumnDescription> columns;
    int count() const { return int(columns.size()); }
};

struct ColumnBinding {
    int16_t cType = 0;  // C data type the column is fetched as
    int32_t bufferLength = 0;
    int32_t offset = 0;     // of the column in the row buffer
    int64_t indicator = 0;  // length or indicator (-1 NULL)
};

struct ColumnBindings {
    const ColumnDescriptions* descriptions = nullptr;
    std::vector<ColumnBinding> columns;
    std::unique_ptr<uint8_t[]> row;  // never reallocated while bound
    int32_t rowLength = 0;
};

// 0 or 3008 ("SQL describe result set columns failed").
int describeResultColumns(OdbcHandle statement, ColumnDescriptions& out);
// Binds every column into one row buffer: 0, 3009 ("SQL bind result set
// columns failed") or 3015 ("undefined SQL Data Type").
int bindResultColumns(ColumnBindings& out, const ColumnDescriptions& descriptions, OdbcHandle statement);

// One data element of a READ or WRITE: a number, or a string of a fixed
// capacity (the element's size). For strings text points at capacity
// bytes, of which length are in use.
struct SqlValue {
    bool isString = false;
    double number = 0;
    char* text = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;
};

// Copies column (0-based) of the fetched row into target: 0, 852 ("more
// variables than fields"), 726 ("data mapping error"), 58 ("string
// overflow"; cut instead when tolerateOverflow), 3014, or a date error.
int getColumnValue(const ColumnBindings& bindings, SqlValue& target, int column, bool tolerateOverflow);

// ---- statement parameters -----------------------------------------------------

struct ParameterBinding {
    int16_t sqlType = 0;  // the same code as the C type: 1, 8 or 93
    uint64_t columnSize = 0;
    int16_t cType = 0;
    int64_t indicator = 0;
    std::unique_ptr<uint8_t[]> buffer;
    int32_t capacity = 0;
};

// Binds value as parameter index (0-based) of a prepared statement: 0,
// 3011 ("SQL bind parameter failure") or a conversion error. Binds again
// only when type, size or buffer changed.
int bindParameterValue(const SqlValue& value, int index, OdbcHandle statement,
                       std::vector<ParameterBinding>& parameters);

// ---- SQL channels ---------------------------------------------------------------

// The state of an SQL channel between statements (DataFile::sql[1]).
struct SqlChannel {
    bool prepared = false;
    bool executed = false;
    bool columnsBound = false;
    std::vector<ParameterBinding> parameters;
    ColumnDescriptions descriptions;
    ColumnBindings bindings;
};

// OPEN: attaches an SQL channel's data file to the named connection (upper
// case): 0, 3022, 3024 ("duplicate open on connection - only one is
// allowed") or 9000.
int attachSqlChannel(DataFile* file, const char* name);
// Frees the channel's statement and state and detaches it (at close).
void releaseSqlChannel(DataFile* file);

// How the statement layer uses them (channel->dataFile is the DataFile):
//  WRITE: one SqlValue per data element, array elements counted singly
//    (a number in `number`; a string with text, capacity = the element's
//    largest length and length = its current length), then
//    executeSqlStatement(file, values, n).
//  READ: one SqlValue per element with a buffer of the element's capacity,
//    then fetchSqlRow(file, values, n, &filled, soflowIgnored()); elements
//    0..filled-1 are then stored into the variables; on an error the item
//    at index filled is the one that failed.
//
// WRITE: runs the channel's SQL text with count data elements as
// parameters: 0, 3002, 3004, 3005, 3006, 3007, 3011, 3012, 3022 or 9000.
int executeSqlStatement(DataFile* file, const SqlValue* values, int count);
// READ: fetches the next row into count elements: 0, 4270 at the end of the
// result, 9502 before any WRITE, 3008-3010, 3015 or a conversion error;
// *filled is the number of elements filled before an error.
int fetchSqlRow(DataFile* file, SqlValue* values, int count, int* filled, bool tolerateOverflow);

// ---- diagnostics and names ------------------------------------------------------

// Handle types of logOdbcDiagnostics (the ODBC codes).
constexpr int ODBC_HANDLE_ENV = 1, ODBC_HANDLE_DBC = 2, ODBC_HANDLE_STMT = 3;
// Logs every diagnostic record of the handle under a context text and keeps
// the native error as the last system error (kind database).
void logOdbcDiagnostics(const char* context, OdbcHandle handle, int returnCode, int handleType);
std::string sqlTypeName(int type);
std::string sqlReturnName(int code);

// ---- table catalogue (STATUS DATABASE) -------------------------------------------

// One table of a database's catalogue and one column of a table.
struct DatabaseTable {
    std::string catalog, schema, table, type, remarks;
};
struct DatabaseColumn {
    std::string name, typeName;
    int32_t size = 0, decimals = 0;
};
// The tables of a connected database, in the driver's order: 0, or 1 when the
// database is not connected, no statement handle was had or the catalogue
// call failed (a failed fetch ends the list early, with 0).
int readDatabaseTables(const char* databaseName, std::vector<DatabaseTable>& tables);
// The same on a statement handle of the connection.
int readDatabaseTables(OdbcHandle statement, std::vector<DatabaseTable>& tables);
// The columns of one table of a connected database: 0, or 1 as for the tables.
int readTableColumns(const char* databaseName, const DatabaseTable& table, std::vector<DatabaseColumn>& columns);

// Binds the configuration's connect and disconnect, OPEN of SQL channels,
// the close and the process clean-up to this module.
void bindDatabaseServices();
