// The lint scanner's link to the syntax engine: TdmLMSyntax seen as the
// ILMSyntaxEngine the scanner feeds (the operations forward one to one; the
// engine's queues take their own lock, so the scanner's thread may call them).
#pragma once

#include "LMBkgrndThread.h"
#include "LMSyntaxEngine.h"

#include <string>

namespace inkora {

class TLMLintSyntaxLink : public ILMSyntaxEngine {
public:
    explicit TLMLintSyntaxLink(TdmLMSyntax& engine) : m_engine(engine) {}
    bool IsReady() const override { return m_engine.IsReady(); }
    void StartSyntaxCheck() override { m_engine.StartSyntaxCheck(); }
    void CheckLine(const std::string& line, bool recheck) override { m_engine.CheckLine(line, recheck); }
    void CheckDeletedLine(const std::string& lineNumber) override { m_engine.CheckDeletedLine(lineNumber); }
    void EndSyntaxCheck() override { m_engine.EndSyntaxCheck(); }

private:
    TdmLMSyntax& m_engine;
};

}  // namespace inkora
