// The progress dialog of a self-update ("Updating Lumora! component"): made
// hidden when a transfer starts and shown by its one-shot timer when the
// transfer still runs after one second. Its Cancel button ends the client.
#pragma once

#include <cstdint>
#include <string>

namespace lmclient::wx {

void openUpdateDialog(const std::string& name, int32_t size);
void showUpdateProgress(int32_t current, int32_t size, int percent);
// Stops the timer and destroys the dialog (nothing when none is open).
void closeUpdateDialog();

}  // namespace lmclient::wx
