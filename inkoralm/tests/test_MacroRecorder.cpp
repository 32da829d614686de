// Keyboard macros: the recorder's states and its files.
#include "shell/MacroRecorder.h"

#include "TestFolders.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"

#include <gtest/gtest.h>

using namespace inkora;
using testing_support::TempFolder;

TEST(MacroRecorder, RecordingPausingAndResuming) {
    TMacroRecorder recorder;
    recorder.AddEvent({2170, 0, "lost"});  // not recording: ignored
    recorder.RecordMacro();
    recorder.AddEvent({2170, 0, "ab"});
    recorder.Pause();
    recorder.AddEvent({2300, 0, ""});  // paused: ignored
    recorder.RecordMacro();             // resumes, keeps what was recorded
    EXPECT_EQ(recorder.State(), TMacroState::Recording);
    recorder.AddEvent({2329, 0, ""});
    EXPECT_FALSE(recorder.HasMacro());  // not before it stops
    recorder.Stop();
    EXPECT_EQ(recorder.Events(), (std::vector<TMacroEvent>{{2170, 0, "ab"}, {2329, 0, ""}}));

    // A new recording replaces the macro only when it stops.
    recorder.RecordMacro();
    recorder.AddEvent({2170, 0, "x"});
    EXPECT_EQ(recorder.Events().size(), 2u);
    recorder.Stop();
    EXPECT_EQ(recorder.Events().size(), 1u);
    recorder.BeginPlayback();
    EXPECT_EQ(recorder.State(), TMacroState::Playing);
    recorder.RecordMacro();  // not while playing
    EXPECT_EQ(recorder.State(), TMacroState::Playing);
    recorder.Stop();
    EXPECT_EQ(recorder.Events().size(), 1u);  // playing does not change it
}

TEST(MacroRecorder, FilesRoundTripAndBadOnesAreRefused) {
    TempFolder folder;
    TMacroRecorder recorder;
    recorder.RecordMacro();
    recorder.AddEvent({2170, 0, "PRINT \"x\"\n\xC3\xA9"});
    recorder.AddEvent({2300, -1, ""});
    recorder.Stop();
    std::string file = MacroFileName(folder / "my macro.txt");
    EXPECT_EQ(file, folder / "my macro.mmr");
    EXPECT_EQ(MacroFileName("/a.b/c"), "/a.b/c.mmr");
    recorder.SaveToFile(file);
    TMacroRecorder loaded;
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.Events(), recorder.Events());

    const char* bad[] = {"", "InkoraLM Macro 2\n", "InkoraLM Macro 1\nx y\n", "InkoraLM Macro 1\n1 2 ABC\n",
                         "InkoraLM Macro 1\n1 2 GG\n", "InkoraLM Macro 1\n1 2 41 extra\n"};
    for (const char* text : bad) {
        kw::writeFileReplacing(folder / "bad.mmr", text);
        EXPECT_THROW(loaded.LoadFromFile(folder / "bad.mmr"), kw::EStreamError) << text;
        EXPECT_EQ(loaded.Events(), recorder.Events()) << text;  // kept
    }
    EXPECT_THROW(loaded.LoadFromFile(folder / "missing.mmr"), kw::EFileError);
}
