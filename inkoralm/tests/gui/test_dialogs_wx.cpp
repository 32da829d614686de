// The editor's small dialogs, the password and message dialogs, the file
// tabs, the associations dialog and the label, driven in-process under Xvfb.
#include "tests/ScriptedUI.h"
#include "tests/TestFolders.h"

#include "dialogs/ProgramAssoc_wx.h"
#include "dialogs/SmallDialogs_wx.h"
#include "dialogs/TipOfTheDay_wx.h"
#include "kw/kwColors_wx.h"
#include "kw/kwLabel_wx.h"
#include "shell/CipherPwdForm_wx.h"
#include "shell/InkoraFileTabs_wx.h"
#include "shell/MessageDlg_wx.h"
#include "shell/uAssoc.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <functional>

using namespace inkora;
using testing_support::ScriptedUI;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

// Runs a dialog modally while drive() acts on it from inside its loop.
int runModal(wxDialog& dialog, std::function<void()> drive) {
    dialog.CallAfter([drive] { drive(); });
    return dialog.ShowModal();
}

bool okEnabled(TSmallDialog& dialog) {
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return dialog.OkButton->IsEnabled();
}

void clickOk(TSmallDialog& dialog) {
    wxCommandEvent click(wxEVT_BUTTON, dialog.OkButton->GetId());
    click.SetEventObject(dialog.OkButton);
    dialog.OkButton->GetEventHandler()->ProcessEvent(click);
}

TEST(SmallDialogs, OkFollowsTheFields) {
    TfrmTokenMatch token(nullptr);
    token.edtTokenName->SetValue("forloop");
    token.edtOpen->SetValue("FOR");
    token.edtClose->SetValue("   ");
    EXPECT_FALSE(okEnabled(token));  // a blank closing token
    token.edtClose->SetValue("NEXT");
    EXPECT_TRUE(okEnabled(token));
    EXPECT_EQ(token.cbType->GetStringSelection(), "Keyword");

    TfrmCodeTemplate templ(nullptr);
    templ.edtKeyword->SetValue("if");
    templ.edtDescription->SetValue("if block");
    EXPECT_FALSE(okEnabled(templ));
    templ.mCode->SetValue("IF | THEN");
    EXPECT_TRUE(okEnabled(templ));

    TfrmLMExclusion exclusion(nullptr);
    exclusion.edtExcludedItems->SetValue("A$,B");
    EXPECT_FALSE(okEnabled(exclusion));  // no type chosen
    exclusion.cbExclusionType->SetSelection(2);
    EXPECT_TRUE(okEnabled(exclusion));

    TfrmSectionLog log(nullptr);
    log.AddSection("Project");
    log.AddSection("MainForm");
    log.AddSection("Project");
    EXPECT_EQ(log.CheckListBox1->GetCount(), 2u);
    log.SetLogFileName("/tmp/ik.log");
    EXPECT_FALSE(okEnabled(log));
    log.CheckListBox1->Check(1);
    log.CheckListBox1->Check(0);
    EXPECT_TRUE(okEnabled(log));
    EXPECT_EQ(log.GetCheckedSections(), "Project,MainForm");

    TfrmNewFileTypeDlg types(nullptr);
    types.SetFileTypes("Lumora\r\nPascal\r\nText\r\n");
    EXPECT_FALSE(okEnabled(types));
    types.ListBox1->SetSelection(1);
    EXPECT_TRUE(okEnabled(types));
    EXPECT_EQ(types.GetSelectedFileType(), "Pascal");
}

TEST(SmallDialogs, FileSelection) {
    TfrmPluginFileSelection selection(nullptr);
    EXPECT_EQ(selection.GetFirstFileIndex(), -1);
    selection.SetFiles(true, {"/a.lms", "/b.lms"}, 0);
    EXPECT_EQ(selection.GetFirstFileIndex(), 0);
    EXPECT_EQ(selection.GetSecondFileIndex(), 1);  // exactly two: the other one
    EXPECT_TRUE(okEnabled(selection));
    selection.cbSecondFile->SetSelection(0);
    EXPECT_FALSE(okEnabled(selection));
    TfrmPluginFileSelection single(nullptr);
    single.SetFiles(false, {"/a.lms", "/b.lms", "/c.lms"}, 2);
    EXPECT_TRUE(okEnabled(single));
    EXPECT_EQ(single.GetSecondFileIndex(), -1);
    EXPECT_FALSE(single.cbSecondFile->IsEnabled());
}

