#include "support/MainFormFixture.h"

#include "support/FormDriving.h"

#include "mainwindow/UnGlobal.h"

GlobalRules::GlobalRules() : FFolderMode(FolderMode), FNoDuplicate(NoDuplicate) {
    FolderMode = 0;
    NoDuplicate = true;
}

GlobalRules::~GlobalRules() {
    FolderMode = FFolderMode;
    NoDuplicate = FNoDuplicate;
}

MainFormTest::MainFormTest(Start start, Boxes boxes) : FStart(start) {
    if (boxes == Boxes::Answered)
        strayBoxes.emplace();
}

void MainFormTest::SetUp() {
    if (FStart == Start::Created)
        CreateForm();
    else if (FStart == Start::Uncreated)
        NewForm();
}

void MainFormTest::NewForm() {
    form = ConstructForm();
    form->SetAppDir(ProgramFolder());
}

void MainFormTest::CreateForm() {
    // A form the test already got from NewForm is kept, with its changes.
    if (!form)
        NewForm();
    form->DoCreate();
    form->Handle();
    // The startup list's folders are read in the background.
    ASSERT_TRUE(SettleCatalogue(*form));
}
