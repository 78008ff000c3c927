// Fixtures shared by the test programs: real files in a temporary folder
// (TempFolder, from FileTree.h), a hidden main window, and answers for
// message boxes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dialogs.h"
#include "support/FileTree.h"
#include "platform/Menus.h"

// Makes `link` a folder link to `target` (under Wine: a Linux symbolic
// link, which shows as a folder). False when the system refuses. Paths are
// UTF-8, as everywhere in the tests.
bool MakeFolderLink(const std::string& link, const std::string& target);

// The bytes of a file, as they are on disk; `path` is UTF-8.
std::string ReadFileBytes(const std::string& path);
// The bytes a text has in code page 932, as the list and settings files
// hold it; throws when the code page lacks one of its characters.
std::string Cp932(const std::string& text);

// Records every message box and answers it; restores the real boxes when
// it goes.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(int answer = IDOK);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // Answers given in turn; when they run out, the default answer.
    void Answer(std::vector<int> answers) { FAnswers = std::move(answers); }
    const std::vector<TMessageBoxRequest>& Boxes() const { return FBoxes; }
    std::vector<std::string> Texts() const;

private:
    int FDefault;
    std::vector<int> FAnswers;
    std::vector<TMessageBoxRequest> FBoxes;
    TMessageBoxHandler FPrevious;
};

// Answers every box (and reports it) instead of waiting for a user; fails
// the test when it goes if any box was shown. Declared before the objects
// that may show one, so that it goes after them.
class StrayBoxes : public MessageBoxRecorder {
public:
    ~StrayBoxes();
};

// Handles the messages waiting in this thread's queue.
void PumpMessages();

// A test's byte string made readable in failure output: a UTF-8 text (every
// text in memory, on screen, in a file name) as it is; other bytes (a list or
// settings file's code page 932 contents) decoded from code page 932 and
// marked "[cp932]", so that a comparison of two Printables still tells the
// two encodings apart.
std::string Printable(const std::string& bytes);

// Every item below root, depth first (a parent before its children).
std::vector<TMenuItem*> AllItems(TMenuItem* root);

// A drop as the shell makes it: UTF-16 names (fWide) after the header, each
// NUL-terminated, then one more NUL; `names` are UTF-8. The receiver frees
// it (DragFinish).
HGLOBAL MakeDrop(const std::vector<std::string>& names, POINT point);