TEST(SmallDialogs, ChecksInTheirOrderAndStayOpen) {
    ScriptedUI ui;
    TfrmLMRefactoring refactoring(nullptr);
    refactoring.cbOldName->Append("A$");
    refactoring.cbOldName->SetValue("B$");
    clickOk(refactoring);
    TfrmStoredClip clip(nullptr);
    clickOk(clip);
    clip.cbCategory->SetValue("Snippets");
    clickOk(clip);
    TfrmFindElements find(nullptr);
    clickOk(find);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"The provided Current Item Name is not valid",
                                                     "You must choose or enter a Clip Category",
                                                     "You must provide a Description for this clip",
                                                     "Please choose a Language Element"}));
    EXPECT_FALSE(refactoring.IsModal());

    ui.messages.clear();
    refactoring.cbOldName->SetValue("A$");
    refactoring.edtNewName->SetValue("C$");
    int result = runModal(refactoring, [&] {
        refactoring.rbCurrentDocument->SetValue(true);
        clickOk(refactoring);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(refactoring.GetScope(), 1);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PasswordDialog, EncryptAndDecryptModes) {
    ScriptedUI ui;
    TfrmCPwd encrypt(nullptr);
    EXPECT_EQ(encrypt.GetTitle(), "Encryption Password ");
    int result = runModal(encrypt, [&] {
        encrypt.edtPwd->SetValue("one");
        encrypt.edtCPwd->SetValue("two");
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        encrypt.Button1->GetEventHandler()->ProcessEvent(click);  // stays open
        encrypt.edtPwd->SetValue("  ");
        encrypt.edtCPwd->SetValue("  ");
        encrypt.Button1->GetEventHandler()->ProcessEvent(click);  // trimmed "" against "  " as typed
        encrypt.edtPwd->SetValue(" ");
        encrypt.edtCPwd->SetValue("");
        encrypt.Button1->GetEventHandler()->ProcessEvent(click);  // equal and blank
        encrypt.edtPwd->SetValue(" secret ");
        encrypt.edtCPwd->SetValue("secret");
        encrypt.Button1->GetEventHandler()->ProcessEvent(click);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(encrypt.GetPassword(), "secret");
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"The passwords do not match", "The passwords do not match",
                                                     "The password can not be blank"}));

    TfrmCPwd decrypt(nullptr);
    decrypt.SetDecryptMode();
    EXPECT_EQ(decrypt.GetTitle(), "Decryption Password");
    EXPECT_FALSE(decrypt.edtCPwd->IsShown());
    EXPECT_TRUE(decrypt.edtPwd->HasFlag(wxTE_PASSWORD));
}

TEST(MessageDialog, LettersAndEscapeAnswer) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "owner");
    frame->Show();
    wxUIActionSimulator simulator;
    auto answerWith = [&](std::function<void()> keys) {
        frame->CallAfter([keys] {
            // The dialog is up once the loop runs; give it the keys.
            wxTheApp->Yield(true);
            keys();
        });
        return ShowMessageDlg(frame, "Save?", mtConfirmation, mbYesNoCancel);
    };
    EXPECT_EQ(answerWith([&] { simulator.Char('n'); }), mrNo);
    EXPECT_EQ(answerWith([&] { simulator.Char(WXK_ESCAPE); }), mrCancel);
    EXPECT_EQ(answerWith([&] { simulator.Char(WXK_RETURN); }), mrYes);
    EXPECT_EQ(ShownMessages().back(), "Save?");
    frame->Destroy();
}

TEST(FileTabs, ClicksChooseAndSelectingDoesNotTell) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tabs", wxDefaultPosition, wxSize(600, 200));
    auto* tabs = new TFileTabs(frame);
    frame->Show();
    std::vector<int> chosen;
    tabs->OnChange = [&](int index) { chosen.push_back(index); };
    tabs->Add("one.lms");
    tabs->Add("two.txt");
    tabs->Add("three.txt");
    tabs->SetSelected(0);
    EXPECT_TRUE(chosen.empty());
    tabs->SetSize(600, tabs->GetBestSize().GetHeight());
    tabs->Update();
    wxYield();
    // Click along the row until the third tab answers.
    for (int x = 5; x < 600 && chosen.empty(); x += 10) {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(wxPoint(x, tabs->GetSize().GetHeight() / 2));
        tabs->GetEventHandler()->ProcessEvent(down);
        if (!chosen.empty() && chosen.back() != 2) chosen.clear();
        if (tabs->GetSelected() != 2 && chosen.empty()) tabs->SetSelected(0);
    }
    ASSERT_EQ(chosen, std::vector<int>{2});
    EXPECT_EQ(tabs->GetSelected(), 2);
    frame->Destroy();
}

