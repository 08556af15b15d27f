/*
 * Checks how the main window offers its commands: menu texts, toolbar order, trigger groups,
 * shortcuts, greying and check marks. The tests find a command's QAction by id through the frame
 * and compare it by pointer with what the toolbar and the groups hold. The fixture starts the
 * frame before each test body. Option marks mirror global flags, so a test that writes a flag
 * directly has to refresh the command state before it reads the mark.
 */
#include "frame_fixture.h"
#include "resources/ids.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace {

using namespace ids;

class CommandsTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        Start();
    }
    QAction* Action(int id) const { return m_frame->Action(id); }
};

// "Title|item|item" per popup, separators as "-".
QStringList MenuOutline(QMenuBar* bar) {
    QStringList outline;
    for (QAction* popup : bar->actions()) {
        // The title is the first element of the list, so the join puts it ahead of the items: a
        // menu Help with one item About gives "Help|About".
        QStringList items{popup->text()};
        // Relies on each entry of the bar opening a popup, since menu() is null for a plain
        // action.
        for (QAction* item : popup->menu()->actions())
            items << (item->isSeparator() ? QStringLiteral("-") : item->text());
        outline << items.join(QLatin1Char('|'));
    }
    return outline;
}

// Each menu starts with its own items exactly; our additions follow them,
// behind a separator.
TEST_F(CommandsTest, MenuHasItsTextsAndMnemonics) {
    // The comparison is exact in text and order. Mnemonic ampersands, the tab before a shortcut
    // and the double space in "Test  A/D" all count, so adding, moving or renaming an item means
    // changing this list too.
    const QStringList expected{
        QStringLiteral("&File|&Print...\tCtrl+P|Print Pre&view|P&rint Setup...|-|E&xit|-|&Open "
                       "Recording...|&Export Sweep...|Export Pi&cture...|Export Sessio&n...|Open "
                       "&Measurement Log...|Export &Decoded..."),
        QStringLiteral(
            "&Tools|&Toolbar|Bidirectional capabilities testing|-|Test  A/D "
            "Converter|-|Save config when exit|Start with demo signal|Measure speed "
            "at start|-|Signal source...|Measure speed again|&Roll...|Remote "
            "control...|Log measurements...|-|Measurements|"
            "Spectrum|Grid|Trend|-|Save as Reference|Load Reference...|Clear Reference|-|"
            "Persistence...|Clear Persistence|-|Decode...|Decoding off|Decoded annotations"),
        QStringLiteral("T&rigger|Level to 50 %|Trigger options..."),
        QStringLiteral("&Acquire|Normal|Average...|High resolution...|Peak detect...|-|Autoset\tA"),
        QStringLiteral("&Help|&About Zephtora..."),
    };
    // As text, so that a difference reads as one.
    EXPECT_EQ(MenuOutline(m_frame->menuBar()).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
}

// The sixteen slots in their order, then our Roll behind a separator.
TEST_F(CommandsTest, ToolbarHasItsSixteenSlotsThenRoll) {
    const QList<QAction*> buttons = m_frame->ToolBar()->actions();
    // Id 0 stands for a separator, and its null tip is never read. Separators are actions of the
    // toolbar and take a slot: sixteen slots, one more separator and Roll make 18 entries.
    const std::pair<int, const char*> expected[] = {
        {ID_RUN, "Run"},
        {ID_HOLD, "Hold"},
        {ID_ONE_RECORD, "One record"},
        {0, nullptr},
        {ID_TRIGGER_OFF, "Trigger OFF"},
        {ID_TRIGGER_SOFTWARE, "Internal software trigger"},
        {ID_TRIGGER_HARDWARE, "External or internal hardware trigger"},
        {0, nullptr},
        {ID_SLOPE_RISING, "Trigger to raising slope"},
        {ID_SLOPE_FALLING, "Trigger to falling slope"},
        {0, nullptr},
        {ID_FILE_PRINT, "Print"},
        {ID_APP_ABOUT, "About"},
        {0, nullptr},
        {ID_SAVE_CONFIG, "Save configuration"},
        {ID_ADC_TEST, "Test  A/D Converter"},
        {0, nullptr},
        {ID_ROLL, "Roll"},
    };
    // Fatal on purpose: the loop below indexes buttons by the table's length, so a shorter toolbar
    // would be read past its end.
    ASSERT_EQ(buttons.size(), static_cast<qsizetype>(std::size(expected)));
    for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
        const auto& [id, tip] = expected[i];
        if (id == 0) {
            EXPECT_TRUE(buttons[i]->isSeparator()) << i;
            continue;
        }
        // Comparing pointers shows that the button is the command's own action, so its enabled and
        // checked state is shared and not kept in a copy.
        EXPECT_EQ(buttons[i], Action(id)) << i;
        EXPECT_EQ(buttons[i]->toolTip(), QString::fromUtf8(tip)) << i;
        EXPECT_FALSE(buttons[i]->icon().isNull()) << i;
    }
}

