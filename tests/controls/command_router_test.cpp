/*
 * Tests command routing and message boxes. Each target maps command identifiers to an execute
 * handler and an update handler through a static table passed to DispatchCommand. The router asks
 * the active view, then the frame, then the application, and the first target that handles an
 * identifier wins. Update queries fill a CCmdUI with enabled, check and handled states. Actions
 * made by the router carry their identifier and take their state when UpdateAll runs. The message
 * box tests use a scripted responder and, once, a real box driven from a timer.
 */
#include "controls/command_router.h"
#include "controls/message_box.h"
#include "controls/string_table.h"
#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {
// A table-driven target. Command 1 only executes, 2 toggles flag and reports it as the check, and
// 3 has only an update handler, which disables it. log must be set before Run is used.
struct Target : CCmdTarget
{
    QString name;
    QStringList* log = nullptr;
    bool flag = false;

    void Run() { log->append(name); }
    void Toggle() { flag = !flag; }
    void UpdateToggle(CCmdUI& ui) { ui.SetCheck(flag ? 1 : 0); }
    void UpdateDisabled(CCmdUI& ui) { ui.Enable(false); }

    static constexpr CommandEntry<Target> kTable[] = {
        {1, &Target::Run, nullptr},
        {2, &Target::Toggle, &Target::UpdateToggle},
        {3, nullptr, &Target::UpdateDisabled},
    };
    bool OnCmdMsg(u32 id, CCmdUI* ui) override
    {
        return DispatchCommand<Target>(this, kTable, id, ui);
    }
};

// Handles 4 and also 1, so the routing test can show that a view or frame answering 1 keeps it
// from reaching the application.
struct OnlyFour : CCmdTarget
{
    QStringList* log = nullptr;
    void Run() { log->append("app"); }
    static constexpr CommandEntry<OnlyFour> kTable[] = {{4, &OnlyFour::Run, nullptr},
                                                        {1, &OnlyFour::Run, nullptr}};
    bool OnCmdMsg(u32 id, CCmdUI* ui) override
    {
        return DispatchCommand<OnlyFour>(this, kTable, id, ui);
    }
};
} // namespace

TEST(CommandRouter, RoutesViewThenFrameThenApplication)
{
    QStringList log;
    Target view, frame;
    view.name = "view";
    frame.name = "frame";
    view.log = frame.log = &log;
    OnlyFour app;
    app.log = &log;
    CommandRouter router;
    router.SetApplicationTarget(&app);
    router.SetFrameTarget(&frame);
    router.SetActiveView(&view);

    // With the view set, 1 reaches the view. With no view it falls to the frame. Only the
    // application knows 4, and no target knows 99. The log shows each command ran on exactly one
    // target.
    EXPECT_TRUE(router.Execute(1));
    router.SetActiveView(nullptr);
    EXPECT_TRUE(router.Execute(1));
    EXPECT_TRUE(router.Execute(4));
    EXPECT_FALSE(router.Execute(99));
    EXPECT_FALSE(router.Execute(3)); // update-only entry: nobody carries it out
    EXPECT_EQ(log, (QStringList{"view", "frame", "app"}));
}

TEST(CommandRouter, UpdateRulesAndUnhandledCommandsAreDisabled)
{
    Target frame;
    CommandRouter router;
    router.SetFrameTarget(&frame);
    struct Case
    {
        u32 id;
        bool enabled;
        int check;
    };
    // flag is set, so command 2 reports a check of 1.
    frame.flag = true;
    for (const Case& c :
         {Case{1, true, 0}, Case{2, true, 1}, Case{3, false, 0}, Case{77, false, 0}}) {
        CCmdUI ui(c.id);
        router.Update(ui);
        EXPECT_EQ(ui.IsEnabled(), c.enabled) << c.id;
        EXPECT_EQ(ui.GetCheck(), c.check) << c.id;
        EXPECT_EQ(ui.IsHandled(), c.id != 77) << c.id;
    }
}

TEST(CommandRouter, ActionsSendTheirCommandAndTakeStateAtIdle)
{
    Target frame;
    QStringList log;
    frame.log = &log;
    CommandRouter router;
    router.SetFrameTarget(&frame);
    QObject owner;
    // Actions made by the router carry their command identifier, which CommandIdOf reads back.
    QAction* toggle = router.CreateAction(2, "Toggle", &owner);
    QAction* none = router.CreateAction(55, "None", &owner);
    EXPECT_EQ(CommandIdOf(toggle), 2u);
    // UpdateAll enables the action whose command has a handler and disables 55, which no target
    // handles.
    router.UpdateAll();
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(none->isEnabled());
    // Triggering runs Toggle through the router, but the check mark follows only on the next
    // UpdateAll.
    toggle->trigger();
    router.UpdateAll();
    EXPECT_TRUE(frame.flag);
    EXPECT_TRUE(toggle->isChecked());
}

TEST(MessageBox, ResponderAnswersWithDefaultsFilledIn)
{
    MessageScript script;
    script.Answer(kIdNo);
    // The text is formatted printf-style from the extra arguments, and the empty caption is filled
    // with a default one.
    EXPECT_EQ(ShowMessage(nullptr, kMbYesNo | kMbIconQuestion, QString(), "Delete '%s' (%d)?",
                          "a.bmp", 3),
              kIdNo);
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].caption, "Vistrel");
    EXPECT_EQ(script.Shown()[0].text, "Delete 'a.bmp' (3)?");
    EXPECT_EQ(script.Shown()[0].type, kMbYesNo | kMbIconQuestion);
}

// A real box with its own button texts, default button and check box: what the user sees, and
// the ticked box in the result.
TEST(MessageBox, NamedButtonsDefaultButtonAndCheckBox)
{
    // An empty responder makes message requests open real boxes. The previous responder is
    // returned so it can be restored for later tests.
    const MessageResponder previous = SetMessageResponder({}); // real boxes
    struct Seen
    {
        QStringList buttons;
        QString defaultButton;
        QString checkBox;
    } seen;
    // The zero-delay timer fires once the modal box's event loop runs. It records what the user
    // would see, ticks the check box and clicks the default button.
    QTimer::singleShot(0, [&seen] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            for (QAbstractButton* button : box->buttons())
                seen.buttons.append(button->text());
            seen.buttons.sort();
            if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text();
            if (box->checkBox()) {
                seen.checkBox = box->checkBox()->text();
                box->checkBox()->setChecked(true);
            }
            box->defaultButton()->click();
        }
    });
    MessageRequest request;
    request.type = kMbYesNoCancel | kMbIconQuestion;
    request.text = QStringLiteral("x.png exists.");
    request.buttonTexts = {{kIdYes, "&Replace"}, {kIdNo, "&Skip"}};
    request.defaultButton = kIdNo;
    request.checkBoxText = QStringLiteral("For &all");
    // The default button, Skip, stands for kIdNo, and the ticked box adds kIdChecked to the
    // result.
    EXPECT_EQ(ShowMessageRequest(request), kIdNo | kIdChecked);
    SetMessageResponder(previous);
    // Cancel keeps its standard text because only Yes and No were renamed. The button list was
    // sorted, so their order on screen does not matter.
    EXPECT_EQ(seen.buttons, (QStringList{"&Replace", "&Skip", "Cancel"}));
    EXPECT_EQ(seen.defaultButton, "&Skip");
    EXPECT_EQ(seen.checkBox, "For &all");
}
