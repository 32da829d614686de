// B-tree key files: the entry points of both versions (they look at the key
// file's B-tree version and run the version's rules in the tree engine of
// btree2.cpp), the version-1 creation, the version test on open, and the
// BTREE_VERIFY list.
#include "btree.h"

#include "common.h"
#include "file.h"
#include "file_os.h"
#include "names.h"
#include "qdfile.h"
#include "qdserver.h"
#include "settings.h"
#include "share.h"
#include "channels.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int OPEN_LOCK_CALLER = 10902;
constexpr int OPEN_LOCK_WAIT = 15;
constexpr int VERIFY_NAME_LIMIT = LM_MAX_PATH - 1;

int64_t updateLock() {
    return shareLockBase() - 3;
}

// The B-tree version byte of an open key file, read under the update lock:
// 1 or 2, or a negated error.
int readVersionByte(int handle) {
    if (lockShareRegion(updateLock(), 1, handle, OPEN_LOCK_WAIT, OPEN_LOCK_CALLER) != 0) return -4146;
    uint8_t version = 0;
    bool read = qdSeekFile(handle, BTREE_VERSION_OFFSET, LM_SEEK_SET) == BTREE_VERSION_OFFSET &&
                qdReadFile(handle, &version, 1) == 1;
    unlockShareRegion(updateLock(), 1, handle);
    if (!read || (version != 1 && version != 2)) return -4124;
    return version;
}

bool isVersion2(const UFCB* channel) {
    return channel != nullptr && channel->keyFile != nullptr && channel->keyFile->btreeVersion == 2;
}

}  // namespace

int createBtree(int handle, DataFile* keyFile) {
    if (keyFile->btreeVersion == 2 || (keyFile->btreeVersion == 0 && g_optionSettings.defaultBtreeType == BTREE_TYPE_2))
        return createBtree2(handle, keyFile);
    int rc = btree_engine::createTree(1, handle, keyFile);
    return rc;
}

int openBtree(DataFile* keyFile, int handle) {
    int version = readVersionByte(handle);
    if (version < 0) return -version;
    if (version == 2) return openBtree2(keyFile, handle);
    return btree_engine::openTree(1, keyFile, handle);
}

int btreeRead(UFCB* channel, int code) {
    if (code != FOP_KEY_EQUAL && code != FOP_KEY_GE) return btreeReadKey(channel, code, nullptr, 0);
    if (channel == nullptr || channel->keyFile == nullptr) return 4122;
    // The given key is transformed like the entries before it is compared.
    uint8_t key[MAX_KEY_WIDTH];
    int length = std::clamp(int(channel->keyValueLength), 0, MAX_KEY_WIDTH);
    std::memcpy(key, channel->keyValue, size_t(length));
    int rc = transformKeyParts(channel->keyFile, key, length);
    if (rc != 0) return rc;
    return btreeReadKey(channel, code, key, length);
}

int btreeReadKey(UFCB* channel, int code, const uint8_t* key, int keyLength) {
    return btree_engine::readEntry(channel, code, key, keyLength);
}

int btreeInsert(UFCB* channel, const uint8_t* entry, int32_t recordNumber) {
    if (isVersion2(channel)) return btree2Insert(channel, entry, recordNumber);
    return btree_engine::insertEntry(channel, entry, recordNumber);
}

int btreeDelete(UFCB* channel, const uint8_t* entry, int32_t recordNumber, bool strict) {
    if (isVersion2(channel)) return btree2Delete(channel, entry, recordNumber);
    return btree_engine::deleteEntry(channel, entry, recordNumber, strict);
}

int btreeRewrite(UFCB* channel, int32_t recordNumber, const uint8_t* oldEntry, const uint8_t* newEntry) {
    if (isVersion2(channel)) return btree2Rewrite(channel, recordNumber, oldEntry, newEntry);
    return btree_engine::rewriteEntry(channel, recordNumber, oldEntry, newEntry);
}

int btreeLoadEntry(UFCB* channel, const uint8_t* entry, int32_t* recordNumber) {
    if (isVersion2(channel)) return btree2LoadEntry(channel, entry, recordNumber);
    return btree_engine::loadEntry(channel, entry, recordNumber);
}

int btreeVerifyFile(DataFile* keyFile) {
    return btree_engine::verifyFile(keyFile);
}

// ---- BTREE_VERIFY list ----------------------------------------------------------
//
// The names as written and as expanded, in one order (g_fileSettings).
// Names compare exactly: case counts.

namespace {

// The full QD name of a listed name when a default drive is assigned, else
// the name itself (at most 511 characters). False when it does not expand.
bool expandListed(const char* name, std::string* expanded) {
    if (getDefaultDrive() >= 0) {
        char buffer[LM_MAX_PATH];
        if (expandFileName(name, buffer, sizeof buffer) != 0) return false;
        *expanded = buffer;
        return true;
    }
    *expanded = std::string(name).substr(0, VERIFY_NAME_LIMIT);
    return true;
}

// Sets or clears the verify flag of every open channel on that data file.
void flagChannels(const std::string& name, int flag) {
    for (ScreenChain* chain = g_firstScreenChain; chain != nullptr; chain = chain->next)
        for (UFCB* channel = chain->console; channel != nullptr; channel = channel->next)
            if (channel->dataFile != nullptr && name == channel->dataFile->name) channel->verify = flag;
}

long listIndex(const std::string& expanded) {
    const auto& names = g_fileSettings.btreeVerifyExpanded;
    auto at = std::find(names.begin(), names.end(), expanded);
    return at == names.end() ? -1 : long(at - names.begin());
}

}  // namespace

int addBtreeVerifyFile(const char* name) {
    std::string expanded;
    if (!expandListed(name, &expanded)) expanded = std::string(name).substr(0, VERIFY_NAME_LIMIT);
    auto& names = g_fileSettings.btreeVerifyExpanded;
    if (listIndex(expanded) >= 0 || int(names.size()) >= BTREE_VERIFY_LIMIT) return 1;
    g_fileSettings.btreeVerifyNames.push_back(name);
    names.push_back(expanded);
    flagChannels(expanded, 1);
    return 0;
}

int removeBtreeVerifyFile(const char* name) {
    std::string expanded;
    if (!expandListed(name, &expanded)) expanded = std::string(name).substr(0, VERIFY_NAME_LIMIT);
    long i = listIndex(expanded);
    if (i < 0) return 1;
    g_fileSettings.btreeVerifyExpanded.erase(g_fileSettings.btreeVerifyExpanded.begin() + i);
    g_fileSettings.btreeVerifyNames.erase(g_fileSettings.btreeVerifyNames.begin() + i);
    flagChannels(expanded, 0);
    return 0;
}

bool isBtreeVerifyFile(const char* name) {
    return listIndex(name) >= 0;
}

void remapBtreeVerifyFiles() {
    auto& written = g_fileSettings.btreeVerifyNames;
    auto& expanded = g_fileSettings.btreeVerifyExpanded;
    for (size_t i = 0; i < written.size();) {
        std::string again;
        if (expandListed(written[i].c_str(), &again)) {
            expanded[i++] = again;
            continue;
        }
        // A name that no longer expands (too long, bad substitution) goes.
        written.erase(written.begin() + long(i));
        expanded.erase(expanded.begin() + long(i));
    }
}