TEST_F(CommandsTest, TriggerButtonsFormTwoExclusiveGroups) {
    QActionGroup* modes = Action(ID_TRIGGER_OFF)->actionGroup();
    QActionGroup* slopes = Action(ID_SLOPE_RISING)->actionGroup();
    ASSERT_NE(modes, nullptr);
    ASSERT_NE(slopes, nullptr);
    // Two separate groups let a mode and a slope be checked at the same time; in a single
    // exclusive group, choosing a slope would clear the mode.
    EXPECT_NE(modes, slopes);
    EXPECT_EQ(modes->actions(),
              (QList<QAction*>{Action(ID_TRIGGER_OFF), Action(ID_TRIGGER_SOFTWARE),
                               Action(ID_TRIGGER_HARDWARE)}));
    EXPECT_EQ(slopes->actions(),
              (QList<QAction*>{Action(ID_SLOPE_RISING), Action(ID_SLOPE_FALLING)}));
    EXPECT_TRUE(modes->isExclusive());
    EXPECT_TRUE(slopes->isExclusive());
    EXPECT_EQ(Action(ID_RUN)->actionGroup(), nullptr);
}

struct Shortcut {
    const char* keys;
    int id;
};

// Deriving from CommandsTest gives each parameter its own started frame.
class AcceleratorTest : public CommandsTest, public ::testing::WithParamInterface<Shortcut> {};

TEST_P(AcceleratorTest, KeyReachesItsCommand) {
    const QKeySequence key(QString::fromUtf8(GetParam().keys));
    // Tests for membership and not equality, because one command may have several keys: Ctrl+C and
    // Ctrl+Ins both belong to ID_EDIT_COPY.
    EXPECT_TRUE(Action(GetParam().id)->shortcuts().contains(key)) << GetParam().keys;
    // No other action below the frame may hold the same key. Qt treats a key shared by two enabled
    // actions in the same context as ambiguous and triggers neither.
    for (QAction* other : m_frame->findChildren<QAction*>())
        if (other != Action(GetParam().id)) {
            EXPECT_FALSE(other->shortcuts().contains(key)) << GetParam().keys;
        }
}

