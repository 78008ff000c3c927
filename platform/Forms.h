// Forms, the application object and the screen cursor.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Controls.h"

using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    TIcon* Icon() { return &FIcon; }
    // Asks OnCloseQuery; on consent hides the form, and closing the
    // application's main form ends the application.
    void Close();
    // Frees the form once the message loop next runs, not now.
    void Release();
    virtual bool CloseQuery();

    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnActivate;
    TNotifyEvent OnResize;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnCreate;
    // Runs OnCreate once; the application does this for the forms it creates.
    void DoCreate();
    void SetVisible(bool value) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;

private:
    // Gives the window its icon, big and small: the form's own, or the
    // application's when the form has none.
    void ApplyIcons();
    TIcon FIcon;
    IconHandle FSmallIcon; // the small copy the window shows
    bool FCreated = false;
    // A release still queued when the form is freed otherwise finds nobody.
    std::shared_ptr<TForm*> FSelf = std::make_shared<TForm*>(this);
};

enum TCursor : int { crDefault = 0, crHourGlass = -11 };

class TScreen {
public:
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor cursor);

private:
    TCursor FCursor = crDefault;
};
extern TScreen* const Screen;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    // Hidden window that owns the application's top-level windows.
    HWND Handle();
    // The executable's name up to its first dot, lower case after the
    // first character.
    std::string Title() const;
    static std::string TitleFromExecutable(const std::string& path);
    TIcon* Icon() { return &FIcon; }
    TForm* MainForm() const { return FMainForm; }
    TForm* ActiveForm() const { return FActiveForm; }
    void SetActiveForm(TForm* form) { FActiveForm = form; }
    void SetMainForm(TForm* form) { FMainForm = form; }
    bool ShowMainForm = true;
    bool ShowHint = false;

    // Creates a form owned by the application; the first is the main form.
    template <typename F> F* CreateForm() {
        F* form = new F(this);
        if (!FMainForm)
            FMainForm = form;
        form->DoCreate();
        return form;
    }

    // Runs the message loop until Terminate.
    void Run();
    // The end of the program, after Run: destroys every form and component
    // the application owns (the main form's OnDestroy runs here) and its
    // window. Nothing of them is left for the end of the process.
    void Shutdown();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Handles every message waiting in the queue, then returns.
    void ProcessMessages();
    // Shows the exception being handled (call from a catch block).
    void HandleException(TObject* sender);
    void ShowException(const std::string& message);
    // Text of an error as the standard error box shows it: a period is
    // appended when the text ends in a double-byte character.
    static std::string ErrorBoxText(const std::string& message);

private:
    bool ProcessMessage(MSG& msg);
    TForm* FMainForm = nullptr;
    TForm* FActiveForm = nullptr;
    bool FTerminated = false;
    HWND FHandle = nullptr;
    TIcon FIcon;
};
extern TApplication* const Application;