TEST(AssociationsDialog, RowsShowAndSetTheAssociations) {
    TempFolder home;
    std::filesystem::create_directories(home / "system/mime");
    WriteFile(home / "system/mime/globs2", "50:text/x-pascal:*.pas\n");
    TAssocPlaces places;
    places.DataHome = home / "data";
    places.DataDirs = {home / "system"};
    places.ConfigHome = home / "config";
    places.ProgramPath = "/usr/bin/inkoralm";
    TAssoc assoc(places);
    TAssoc* previous = Assoc;
    Assoc = &assoc;
    assoc.SetAssociation(TAssocItem(".pas"), ASSOC_EDIT_VERB | ASSOC_DEFAULT_VERB);
    {
        TfrmProgramAssoc dialog(nullptr, "Pascal (*.pas)|*.pas|LM! (*.lms;*.qds)|*.lms;*.qds");
        ASSERT_EQ(dialog.List->GetItemCount(), 3);
        EXPECT_TRUE(dialog.List->IsItemChecked(0));
        EXPECT_FALSE(dialog.List->IsItemChecked(1));
        EXPECT_EQ(dialog.List->GetItemText(1, 1), "LM! ");
        dialog.List->CheckItem(1, true);
        dialog.List->CheckItem(0, false);
        dialog.UpdateAssociations();
        EXPECT_FALSE(dialog.Changed());
    }
    EXPECT_TRUE(assoc.IsAssociated(".lms"));
    EXPECT_FALSE(assoc.IsAssociated(".pas"));
    EXPECT_FALSE(assoc.IsAssociated(".qds"));
    EXPECT_EQ(assoc.DefaultApplication("text/x-inkoralm-lms"), "inkoralm.desktop");
    Assoc = previous;
}

TEST(TipOfTheDay, WrapsAroundAndRemembers) {
    TempFolder folder;
    std::string file = folder / "InkoraLM.tipoftheday";
    WriteFile(file, "[Tips]\nT1=?first line~!second line\nT2=^a tip\nT3=!a joke\n[Config]\nCurrentTip=-1\n");
    {
        TfrmTipOfTheDay tips(nullptr, file);
        EXPECT_EQ(tips.lTitle->GetLabel(), "Did you know...");
        EXPECT_EQ(tips.lTip->GetLabel(), "first line\nsecond line");
        tips.PrevTip();
        EXPECT_EQ(tips.lTitle->GetLabel(), "Today's joke...");
        tips.NextTip();
        tips.NextTip();
        EXPECT_EQ(tips.lTitle->GetLabel(), "Today's tip...");
        tips.cbShowTips->SetValue(false);
    }
    TTipsFile saved(file);
    EXPECT_EQ(saved.CurrentTip, 1);
    EXPECT_FALSE(saved.ShowTOTD);
    WriteFile(file, "[Config]\n");
    TfrmTipOfTheDay empty(nullptr, file);
    EXPECT_EQ(empty.lTitle->GetLabel(), "Oops...");
}

// Paints a label into a bitmap through its own paint code.
wxImage paintLabel(kw::TkwLabel& label) {
    wxBitmap bitmap(label.GetClientSize(), 24);
    wxMemoryDC memory(bitmap);
    label.Paint(memory);
    memory.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

TEST(Label, BordersNarrowTheTextAndLayoutPlacesIt) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "labels", wxDefaultPosition, wxSize(300, 200));
    auto* panel = new wxPanel(frame);
    auto* label = new kw::TkwLabel(panel, "Caption");
    label->SetSize(0, 0, 120, 40);
    frame->Show();
    wxRect plain = label->TextRect();
    EXPECT_EQ(plain, wxRect(2, 0, 116, 40));
    label->SetBorderStyle(kw::kwbsSunkenEdge);  // two frames without ThickBorder
    EXPECT_EQ(label->TextRect(), wxRect(4, 2, 112, 36));

    label->SetBorderStyle(kw::kwbsNone);
    label->SetLayout(kw::kwtlBottom);
    wxClientDC dc(label);
    dc.SetFont(label->GetFont());
    int height = dc.GetTextExtent("Caption").GetHeight();
    EXPECT_EQ(label->TextRect().GetTop(), 40 - height - 1);
    label->SetLayout(kw::kwtlCenter);
    EXPECT_EQ(label->TextRect().GetTop(), (40 - height - 1) / 2);

    label->SetLayout(kw::kwtlTop);
    label->SetBorderStyle(kw::kwbsSingle);
    label->SetColor(kw::clWhite);
    wxImage image = paintLabel(*label);
    EXPECT_EQ(wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0)), *wxBLACK);
    EXPECT_EQ(wxColour(image.GetRed(1, 20), image.GetGreen(1, 20), image.GetBlue(1, 20)), *wxWHITE);
    label->SetThickBorder(true);
    image = paintLabel(*label);
    EXPECT_EQ(wxColour(image.GetRed(1, 20), image.GetGreen(1, 20), image.GetBlue(1, 20)), *wxBLACK);

    bool entered = false;
    label->OnMouseEnter = [&] { entered = true; };
    label->MouseOptions.Enabled = false;
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    label->GetEventHandler()->ProcessEvent(enter);
    EXPECT_TRUE(entered);
    EXPECT_EQ(label->BorderStyle(), kw::kwbsSingle);
    label->MouseOptions.Enabled = true;
    label->MouseOptions.EnterBorder = kw::kwbsRaised;
    label->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(label->BorderStyle(), kw::kwbsRaised);
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    label->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(label->BorderStyle(), kw::kwbsSingle);
    EXPECT_EQ(label->AcceleratorChar(), 0);
    label->SetCaption("&Name && more");
    EXPECT_EQ(label->AcceleratorChar(), 'N');
    frame->Destroy();
}

}  // namespace
