// The handlers of the dispatcher's rows (remoteargs.cpp), by module. Each takes
// the message's arguments, already checked against the row's shape; a call's
// handler sends its reply.
#pragma once

#include "remote.h"

namespace lmclient {

// session.cpp: the link: release check, reconnect id, session end, traces
// and the link settings.
void checkVersion(const RemoteArgs& args);
void setReconnectId(const RemoteArgs& args);
void mainExiting(const RemoteArgs& args);
void verifyMessages(const RemoteArgs& args);
void logMessages(const RemoteArgs& args);
void setScreenTime(const RemoteArgs& args);
void setReconnectTimeouts(const RemoteArgs& args);
void clientLogoff(const RemoteArgs& args);
void setCopySortIndexActive(const RemoteArgs& args);

// common.cpp: platform texts and the small requests.
void getPlatformConfig(const RemoteArgs& args);
void getEnvValueCall(const RemoteArgs& args);
void initConfigGui(const RemoteArgs& args);
void getFieldsConfig(const RemoteArgs& args);
void monitorCount(const RemoteArgs& args);
void getClientPlatform(const RemoteArgs& args);
void ignoreMessage(const RemoteArgs& args);
void setEnvValueAsync(const RemoteArgs& args);
void setMaxVersion(const RemoteArgs& args);
void setFieldsConfig(const RemoteArgs& args);
void filterDelimiters(const RemoteArgs& args);

// utils.cpp
void getEnvOpenCall(const RemoteArgs& args);

// dllcall.cpp: outside library calls and the window-message command.
void dllCallHandler(const RemoteArgs& args);

// lmshell.cpp
void clientShellCall(const RemoteArgs& args);

// lmterm.cpp: terminal start and the start-up frame.
void termInit(const RemoteArgs& args);
void configMessage(const RemoteArgs& args);
void configPrefix(const RemoteArgs& args);
void configPrint(const RemoteArgs& args);
void configExit(const RemoteArgs& args);
void configWait(const RemoteArgs& args);

// printcalls.cpp: client print jobs, spool names, the printer list.
void openPrinter(const RemoteArgs& args);
void closePrinter(const RemoteArgs& args);
void spoolPrintFileCall(const RemoteArgs& args);
void getPrinterList(const RemoteArgs& args);
void setDefaultPdf(const RemoteArgs& args);
void printScreenImage(const RemoteArgs& args);
void configPictureCacheHandler(const RemoteArgs& args);

// screen.cpp: screen chains, window records, screen actions, saved screens.
void screenCallHandler(const RemoteArgs& args);
void screenOpenHandler(const RemoteArgs& args);
void mainWindowHandler(const RemoteArgs& args);
void screenChainHandler(const RemoteArgs& args);
void screenSwitchHandler(const RemoteArgs& args);
void screenClearHandler(const RemoteArgs& args);
void saveScreenHandler(const RemoteArgs& args);
void restoreScreenHandler(const RemoteArgs& args);
void deleteScreenHandler(const RemoteArgs& args);
void readScreenHandler(const RemoteArgs& args);
void isMarkedLineHandler(const RemoteArgs& args);
void windowInfoHandler(const RemoteArgs& args);
void freezeHandler(const RemoteArgs& args);
void thawHandler(const RemoteArgs& args);
void screenTitleHandler(const RemoteArgs& args);

// statline.cpp: the status line.
void statusLineAllHandler(const RemoteArgs& args);
void statusLinePartHandler(const RemoteArgs& args);

// field.cpp: the named colours and attributes of field specifications.
void configColorHandler(const RemoteArgs& args);
void attributeClearHandler(const RemoteArgs& args);

// fieldin.cpp: the insert mode of field editing.
void setCurrentInsertModeHandler(const RemoteArgs& args);

// fonts.cpp: font names, attribute fonts and the installed faces.
void getFontNameHandler(const RemoteArgs& args);
void configAttributeHandler(const RemoteArgs& args);
void statusFontsHandler(const RemoteArgs& args);

// termdialogs.cpp: the terminal's dialogs and small requests.
void messageBoxHandler(const RemoteArgs& args);
void selectChoiceHandler(const RemoteArgs& args);
void setIconHandler(const RemoteArgs& args);
void setCanCloseHandler(const RemoteArgs& args);
void setTipLengthHandler(const RemoteArgs& args);
void fatalErrorHandler(const RemoteArgs& args);
void debugConsoleOffHandler(const RemoteArgs& args);
void programControlHandler(const RemoteArgs& args);
void fontSizePositionHandler(const RemoteArgs& args);

// screencontrol.cpp: a line of command-mode text at a window's bottom.
void fieldsPrintLineHandler(const RemoteArgs& args);

// clientsettings.cpp
void sessionIdCall(const RemoteArgs& args);

// file_os.cpp: client path names
void setDirectoryCall(const RemoteArgs& args);
void makeSyncPathCall(const RemoteArgs& args);

// file_os.cpp: the client's files.
void openFileCall(const RemoteArgs& args);
void writeFileCall(const RemoteArgs& args);
void closeFileCall(const RemoteArgs& args);
void findFullPathCall(const RemoteArgs& args);
void deleteFileCall(const RemoteArgs& args);
void readFileCall(const RemoteArgs& args);
void findFilesCall(const RemoteArgs& args);
void fileSpaceCall(const RemoteArgs& args);
void fileIsDirectoryCall(const RemoteArgs& args);
void setFileTimeCall(const RemoteArgs& args);
void isRegularNameCall(const RemoteArgs& args);
void renameFileCall(const RemoteArgs& args);
void removeDirectoryCall(const RemoteArgs& args);
void makeDirectoryCall(const RemoteArgs& args);
void isRegularFdCall(const RemoteArgs& args);
void seekFileCall(const RemoteArgs& args);
void getFileTimeCall(const RemoteArgs& args);
void getFileSizeCall(const RemoteArgs& args);
void truncateFileCall(const RemoteArgs& args);
void unlockFileCall(const RemoteArgs& args);
void lockFileCall(const RemoteArgs& args);
// Closes every file of the runtime's that is still open on the client.
void closeClientFiles();

// screenwindow.cpp: windows, tabs and displays.
void currentTabHandler(const RemoteArgs& args);
void monitorInfoHandler(const RemoteArgs& args);
void currentWindowHandler(const RemoteArgs& args);

}  // namespace lmclient
