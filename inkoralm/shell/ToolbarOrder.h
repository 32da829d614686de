// The order of a toolbar's buttons as the user arranged it, kept in the
// window-settings file beside the buttons taken off.
//
// The saved order is a comma list of action names. It is read against the
// buttons the program has now: names it no longer knows, repeats and blanks
// are dropped, and a button the list does not name (one a newer version
// added) goes right after the button that precedes it in the program's own
// order, or first when none does. Whatever the file holds, every button
// comes out exactly once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace inkora {

// The buttons (names in the program's order) in the order the saved text gives.
std::vector<std::string> ResolveToolbarOrder(const std::vector<std::string>& buttons, std::string_view saved);
// The comma list of an order.
std::string ToolbarOrderText(const std::vector<std::string>& order);

// Key "ButtonOrder" of the toolbar's section ("Toolbar:" and its name).
std::vector<std::string> ReadToolbarOrder(const std::string& fileName, const std::string& toolbar,
                                          const std::vector<std::string>& buttons);
void WriteToolbarOrder(const std::string& fileName, const std::string& toolbar, const std::vector<std::string>& order);

}  // namespace inkora
