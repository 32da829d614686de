// The wx front end of the core's port.
#pragma once

namespace lmclient {
class ClientUi;
}

namespace lmclient::wx {

// The one front end of the library (the toolkit must already run).
ClientUi* createWxClientUi();

}  // namespace lmclient::wx
