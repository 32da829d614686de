// The wx front end of the connection and login dialogs.
#pragma once

namespace lmclient {
class ConnectionUi;
}

namespace lmclient::wx {

// The process's one implementation of ConnectionUi.
ConnectionUi* createConnectionUi();

}  // namespace lmclient::wx