// One test runs per pair. Copy, cut, paste and undo appear twice, once for each of their two keys.
INSTANTIATE_TEST_SUITE_P(
    Table128, AcceleratorTest,
    ::testing::Values(Shortcut{"Ctrl+Left", ID_TIMEBASE_LEFT},
                      Shortcut{"Ctrl+Right", ID_TIMEBASE_RIGHT}, Shortcut{"Ctrl+Up", ID_YBASE_UP},
                      Shortcut{"Ctrl+Down", ID_YBASE_DOWN}, Shortcut{"Left", ID_PAGE_LEFT},
                      Shortcut{"Right", ID_PAGE_RIGHT}, Shortcut{"Up", ID_PAGE_UP},
                      Shortcut{"Down", ID_PAGE_DOWN}, Shortcut{"Ctrl+P", ID_FILE_PRINT},
                      Shortcut{"Ctrl+N", ID_FILE_NEW}, Shortcut{"Ctrl+O", ID_FILE_OPEN},
                      Shortcut{"Ctrl+S", ID_FILE_SAVE}, Shortcut{"Ctrl+C", ID_EDIT_COPY},
                      Shortcut{"Ctrl+Ins", ID_EDIT_COPY}, Shortcut{"Ctrl+X", ID_EDIT_CUT},
                      Shortcut{"Shift+Del", ID_EDIT_CUT}, Shortcut{"Ctrl+V", ID_EDIT_PASTE},
                      Shortcut{"Shift+Ins", ID_EDIT_PASTE}, Shortcut{"Ctrl+Z", ID_EDIT_UNDO},
                      Shortcut{"Alt+Backspace", ID_EDIT_UNDO}, Shortcut{"F6", ID_NEXT_PANE},
                      Shortcut{"Shift+F6", ID_PREV_PANE}));

TEST_F(CommandsTest, CommandsWithoutHandlerAreGreyed) {
    for (int id : {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_NEXT_PANE,
                   ID_PREV_PANE, ID_FILE_NEW})
        EXPECT_FALSE(Action(id)->isEnabled()) << id;
    // Giving a greyed command a handler must enable it at once. trigger() does nothing on a
    // disabled action, so a count of 1 confirms both the enabling and the call. The handler holds
    // a reference to this local, so it must not run after the test body.
    int calls = 0;
    m_frame->SetCommandHandler(ID_FILE_NEW, [&calls] { ++calls; });
    EXPECT_TRUE(Action(ID_FILE_NEW)->isEnabled());
    Action(ID_FILE_NEW)->trigger();
    EXPECT_EQ(calls, 1);
}

TEST_F(CommandsTest, OptionsToggleAndShowTheirMarks) {
    const std::pair<int, uint8_t*> options[] = {
        {ID_OPTION_SAVE_ON_EXIT, &g_bSaveConfigOnExit},
        {ID_OPTION_START_DEMO, &g_bStartWithDemo},
        {ID_OPTION_MEASURE_SPEED, &g_bMeasureSpeedAtStart},
    };
    for (const auto& [id, flag] : options) {
        *flag = 1;
        // Set to 1 beforehand so that an option clearing it would show in the last check of the
        // loop.
        g_bConfigClean = 1;
        // The flag was written behind the action's back, so the mark is stale until this refresh.
        // After the trigger no refresh is made: the command has to update its mark itself.
        m_frame->UpdateCommandUI();
        EXPECT_TRUE(Action(id)->isChecked()) << id;
        Action(id)->trigger();
        EXPECT_EQ(*flag, 0) << id;
        EXPECT_FALSE(Action(id)->isChecked()) << id;
        EXPECT_EQ(g_bConfigClean, 1) << "options leave the clean flag alone";
    }
}

TEST_F(CommandsTest, ToolbarCommandShowsAndHidesTheToolbar) {
    EXPECT_TRUE(Action(ID_VIEW_TOOLBAR)->isChecked());
    Action(ID_VIEW_TOOLBAR)->trigger();
    // isHidden() reports an explicit hide, whereas isVisible() would also be false whenever the
    // frame itself is not on screen.
    EXPECT_TRUE(m_frame->ToolBar()->isHidden());
    EXPECT_FALSE(Action(ID_VIEW_TOOLBAR)->isChecked());
    Action(ID_VIEW_TOOLBAR)->trigger();
    EXPECT_FALSE(m_frame->ToolBar()->isHidden());
    EXPECT_TRUE(Action(ID_VIEW_TOOLBAR)->isChecked());
}

} // namespace
