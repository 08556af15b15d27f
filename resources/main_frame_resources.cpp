/*
 * Holds the main window's menu, shortcuts, toolbar and texts as constant tables joined by command
 * id. The first three are handed out whole as spans, and the caller walks them in order, because
 * the order of the rows carries the layout. The texts are searched by id instead: ToolTipText goes
 * through LoadString and cuts the tip out of the entry it finds. Nothing is built or changed at
 * run time, so the spans and text pointers stay valid for the whole run.
 */
#include "resources/main_frame_resources.h"

#include "resources/ids.h"

#include <cstring>

namespace res {
namespace {

using namespace ids;

// A flat list in which position gives the nesting: a row with the popup flag opens a popup, and
// the rows after it belong to it until the next such row. Popup titles and separators both have id
// 0, so tell them apart by the flag or the null text before using the id. The part after a tab is
// only shown; the key itself works through kAccelerators, so "Autoset\tA" needs the row for 'A'
// there.
constexpr MenuItem kMenu[] = {
    {0, "&File", true},
    {ID_FILE_PRINT, "&Print...\tCtrl+P", false},
    {ID_FILE_PRINT_PREVIEW, "Print Pre&view", false},
    {ID_FILE_PRINT_SETUP, "P&rint Setup...", false},
    {0, nullptr, false},
    {ID_APP_EXIT, "E&xit", false},
    // Our additions follow the menu's own items, behind a separator.
    {0, nullptr, false},
    {ID_FILE_OPEN_RECORDING, "&Open Recording...", false},
    {ID_FILE_EXPORT_SWEEP, "&Export Sweep...", false},
    {ID_FILE_EXPORT_PICTURE, "Export Pi&cture...", false},
    {ID_FILE_EXPORT_SESSION, "Export Sessio&n...", false},
    {ID_FILE_OPEN_MEASUREMENT_LOG, "Open &Measurement Log...", false},
    {ID_FILE_EXPORT_DECODED, "Export &Decoded...", false},
    {0, "&Tools", true},
    {ID_VIEW_TOOLBAR, "&Toolbar", false},
    {ID_PORT_TEST, "Bidirectional capabilities testing", false},
    {0, nullptr, false},
    {ID_ADC_TEST, "Test  A/D Converter", false},
    {0, nullptr, false},
    {ID_OPTION_SAVE_ON_EXIT, "Save config when exit", false},
    {ID_OPTION_START_DEMO, "Start with demo signal", false},
    {ID_OPTION_MEASURE_SPEED, "Measure speed at start", false},
    {0, nullptr, false},
    {ID_SIGNAL_SOURCE, "Signal source...", false},
    {ID_MEASURE_SPEED_AGAIN, "Measure speed again", false},
    {ID_ROLL, "&Roll...", false},
    {ID_REMOTE_CONTROL, "Remote control...", false},
    {ID_LOG_MEASUREMENTS, "Log measurements...", false},
    {0, nullptr, false},
    {ID_VIEW_MEASUREMENTS, "Measurements", false},
    {ID_VIEW_SPECTRUM, "Spectrum", false},
    {ID_VIEW_GRID, "Grid", false},
    {ID_VIEW_TREND, "Trend", false},
    {0, nullptr, false},
    {ID_REFERENCE_SAVE, "Save as Reference", false},
    {ID_REFERENCE_LOAD, "Load Reference...", false},
    {ID_REFERENCE_CLEAR, "Clear Reference", false},
    {0, nullptr, false},
    {ID_PERSISTENCE, "Persistence...", false},
    {ID_PERSISTENCE_CLEAR, "Clear Persistence", false},
    {0, nullptr, false},
    {ID_DECODE, "Decode...", false},
    {ID_DECODE_OFF, "Decoding off", false},
    {ID_VIEW_DECODED, "Decoded annotations", false},
    {0, "T&rigger", true},
    {ID_TRIGGER_LEVEL_MIDDLE, "Level to 50 %", false},
    {ID_TRIGGER_OPTIONS, "Trigger options...", false},
    {0, "&Acquire", true},
    {ID_ACQUIRE_NORMAL, "Normal", false},
    {ID_ACQUIRE_AVERAGE, "Average...", false},
    {ID_ACQUIRE_HIRES, "High resolution...", false},
    {ID_ACQUIRE_PEAK, "Peak detect...", false},
    {0, nullptr, false},
    {ID_AUTOSET, "Autoset\tA", false},
    {0, "&Help", true},
    {ID_APP_ABOUT, "&About Zephtora...", false},
};

// Modifiers are part of the match: a bare Left pages the view, Ctrl+Left steps the time base, and
// Insert copies with Ctrl but pastes with Shift. Two rows may send one command, as Ctrl+C and
// Ctrl+Insert do, but no combination of modifiers and key may appear twice, and nothing checks
// this at compile time. Some commands, such as ID_FILE_NEW, have a shortcut here but no menu row.
constexpr Accelerator kAccelerators[] = {
    {kCtrl, Key::Left, 0, ID_TIMEBASE_LEFT},
    {kCtrl, Key::Right, 0, ID_TIMEBASE_RIGHT},
    {kCtrl, Key::Up, 0, ID_YBASE_UP},
    {kCtrl, Key::Down, 0, ID_YBASE_DOWN},
    {0, Key::Left, 0, ID_PAGE_LEFT},
    {0, Key::Right, 0, ID_PAGE_RIGHT},
    {0, Key::Up, 0, ID_PAGE_UP},
    {0, Key::Down, 0, ID_PAGE_DOWN},
    {0, Key::Letter, 'A', ID_AUTOSET},
    {kCtrl, Key::Letter, 'P', ID_FILE_PRINT},
    {kCtrl, Key::Letter, 'N', ID_FILE_NEW},
    {kCtrl, Key::Letter, 'O', ID_FILE_OPEN},
    {kCtrl, Key::Letter, 'S', ID_FILE_SAVE},
    {kCtrl, Key::Letter, 'C', ID_EDIT_COPY},
    {kCtrl, Key::Insert, 0, ID_EDIT_COPY},
    {kCtrl, Key::Letter, 'X', ID_EDIT_CUT},
    {kShift, Key::Delete, 0, ID_EDIT_CUT},
    {kCtrl, Key::Letter, 'V', ID_EDIT_PASTE},
    {kShift, Key::Insert, 0, ID_EDIT_PASTE},
    {kCtrl, Key::Letter, 'Z', ID_EDIT_UNDO},
    {kAlt, Key::Backspace, 0, ID_EDIT_UNDO},
    {0, Key::F6, 0, ID_NEXT_PANE},
    {kShift, Key::F6, 0, ID_PREV_PANE},
};

// Trigger mode is check group 1 and slope is group 2, so that choosing a slope leaves the mode as
// it is. In one shared group each choice would release the other.
constexpr ToolbarSlot kToolbar[] = {
    {ID_RUN, 0},
    {ID_HOLD, 0},
    {ID_ONE_RECORD, 0},
    {0, 0},
    {ID_TRIGGER_OFF, 1},
    {ID_TRIGGER_SOFTWARE, 1},
    {ID_TRIGGER_HARDWARE, 1},
    {0, 0},
    {ID_SLOPE_RISING, 2},
    {ID_SLOPE_FALLING, 2},
    {0, 0},
    {ID_FILE_PRINT, 0},
    {ID_APP_ABOUT, 0},
    {0, 0},
    {ID_SAVE_CONFIG, 0},
    {ID_ADC_TEST, 0},
    // Our addition after the sixteen slots, behind a separator.
    {0, 0},
    {ID_ROLL, 0},
};

struct StringEntry {
    int id;
    const char* text;
};

// The first two rows are titles, not prompt and tip, so read them with LoadString: ToolTipText
// would return all the remaining fields for IDR_MAINFRAME. The control rows belong to template
// 130; controls of other dialogs that reuse a number have no text of their own here.
constexpr StringEntry kStrings[] = {
    {IDR_MAINFRAME, kDocTemplateString},
    {AFX_IDS_APP_TITLE, kAppTitle},
    {ID_RUN, "Start continuous recording\nRun"},
    {ID_HOLD, "Stop recording\nHold"},
    {ID_ONE_RECORD, "Record one sweep\nOne record"},
    {ID_ROLL, "Roll the signal by like a chart recorder, and record it to a file\nRoll"},
    {ID_TRIGGER_OFF, "Free running, no trigger\nTrigger OFF"},
    {ID_TRIGGER_SOFTWARE, "Trigger on a level crossing of the signal\nInternal software trigger"},
    {ID_TRIGGER_HARDWARE,
     "Trigger on the ACK line of the port\nExternal or internal hardware trigger"},
    {ID_SLOPE_RISING, "Trigger on the rising edge\nTrigger to raising slope"},
    {ID_SLOPE_FALLING, "Trigger on the falling edge\nTrigger to falling slope"},
    {ID_FILE_PRINT, "Print the picture\nPrint"},
    {ID_APP_ABOUT, "Program information and version\nAbout"},
    {ID_SAVE_CONFIG, "Save the settings to zephtora.cfg\nSave configuration"},
    {ID_ADC_TEST, "Test the converter and choose its wait cycles\nTest  A/D Converter"},
    {ID_MEASURE_SPEED_AGAIN,
     "Measure the time of one conversion again, for the time axis\nMeasure speed again"},
    {IDC_TIMEBASE_READOUT, "Time per pixel\nTime base resolution"},
    {IDC_TIMEBASE_SLIDER, "Horizontal scale\nTime base resolution"},
    {IDC_YBASE_SLIDER, "Vertical scale\nY (amplitude) resolution"},
    {IDC_MOUSE_POSITION, "Pointer position in the view\nMouse position"},
    {IDC_YBASE_READOUT, "Voltage per pixel\nY resolution"},
    {IDC_CORRECTION_SLIDER,
     "Input range factor\nAdjust amplitude of ADC input if you have a voltage divider on the "
     "input"},
    {IDC_MAX_INPUT_READOUT, "Full-scale input voltage\nOscilloscope max input value"},
    {IDC_DEFAULT_SLIDERS, "Default scales\nSet values of this sliders to default"},
};

} // namespace

std::span<const MenuItem> MainMenu() {
    return kMenu;
}
std::span<const Accelerator> MainAccelerators() {
    return kAccelerators;
}
std::span<const ToolbarSlot> MainToolbar() {
    return kToolbar;
}

// A linear search in which the first match wins, so a second row for the same id would never be
// found. Ids without a row, such as ID_PORT_TEST, give null, which callers must expect.
const char* LoadString(int id) {
    for (const StringEntry& entry : kStrings)
        if (entry.id == id)
            return entry.text;
    return nullptr;
}

const char* ToolTipText(int id) {
    const char* text = LoadString(id);
    if (!text)
        return "";
    // Splits at the first line break: "Stop recording\nHold" gives "Hold". The result points into
    // the table's own text, so it must not be freed, and it is never null.
    const char* lineBreak = std::strchr(text, '\n');
    return lineBreak ? lineBreak + 1 : "";
}

} // namespace res
