// The real main window over a scoped data folder, with scripted answers to
// its questions: the fixture of the window's in-process tests. SetUp creates
// and shows the window and lets its first idle passes run; TearDown destroys
// it and lets its pending events run, so that no window outlives its test.
#pragma once

#include "tests/ScriptedUI.h"
#include "tests/TestFolders.h"

#include "shell/GeneralDataModule.h"
#include "shell/InkoraMain_wx.h"

#include <gtest/gtest.h>

#include <wx/app.h>

namespace testing_support {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        data.DataModuleCreate();
        Start();
    }
    // A new start of the window over the same data folder, once the last
    // one (destroyed or closed) has gone with the events it left.
    void StartAgain() {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        Start();
    }
    void TearDown() override {
        form->Destroy();
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
    void Start() {
        form = new inkora::TfrmInkoraMain(data);
        form->DMEditorSetup();
        form->Show();
        Pump();
    }
    // Lets the toolkit's events and three idle passes of the window run.
    void Pump() {
        for (int i = 0; i < 3; ++i) {
            wxTheApp->Yield(true);
            wxIdleEvent idle;
            form->ProcessWindowEvent(idle);
        }
    }

    // In this order: the data folder exists before the data module reads it.
    ScopedDataFolder folder;
    ScriptedUI ui;
    inkora::TdmIKG data;
    inkora::TfrmInkoraMain* form = nullptr;
};

}  // namespace testing_support
