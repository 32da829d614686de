#include "shell/ToolbarOrder.h"

#include "kw/kwIniFile.h"

#include <algorithm>
#include <unordered_set>

namespace inkora {

namespace {
constexpr const char* ORDER_KEY = "ButtonOrder";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string SectionOf(const std::string& toolbar) { return "Toolbar:" + toolbar; }
}  // namespace

std::vector<std::string> ResolveToolbarOrder(const std::vector<std::string>& buttons, std::string_view saved) {
    const std::unordered_set<std::string_view> known(buttons.begin(), buttons.end());
    std::unordered_set<std::string_view> placed;
    std::vector<std::string> order;
    order.reserve(buttons.size());
    while (!saved.empty() && order.size() < buttons.size()) {
        const size_t comma = saved.find(',');
        const std::string_view name = Trim(saved.substr(0, comma));
        saved = comma == std::string_view::npos ? std::string_view() : saved.substr(comma + 1);
        if (name.empty()) continue;
        auto found = known.find(name);
        if (found == known.end() || !placed.insert(*found).second) continue;
        order.emplace_back(*found);
    }
    // The buttons the text does not name, each after its predecessor in the program's order.
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (placed.count(buttons[i]) != 0) continue;
        auto at = order.begin();
        for (size_t before = i; before-- > 0;) {
            auto previous = std::find(order.begin(), order.end(), buttons[before]);
            if (previous != order.end()) {
                at = previous + 1;
                break;
            }
        }
        order.insert(at, buttons[i]);
        placed.insert(buttons[i]);
    }
    return order;
}

std::string ToolbarOrderText(const std::vector<std::string>& order) {
    std::string text;
    for (const std::string& name : order) {
        if (!text.empty()) text += ',';
        text += name;
    }
    return text;
}

std::vector<std::string> ReadToolbarOrder(const std::string& fileName, const std::string& toolbar,
                                          const std::vector<std::string>& buttons) {
    return ResolveToolbarOrder(buttons, kw::IniReadString(fileName, SectionOf(toolbar), ORDER_KEY, ""));
}

void WriteToolbarOrder(const std::string& fileName, const std::string& toolbar, const std::vector<std::string>& order) {
    kw::IniWriteString(fileName, SectionOf(toolbar), ORDER_KEY, ToolbarOrderText(order));
}

}  // namespace inkora
