// File access of the call stubs (client-library transfer and the files the
// client asks for), and the calls behind the client's files and printers.
//
// Client files ("@:" names and the client's handles 500-999): each call
// returns what the local operation of the file layer returns: its result, or
// -1 with the client's error in the last-error slot; a failed exchange (or a
// reply that does not decode) gives -1 with 4620. Every reply carries the
// client's error, which becomes the last error when it is not 0.
#pragma once

#include "file_os.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Remote file calls to the client (the client link binds them). Each returns
// what the local operation returns: -1 with the client's error in the
// last-error slot, or 4620 when the exchange fails.
struct QdClientLink {
    int (*openFile)(const char* name, int access, int createMode);   // OPEN_FILE_CALL
    int (*writeFile)(int handle, const void* data, int size);        // WRITE_FILE_CALL
    int (*closeFile)(int handle);                                    // CLOSE_FILE_CALL
    int (*findFullPath)(const char* name, char* path, size_t size);  // FIND_FULL_PATH_CALL
    int (*deleteFile)(const char* name);                             // DELETE_FILE_CALL
    int (*readFile)(int handle, void* buffer, int size);             // READ_FILE_CALL
    int (*fileDialog)(const char* dialogName, const char* defaultPath, char* chosen,
                      size_t size);  // FILEDIALOG_CALL
    int (*findFiles)(const char* pattern, int mode,
                     std::vector<DirectoryEntry>& entries);                    // FIND_FILES_CALL
    int (*fileSpace)(const char* name, double* freeBytes);                     // FILE_SPACE_CALL
    int (*isDirectory)(const char* name);                                      // FILE_ISDIRECTORY_CALL
    int (*setFileTime)(const char* name, double unixSeconds);                  // SET_FILE_TIME_CALL
    int (*isRegularName)(const char* name);                                    // IS_REGULAR_NAME_CALL
    int (*renameFile)(const char* oldName, const char* newName, int replace);  // RENAME_FILE_CALL
    int (*removeDirectory)(const char* name);                                  // RMDIR_CALL
    int (*makeDirectory)(const char* name);                                    // MKDIR_CALL
    int (*isRegularHandle)(int handle);                                        // IS_REGULAR_FD_CALL
    int64_t (*seekFile)(int handle, int64_t offset, int method);               // SEEKFILE_CALL
    int (*getFileTime)(int handle, int64_t* fileTime);                         // GET_FILE_TIME_CALL
    int64_t (*getFileSize)(int handle);                                        // GET_FILE_SIZE_CALL
    int (*truncateFile)(int handle);                                           // TRUNCATE_FILE_CALL
    int (*unlockFile)(int handle, int64_t position, int64_t length);           // UNLOCK_FILE_CALL
    int (*lockFile)(int handle, int64_t position, int64_t length);             // LOCK_FILE_CALL
    // MAKE_SYNC_PATH_CALL: the client's path of a drive (client path may be
    // null). Unbound: the configured client path is kept.
    int (*makeSyncPath)(const char* clientPath, char* result, size_t size);
};
extern QdClientLink g_qdClientLink;

// Reads a whole file through the OS file layer: 0 and its bytes (none for an
// empty file), 4129 when it is too large for one message, 9000 without
// memory, or the file layer's error.
int readWholeFileForClient(const char* path, int64_t maxLength, std::unique_ptr<uint8_t[]>* bytes, int32_t* length);

// A file read in blocks; closed when the reader goes away.
class BlockFileReader {
public:
    BlockFileReader() = default;
    BlockFileReader(const BlockFileReader&) = delete;
    BlockFileReader& operator=(const BlockFileReader&) = delete;
    ~BlockFileReader();
    // 0, or the error of opening the file.
    int open(const char* path);
    // The file's size, or -1 with the error in *error.
    int64_t size(int* error);
    // Reads exactly n bytes: 0, or the error (4270 for a short read).
    int read(void* buffer, int n);

private:
    int m_slot = -1;
};

// ---- client files ----------------------------------------------------------

int clientOpenFile(const char* name, int access, int createMode);
int clientWriteFile(int handle, const void* data, int size);  // the count written
int clientCloseFile(int handle);
// The client's full path into path (size bytes); -1 with 4129 when it does
// not fit.
int clientFindFullPath(const char* name, char* path, size_t size);
int clientDeleteFile(const char* name);
// At most size bytes into buffer; the count read.
int clientReadFile(int handle, void* buffer, int size);
// The dialog's result (0 with the chosen name in chosen), or 4620.
int clientFileDialog(const char* dialogName, const char* defaultPath, char* chosen, size_t size);
// 0 with the entries, or -1.
int clientFindFiles(const char* pattern, int mode, std::vector<DirectoryEntry>& entries);
int clientFileSpace(const char* name, double* freeBytes);
int clientIsDirectory(const char* name);  // 1, 0, or -1
int clientSetFileTime(const char* name, double unixSeconds);
int clientIsRegularName(const char* name);
int clientRenameFile(const char* oldName, const char* newName, int replace);
int clientRemoveDirectory(const char* name);
int clientMakeDirectory(const char* name);
int clientIsRegularHandle(int handle);
int64_t clientSeekFile(int handle, int64_t offset, int method);  // the new position
// The last-write time in 100 ns units since 1601.
int clientGetFileTime(int handle, int64_t* fileTime);
int64_t clientGetFileSize(int handle);
int clientTruncateFile(int handle);
int clientUnlockFile(int handle, int64_t position, int64_t length);
int clientLockFile(int handle, int64_t position, int64_t length);
// The client's path of a drive (clientPath null: none given) into result;
// empty when the client gives none.
int clientMakeSyncPath(const char* clientPath, char* result, size_t size);
// Binds the calls above as the file layer's client link (g_qdClientLink).
void bindClientFileCalls();

// ---- client printers -------------------------------------------------------

// PRINTER_OPEN: the device name, print mode (2 printer, 3 window, 4 preview,
// 5 PDF), copies and document name. On result 0 the client's printer handle,
// its printer name and the two values of the chosen printer (paper bin and
// media) are filled in. The client's result, or 4620.
struct ClientPrinter {
    int32_t handle = 0;
    std::string printerName;
    int32_t paperBin = 0;
    int32_t media = 0;
};
int printerOpenCall(const char* device, int32_t mode, int32_t copies, const char* documentName, ClientPrinter* printer);
// PRINTER_CLOSE: the client's spool file and PDF output name (each may be
// null), the printer handle and the cancel flag. The client's result, or 4620.
int printerCloseCall(const char* clientFile, const char* pdfName, int32_t handle, bool cancel);
// PRINTER_SPOOL: the client spool folder; the client's file name for the
// spool copy into *clientFile. The client's result, or 4620.
int printerSpoolCall(const char* folder, std::string* clientFile);
