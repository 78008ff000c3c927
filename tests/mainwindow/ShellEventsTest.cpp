// Files dropped on the main window and folders chosen in the shell's folder
// browser become registration candidates.
#include <atomic>

#include <gtest/gtest.h>

#include <shlobj.h>

#include "support/DialogDriver.h"
#include "support/FormDriving.h"
#include "support/MainFormFixture.h"
#include "catalogue/Strfunc.h"
#include "support/TestSupport.h"
#include "mainwindow/UnGlobal.h"
#include "mainwindow/UnMein.h"
#include "platform/Unicode.h"

namespace {

std::string SelectedText(HWND tree) {
    HTREEITEM item =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item)
        return std::string();
    wchar_t text[MAX_PATH] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = MAX_PATH;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return Utf8(text);
}

class ShellEvents : public MainFormTest {
protected:
    void Drop(const std::vector<std::string>& names) {
        SendMessageW(form->Handle(), WM_DROPFILES,
                     reinterpret_cast<WPARAM>(MakeDrop(names, {40, 50})), 0);
    }
};

TEST_F(ShellEvents, TheWholeWindowAcceptsDroppedFiles) {
    EXPECT_TRUE(GetWindowLongPtrW(form->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

TEST_F(ShellEvents, ThreeDroppedFilesOfferTheFirstOnTheFirstTab) {
    const std::string a = folder.File("a.txt"), b = folder.File("b.txt"), c = folder.File("c.txt");
    form->PageControl1->SetActivePage(form->TabSheet3);
    Drop({a, b, c});
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet1);
    EXPECT_EQ(form->Candidate(), a);
    EXPECT_FALSE(form->CandidateRegistered());
    EXPECT_EQ(form->Label1->Caption(), WrapText(a, 40));
    EXPECT_TRUE(form->RegistList().ToVector().empty()) << "registered only by the button";

    // Ticked: the dropped file is registered at once, once the user let the
    // pending one go.
    form->CheckBox1->SetChecked(true);
    MessageBoxRecorder replace(IDYES);
    Drop({b});
    EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{b});
}

TEST_F(ShellEvents, ADroppedNameOutsideTheCodePageArrivesWhole) {
    // Hangul has no place in code page 932: only a name read in UTF-16 can
    // come through.
    const std::string name = folder.File("메모 表.txt");
    Drop({name});
    EXPECT_EQ(form->Candidate(), name);
    EXPECT_EQ(form->Label1->Caption(), WrapText(name, 40));
    form->CheckBox1->SetChecked(true);
    MessageBoxRecorder replace(IDYES); // the pending one is let go
    Drop({name});
    EXPECT_EQ(form->RegistList().ToVector(), std::vector<std::string>{name});
}

TEST_F(ShellEvents, ADeclinedDropStillTurnsToTheFirstTab) {
    const std::string a = folder.File("a.txt"), b = folder.File("b.txt");
    Drop({a});
    form->PageControl1->SetActivePage(form->TabSheet2);
    MessageBoxRecorder boxes(IDNO);
    Drop({b});
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet1);
    EXPECT_EQ(form->Candidate(), a) << "No keeps the pending candidate";
    ASSERT_EQ(boxes.Boxes().size(), 1u);
}

// The real folder browser, answered from a helper thread: the folder is
// selected in it, then OK is pressed. Its name is partly outside code page
// 932, so that it comes back whole only through UTF-16.
TEST_F(ShellEvents, AFolderChosenInTheBrowserBecomesTheCandidate) {
    const std::string shown = "選んだ폴더";
    const std::string chosen = folder.Folder(shown);
    EXPECT_EQ(form->SelectFolderDialog1->RootFolder(), sfDrives);
    bool answered = false;
    RunAnswered(
        [&] {
            form->btnSelectFolderClick(nullptr);
            return true;
        },
        [&](const std::atomic<bool>& stop) {
            HWND dialog = WaitForDialog(false, stop);
            if (!dialog)
                return;
            HWND tree = nullptr;
            for (int i = 0; i < 500 && !stop && !tree; ++i) {
                tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
                if (!tree)
                    Sleep(10);
            }
            if (!tree)
                return;
            // Wine now and then ignores a selection request made while the
            // browser is still filling its tree: ask until the tree shows the
            // folder selected.
            for (int attempt = 0; attempt < 25 && !stop && SelectedText(tree) != shown; ++attempt) {
                SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                             reinterpret_cast<LPARAM>(Wide(chosen).c_str()));
                Sleep(200);
            }
            answered = true;
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
    ASSERT_TRUE(answered) << "the folder browser did not appear";
    EXPECT_EQ(form->Candidate(), chosen);
    EXPECT_EQ(form->SelectFolderDialog1->SelectDir(), chosen) << "the next run opens there";
    EXPECT_FALSE(form->CandidateRegistered());
}

} // namespace
