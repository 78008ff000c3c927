// The main form as most form tests start it: message boxes answered and
// reported, the two global rules put back afterwards, a temporary program
// folder, and the form made in that folder, created and with its window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "mainwindow/UnMein.h"
#include "support/TestSupport.h"

// Starts from the program's own folder and duplicate rules, and puts back
// the values it found when it goes, so that no test leaks its rules into
// the next.
class GlobalRules {
public:
    GlobalRules();
    ~GlobalRules();
    GlobalRules(const GlobalRules&) = delete;
    GlobalRules& operator=(const GlobalRules&) = delete;

private:
    std::int32_t FFolderMode;
    bool FNoDuplicate;
};

class MainFormTest : public ::testing::Test {
protected:
    // Created: SetUp makes the form and creates it with its window.
    // Uncreated: SetUp makes the form in its folder and leaves it there,
    // for tests that drive its parts by hand. Later: no form until the
    // test asks (NewForm, CreateForm), once its files or rules are written.
    enum class Start { Created, Uncreated, Later };
    // Answered: every box is answered and fails the test unless a recorder
    // of the test takes it. Real: boxes are shown, for tests that find them
    // on the screen and press their buttons.
    enum class Boxes { Answered, Real };
    explicit MainFormTest(Start start = Start::Created, Boxes boxes = Boxes::Answered);

    void SetUp() override;
    // The program's folder the form is given: the temporary folder itself
    // unless a test wants it elsewhere.
    virtual std::string ProgramFolder() { return folder.Path(); }
    // The form as the program constructs it, unless a test needs it made
    // otherwise.
    virtual std::unique_ptr<TFmMein> ConstructForm() { return std::make_unique<TFmMein>(nullptr); }
    // A new form in the program folder, not yet created.
    void NewForm();
    // Creates the form (a new one if there is none) and its window.
    void CreateForm();
    // Destroying the window is the program's close: it saves.
    void CloseForm() { form.reset(); }

    std::optional<StrayBoxes> strayBoxes; // declared first so that it goes last
    GlobalRules rules;
    TempFolder folder; // outlives the form, which saves into it
    std::unique_ptr<TFmMein> form;

private:
    Start FStart;
};
