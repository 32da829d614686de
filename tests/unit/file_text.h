// Test helper: the whole content of a file as text ("" when it is missing).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
