// lmlistenerinstaller: installs the listener as a systemd service and starts
// it, or stops and removes it (/RELEASE). Exit code 0, or 255 after a failure.
#include "launcherinstall.h"

int main(int argc, char** argv) { return installerMain(argc, argv) & 0xFF; }
