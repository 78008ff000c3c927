/*
 * Tests choosing a file at three depths: the conversion of a filter string, dialogs whose answers
 * are scripted, and the real Windows dialogs. In the scripted tests, FileDialogAnswer holds the
 * answer that the next Execute gives and records each request, so an answer has to be set before
 * the call it is meant for. In the real ones, Execute runs under RunAnswered while a second
 * callable waits for the dialog window and types into it. Both kinds then judge the outcome by the
 * return value, FileName or the form's state.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "catalogue/Strfunc.h"

#include "support/DialogDriver.h"
#include "platform/Dialogs.h"
#include "support/FormDriving.h"
#include "support/TestSupport.h"
#include "mainwindow/UnMein.h"
#include "platform/Unicode.h"

namespace {

// The folder part of a path.
std::string ParentOf(const std::string& path) {
    return ExtractFileDir(path);
}

TEST(FileDialogFilter, TurnsBarsIntoTerminators) {
    // Two zeros end the result: the first closes the last pattern, the second closes the whole
    // list. The expected text is joined from pieces because a std::string built from a plain
    // literal would stop at its first zero.
    EXPECT_EQ(FileDialogFilter("ランチャーファイル(*.dvn)|*.dvn"),
              std::string("ランチャーファイル(*.dvn)") + '\0' + "*.dvn" + '\0' + '\0');
    // The length must be given for the same reason. It counts 2 for "a", 4 for "*.a", 2 for "b"
    // and 4 for "*.b", each with its zero, plus the closing zero: 13.
    EXPECT_EQ(FileDialogFilter("a|*.a|b|*.b"), std::string("a\0*.a\0b\0*.b\0\0", 13));
    // ポ is 0x83 0x7C in code page 932: its trail byte there is a "|".
    EXPECT_EQ(FileDialogFilter("ポ|*.x"), std::string("ポ") + '\0' + "*.x" + '\0' + '\0');
}

TEST(FileDialogSeam, ExecuteReportsTheAnswerAndTheChosenName) {
    FileDialogAnswer dialogs; // cancelled first
    // A reference, so it shows requests recorded later as well; the sizes checked below grow from
    // 2 to 3.
    const std::vector<TFileDialogRequest>& requests = dialogs.Requests();
    TSaveDialog dialog(nullptr);
    dialog.Filter = "f|*.f";
    dialog.DefaultExt = "f";
    dialog.Options = ofOverwritePrompt;
    dialog.FileName = "before";
    EXPECT_FALSE(dialog.Execute());
    // Cancelling must leave the earlier name in place, which the second request then carries.
    EXPECT_EQ(dialog.FileName, "before");
    dialogs.Answer("C:\\x\\chosen.f");
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "C:\\x\\chosen.f");
    // The cancelled call counts too, so index 1 is the confirmed one.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].Save);
    EXPECT_EQ(requests[1].Filter, "f|*.f");
    EXPECT_EQ(requests[1].DefaultExt, "f");
    EXPECT_EQ(requests[1].Options, unsigned(ofOverwritePrompt));
    // The request holds the name from before the dialog ran, not the answer written back
    // afterwards.
    EXPECT_EQ(requests[1].FileName, "before");

    TOpenDialog open(nullptr);
    dialogs.Answer("y");
    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName, "y");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests.back().Save);
}

TEST(FileDialogSeam, TheMainWindowsListDialogsAreSetUpForListFiles) {
    TFmMein form(nullptr);
    FileDialogAnswer dialogs; // cancelled
    const std::vector<TFileDialogRequest>& requests = dialogs.Requests();
    // Both results are ignored: the dialogs are cancelled, and only the recorded requests matter.
    form.SaveDialog1->Execute();
    form.OpenDialog2->Execute();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].Save);
    EXPECT_FALSE(requests[1].Save);
    for (const auto& r : requests) {
        EXPECT_EQ(r.Filter, "ランチャーファイル(*.dvn)|*.dvn");
        EXPECT_EQ(r.DefaultExt, "dvn");
    }
    // Only saving asks before overwriting; the rest of the options are the same for both dialogs.
    EXPECT_EQ(requests[0].Options, unsigned(ofOverwritePrompt | ofHideReadOnly | ofEnableSizing));
    EXPECT_EQ(requests[1].Options, unsigned(ofHideReadOnly | ofEnableSizing));
}

// ---- the real common dialogs, answered from a helper thread (DialogDriver.h)

class RealFileDialog : public ::testing::Test {
protected:
    // Declared before the form, so it is destroyed after it.
    TempFolder folder;
    TFmMein form{nullptr};
};

TEST_F(RealFileDialog, SaveDialogAddsTheDefaultExtension) {
    const std::string typed = folder / "chosen";
    // Set on the helper's side and read once RunAnswered has returned. It tells a dialog that
    // never appeared from one that gave a wrong answer.
    bool sawDialog = false;
    const bool confirmed = RunAnswered([&] { return form.SaveDialog1->Execute(); },
                                       [&](const std::atomic<bool>& stop) {
                                           if (HWND d = WaitForDialog(true, stop)) {
                                               sawDialog = true;
                                               TypeNameAndConfirm(d, typed);
                                           }
                                       });
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(confirmed);
    // The typed name has no extension, so "chosen" comes back as "chosen.dvn".
    EXPECT_EQ(form.SaveDialog1->FileName, typed + ".dvn");
}

TEST_F(RealFileDialog, NamesMayHoldCharactersTheCodePageLacks) {
    const std::string typed = folder.Folder("選択 ü") + "\\리스트 ☃";
    const bool confirmed = RunAnswered([&] { return form.SaveDialog1->Execute(); },
                                       [&](const std::atomic<bool>& stop) {
                                           if (HWND d = WaitForDialog(true, stop))
                                               TypeNameAndConfirm(d, typed);
                                       });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(form.SaveDialog1->FileName, typed + ".dvn");
}

TEST_F(RealFileDialog, TheFileButtonOffersAChosenNameTheCodePageLacksWhole) {
    // The file really exists, because the icon check below needs the shell to find it.
    const std::string chosen = folder.File("選択 ü\\한 😀 〜.txt", "x");
    RunAnswered(
        [&] {
            // The handler returns nothing, so the lambda supplies true and the checks look at the
            // form instead.
            form.btnSelectFileClick(form.btnSelectFile);
            return true;
        },
        [&](const std::atomic<bool>& stop) {
            if (HWND d = WaitForDialog(true, stop))
                TypeNameAndConfirm(d, chosen);
        });
    EXPECT_EQ(form.Candidate(), chosen);
    // The candidate keeps the path unbroken; only the label gets the line breaks.
    EXPECT_EQ(form.Label1->Caption(), WrapText(chosen, 40));
    EXPECT_NE(form.Image1->Icon(), nullptr) << "the shell found the file by its name";
}

TEST_F(RealFileDialog, SaveDialogAsksBeforeReplacingAFile) {
    const std::string existing = folder.File("old.dvn", "x\r\n");
    bool asked = false;
    const bool confirmed =
        RunAnswered([&] { return form.SaveDialog1->Execute(); },
                    [&](const std::atomic<bool>& stop) {
                        HWND d = WaitForDialog(true, stop);
                        if (!d)
                            return;
                        TypeNameAndConfirm(d, existing);
                        // Passing false looks for the overwrite question, where true looked for
                        // the file dialog itself.
                        if (HWND question = WaitForDialog(false, stop)) {
                            asked = true;
                            AnswerYes(question);
                        } else {
                            // Cancels a dialog still open without a question, so that Execute can
                            // return; the test then fails on asked.
                            PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                        }
                    });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(form.SaveDialog1->FileName, existing);
}

TEST_F(RealFileDialog, OpenDialogAcceptsANameThatDoesNotExist) {
    // Nothing creates this file. The dialog's options do not demand an existing one, so the name
    // is accepted.
    const std::string typed = folder / "new.dvn";
    const bool confirmed = RunAnswered([&] { return form.OpenDialog2->Execute(); },
                                       [&](const std::atomic<bool>& stop) {
                                           if (HWND d = WaitForDialog(true, stop))
                                               TypeNameAndConfirm(d, typed);
                                       });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(form.OpenDialog2->FileName, typed);
}

TEST_F(RealFileDialog, ChoosingAFileElsewhereKeepsTheCurrentFolder) {
    // A relative startup file and the start folder of launched programs
    // depend on the current folder: browsing must not move it.
    const std::string here = folder.Folder("here");
    const std::string elsewhere = folder.File("elsewhere\\list.dvn", "x\r\n");
    wchar_t saved[MAX_PATH] = {};
    // The current folder belongs to the whole process, so it is saved here to be put back for
    // later tests.
    GetCurrentDirectoryW(MAX_PATH, saved);
    ASSERT_TRUE(SetCurrentDirectoryW(Wide(here).c_str()));
    const bool confirmed = RunAnswered([&] { return form.OpenDialog2->Execute(); },
                                       [&](const std::atomic<bool>& stop) {
                                           if (HWND d = WaitForDialog(true, stop)) {
                                               // Into the other folder, then the file.
                                               TypeNameAndConfirm(d, ParentOf(elsewhere));
                                               // The next name is relative, so the dialog needs
                                               // time to enter the folder first; typed too early,
                                               // it would be resolved against the previous one.
                                               Sleep(500);
                                               TypeNameAndConfirm(d, "list.dvn");
                                           }
                                       });
    wchar_t now[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, now);
    // Restored before the checks but after reading the folder into now. Windows also refuses to
    // delete a folder that is a process's current one.
    SetCurrentDirectoryW(saved);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(form.OpenDialog2->FileName, elsewhere);
    EXPECT_EQ(Utf8(now), here);
}

TEST_F(RealFileDialog, CancelReturnsFalseAndKeepsTheName) {
    // A name that is not empty, so that a cleared FileName would be noticed.
    form.OpenDialog2->FileName = "keep";
    const bool confirmed =
        RunAnswered([&] { return form.OpenDialog2->Execute(); },
                    [&](const std::atomic<bool>& stop) {
                        if (HWND d = WaitForDialog(true, stop))
                            PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    });
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(form.OpenDialog2->FileName, "keep");
}

} // namespace
