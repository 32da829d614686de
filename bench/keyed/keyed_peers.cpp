// The embedded stores that bench/keyed.sh measures keyed files against, on
// the same record shape as the Lumora program: N records of 80 bytes whose
// first 8 bytes are the key (8 decimal digits), written in a scattered key
// order and then read back by key in another scattered order.
//
//   bench_keyed_peers ENGINE N DIR
//
// ENGINE is sqlite, bdb or lmdb (each compiled in only when its library was
// found). DIR is an empty folder for the store's files. Prints one line:
// "ENGINE N write_seconds read_seconds"; exits 1 when a record read back
// differs from the one written, so a broken run is never reported.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef KEYED_PEER_SQLITE
#include <sqlite3.h>
#endif
#ifdef KEYED_PEER_BDB
#include <db.h>
#endif
#ifdef KEYED_PEER_LMDB
#include <lmdb.h>
#endif

namespace {

constexpr int RECORD = 80;
constexpr int KEY = 8;
constexpr long SCATTER_WRITE = 7919;  // prime: i x P mod N visits every key once
constexpr long SCATTER_READ = 104729;

// Record of key value k: the 8 key digits, then filler that depends on k.
void makeRecord(long k, char* record) {
    char key[24];
    std::snprintf(key, sizeof key, "%08ld", 10000000 + k);
    std::memcpy(record, key, KEY);
    for (int i = KEY; i < RECORD; ++i) record[i] = char('A' + (k + i) % 26);
}

long keyAt(long i, long n, long scatter) { return (i * scatter) % n; }

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "keyed_peers: %s\n", what);
    std::exit(1);
}

#ifdef KEYED_PEER_SQLITE
void runSqlite(long n, const std::string& dir, double& write, double& read) {
    sqlite3* db = nullptr;
    if (sqlite3_open((dir + "/peer.sqlite").c_str(), &db) != SQLITE_OK) fail("sqlite open");
    sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);  // 64 MiB, as Berkeley DB gets
    sqlite3_exec(db, "CREATE TABLE r (k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO r VALUES (?, ?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT v FROM r WHERE k = ?", -1, &select, nullptr);
    char record[RECORD];
    auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (long i = 0; i < n; ++i) {
        makeRecord(keyAt(i, n, SCATTER_WRITE), record);
        sqlite3_bind_blob(insert, 1, record, KEY, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 2, record, RECORD, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) fail("sqlite insert");
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    write = seconds(start);
    start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
        makeRecord(keyAt(i, n, SCATTER_READ), record);
        sqlite3_bind_blob(select, 1, record, KEY, SQLITE_STATIC);
        if (sqlite3_step(select) != SQLITE_ROW || sqlite3_column_bytes(select, 0) != RECORD ||
            std::memcmp(sqlite3_column_blob(select, 0), record, RECORD) != 0)
            fail("sqlite read back");
        sqlite3_reset(select);
    }
    read = seconds(start);
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_close(db);
}
#endif

#ifdef KEYED_PEER_BDB
void runBdb(long n, const std::string& dir, double& write, double& read) {
    DB* db = nullptr;
    if (db_create(&db, nullptr, 0) != 0) fail("bdb create");
    db->set_cachesize(db, 0, 64 * 1024 * 1024, 1);
    if (db->open(db, nullptr, (dir + "/peer.bdb").c_str(), nullptr, DB_BTREE, DB_CREATE, 0644) != 0)
        fail("bdb open");
    char record[RECORD];
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
        makeRecord(keyAt(i, n, SCATTER_WRITE), record);
        DBT key = {}, data = {};
        key.data = record;
        key.size = KEY;
        data.data = record;
        data.size = RECORD;
        if (db->put(db, nullptr, &key, &data, 0) != 0) fail("bdb put");
    }
    db->sync(db, 0);
    write = seconds(start);
    start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
        makeRecord(keyAt(i, n, SCATTER_READ), record);
        DBT key = {}, data = {};
        key.data = record;
        key.size = KEY;
        if (db->get(db, nullptr, &key, &data, 0) != 0 || data.size != RECORD ||
            std::memcmp(data.data, record, RECORD) != 0)
            fail("bdb read back");
    }
    read = seconds(start);
    db->close(db, 0);
}
#endif

#ifdef KEYED_PEER_LMDB
void runLmdb(long n, const std::string& dir, double& write, double& read) {
    MDB_env* env = nullptr;
    if (mdb_env_create(&env) != 0) fail("lmdb create");
    mdb_env_set_mapsize(env, size_t(4) << 30);
    if (mdb_env_open(env, dir.c_str(), MDB_NOSYNC, 0644) != 0) fail("lmdb open");
    MDB_txn* txn = nullptr;
    MDB_dbi dbi;
    char record[RECORD];
    auto start = std::chrono::steady_clock::now();
    mdb_txn_begin(env, nullptr, 0, &txn);
    mdb_dbi_open(txn, nullptr, 0, &dbi);
    for (long i = 0; i < n; ++i) {
        makeRecord(keyAt(i, n, SCATTER_WRITE), record);
        MDB_val key{KEY, record}, data{RECORD, record};
        if (mdb_put(txn, dbi, &key, &data, 0) != 0) fail("lmdb put");
    }
    if (mdb_txn_commit(txn) != 0) fail("lmdb commit");
    write = seconds(start);
    start = std::chrono::steady_clock::now();
    mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
    for (long i = 0; i < n; ++i) {
        makeRecord(keyAt(i, n, SCATTER_READ), record);
        MDB_val key{KEY, record}, data;
        if (mdb_get(txn, dbi, &key, &data) != 0 || data.mv_size != RECORD ||
            std::memcmp(data.mv_data, record, RECORD) != 0)
            fail("lmdb read back");
    }
    mdb_txn_abort(txn);
    read = seconds(start);
    mdb_env_close(env);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s sqlite|bdb|lmdb N DIR\n", argv[0]);
        return 2;
    }
    std::string engine = argv[1];
    long n = std::atol(argv[2]);
    if (n < 1 || n > 89999999) fail("N must be 1 to 89999999 (8-digit keys)");
    double write = 0, read = 0;
    bool known = false;
#ifdef KEYED_PEER_SQLITE
    if (engine == "sqlite") runSqlite(n, argv[3], write, read), known = true;
#endif
#ifdef KEYED_PEER_BDB
    if (engine == "bdb") runBdb(n, argv[3], write, read), known = true;
#endif
#ifdef KEYED_PEER_LMDB
    if (engine == "lmdb") runLmdb(n, argv[3], write, read), known = true;
#endif
    if (!known) {
        std::fprintf(stderr, "keyed_peers: %s is not built in\n", engine.c_str());
        return 3;
    }
    std::printf("%s %ld %.6f %.6f\n", engine.c_str(), n, write, read);
    return 0;
}
