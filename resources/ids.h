/*
 * Gives the menu, toolbar, accelerator, string and dialog tables one set of compile-time numbers
 * to agree on. Resources, commands and dialog controls are separate families with different rules.
 * A command number must be unique among all commands, and CommandIdsDistinct with its
 * static_assert stops the build when two rows of kCommandIds match. Resource and control numbers
 * may repeat, because they are read within one kind of resource or one dialog: 131 names a control
 * in three templates. A new command needs two edits, its constant and its row in kCommandIds, as
 * the check sees only what is listed there.
 */
#pragma once
// Command, control and resource ids. Menu, toolbar, accelerators and handlers
// meet on one number, so these keep the values the program has always used.

namespace ids {

// Resources sharing the main frame's id: menu, toolbar, accelerators, icon,
// document template string.
inline constexpr int IDR_MAINFRAME = 128;
// The IDD_ values match the template numbers given in dialog_templates.h, so a renumbering has to
// be made in both places.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_CONTROLBAR = 130;
inline constexpr int IDC_LINE_CURSOR = 135;
inline constexpr int IDD_PORT_TEST = 136;
// The numbers do not run in the order of the names: DATA7 stands between DATA1 and DATA2. Adding n
// to IDB_PORT_DATA0 is right only for n = 0 and 1; n = 2 gives 139, which is DATA7, while DATA2 is
// 140. Pick the picture by its constant, not by arithmetic.
inline constexpr int IDB_PORT_DATA0 = 137; // wiring pictures 137..145
inline constexpr int IDB_PORT_DATA1 = 138;
inline constexpr int IDB_PORT_DATA7 = 139;
inline constexpr int IDB_PORT_DATA2 = 140;
inline constexpr int IDB_PORT_DATA3 = 141;
inline constexpr int IDB_PORT_DATA4 = 142;
inline constexpr int IDB_PORT_DATA5 = 143;
inline constexpr int IDB_PORT_DATA6 = 144;
inline constexpr int IDB_PORT_BATTERY = 145;
// 140 and 141 are also IDB_PORT_DATA2 and IDB_PORT_DATA3. Pictures and dialog templates are
// numbered apart, so a lookup must know which kind it wants.
inline constexpr int IDD_ADC_TEST = 140;
inline constexpr int IDD_SPEED = 141;
// Keys the plain title in the string table. IDR_MAINFRAME keys the template string with its
// several fields, so the two are not interchangeable.
inline constexpr int AFX_IDS_APP_TITLE = 57344;
// 0xE800 is 59392, the same number as ID_VIEW_TOOLBAR: the framework uses one id for the toolbar
// window and for the command that shows or hides it. This one is no command and must stay out of
// kCommandIds, where it would count as a second 59392 and stop the build.
inline constexpr int AFX_IDW_TOOLBAR = 0xE800;

// Run control and trigger commands (toolbar).
inline constexpr int ID_HOLD = 1002;
// The three trigger modes exclude each other, and so do the two slopes below. That grouping comes
// from the check groups in kToolbar, not from the numbers being consecutive.
inline constexpr int ID_TRIGGER_OFF = 1003;
inline constexpr int ID_TRIGGER_SOFTWARE = 1004;
inline constexpr int ID_TRIGGER_HARDWARE = 1005;
inline constexpr int ID_SLOPE_RISING = 1006;
inline constexpr int ID_SLOPE_FALLING = 1007;
// Commands and control bar controls are interleaved from 1000 up: 1008, 1010 and 1011 are
// controls, 1012 is this command. The string table is searched by number for both, so a new
// command here must avoid the control bar's ids as well. The compile-time check does not cover
// controls.
inline constexpr int ID_RUN = 1012;
// Listed here by use, but its number lies between ID_SAVE_CONFIG (32785) and ID_ADC_TEST (32787).
// Look through the whole list before taking a number that seems free.
inline constexpr int ID_ONE_RECORD = 32786;

// Slider steps and view paging (accelerators).
inline constexpr int ID_TIMEBASE_LEFT = 32772;
inline constexpr int ID_TIMEBASE_RIGHT = 32773;
inline constexpr int ID_PAGE_LEFT = 32774;
inline constexpr int ID_PAGE_RIGHT = 32775;
inline constexpr int ID_PAGE_UP = 32776;
inline constexpr int ID_PAGE_DOWN = 32777;
inline constexpr int ID_YBASE_UP = 32780;
inline constexpr int ID_YBASE_DOWN = 32781;

// Tools and options.
inline constexpr int ID_PORT_TEST = 32782;
// Reached from the toolbar; the main menu has no row for it.
inline constexpr int ID_SAVE_CONFIG = 32785;
inline constexpr int ID_ADC_TEST = 32787;
inline constexpr int ID_OPTION_SAVE_ON_EXIT = 32788;
inline constexpr int ID_OPTION_START_DEMO = 32789;
inline constexpr int ID_OPTION_MEASURE_SPEED = 32790;
inline constexpr int ID_SIGNAL_SOURCE = 32800;
// The speed measurement again, on request.
inline constexpr int ID_MEASURE_SPEED_AGAIN = 32801;

// The sweep's export and measurements.
inline constexpr int ID_FILE_EXPORT_SWEEP = 32810;
inline constexpr int ID_FILE_EXPORT_PICTURE = 32811;
inline constexpr int ID_VIEW_MEASUREMENTS = 32812;
// Roll mode and recordings.
inline constexpr int ID_ROLL = 32840;
// Opening a recording.
inline constexpr int ID_FILE_OPEN_RECORDING = 32845;

// Reading aids: the spectrum dock and the graticule.
inline constexpr int ID_VIEW_SPECTRUM = 32850;
inline constexpr int ID_VIEW_GRID = 32851;
// Remote control over the network and the sigrok session export.
inline constexpr int ID_REMOTE_CONTROL = 32860;
inline constexpr int ID_FILE_EXPORT_SESSION = 32861;
// The trigger's level to the middle of the sweep, and its noise reject,
// holdoff and position.
inline constexpr int ID_TRIGGER_LEVEL_MIDDLE = 32870;
inline constexpr int ID_TRIGGER_OPTIONS = 32871;
// The acquisition types.
inline constexpr int ID_ACQUIRE_NORMAL = 32880;
inline constexpr int ID_ACQUIRE_AVERAGE = 32881;
inline constexpr int ID_ACQUIRE_HIRES = 32882;
inline constexpr int ID_ACQUIRE_PEAK = 32883;
// The measurement log and its trend plot.
inline constexpr int ID_LOG_MEASUREMENTS = 32890;
inline constexpr int ID_FILE_OPEN_MEASUREMENT_LOG = 32891;
inline constexpr int ID_VIEW_TREND = 32892;
// Autoset, the reference trace and persistence.
inline constexpr int ID_AUTOSET = 32900;
inline constexpr int ID_REFERENCE_SAVE = 32901;
inline constexpr int ID_REFERENCE_LOAD = 32902;
inline constexpr int ID_REFERENCE_CLEAR = 32903;
inline constexpr int ID_PERSISTENCE = 32904;
inline constexpr int ID_PERSISTENCE_CLEAR = 32905;
// Protocol decoding in the window: the dialog, off, the table and its export.
inline constexpr int ID_DECODE = 32910;
inline constexpr int ID_DECODE_OFF = 32911;
inline constexpr int ID_VIEW_DECODED = 32912;
inline constexpr int ID_FILE_EXPORT_DECODED = 32913;

// The framework's standard commands.
inline constexpr int ID_FILE_NEW = 57600;
// Ctrl+O sends this id, while the menu's Open Recording sends ID_FILE_OPEN_RECORDING. A handler
// for one is not called for the other.
inline constexpr int ID_FILE_OPEN = 57601;
// The gaps in this range belong to other standard commands of the framework, so the program's own
// commands should not be put into them.
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_DIRECT = 57608;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_VIEW_TOOLBAR = 59392;

// Dialog push buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
// By convention, for controls that are not looked up. Several in one dialog may carry it, so a
// search by this id cannot tell them apart.
inline constexpr int IDC_STATIC = -1;

// Control bar (template 130).
inline constexpr int IDC_TIMEBASE_READOUT = 131;
inline constexpr int IDC_TIMEBASE_SLIDER = 1000;
inline constexpr int IDC_TIMEBASE_LABEL = 1001;
inline constexpr int IDC_YBASE_SLIDER = 1008;
inline constexpr int IDC_MOUSE_POSITION = 1010;
inline constexpr int IDC_YBASE_LABEL = 1011;
inline constexpr int IDC_YBASE_READOUT = 1013;
inline constexpr int IDC_CORRECTION_SLIDER = 1014;
inline constexpr int IDC_CORRECTION_LABEL = 1015;
inline constexpr int IDC_MAX_INPUT_READOUT = 1016;
inline constexpr int IDC_DEFAULT_SLIDERS = 1017;
inline constexpr int IDC_SAMPLE_BUFFER = 1025;
inline constexpr int IDC_SAMPLING_RATE = 1026;

// Port test (template 136).
inline constexpr int IDC_PORT_VALUE = 131;
inline constexpr int IDC_PORT_PICTURE = 1019;
inline constexpr int IDC_PORT_MESSAGE = 1020;
inline constexpr int IDC_PORT_VALUE_LABEL = 1021;
inline constexpr int IDC_PORT_DOT = 1022;
inline constexpr int IDC_PORT_CONGRATULATION = 1023;

// Converter test (template 140).
inline constexpr int IDC_ADC_WAIT_TEXT = 131;
// 1008 is also IDC_YBASE_SLIDER, just as 131 is also the control bar's time base readout. Within
// its own dialog each is unambiguous, but LoadString knows only the number: asked for 1008 it
// returns the control bar's "Vertical scale" text.
inline constexpr int IDC_ADC_WAIT_SLIDER = 1008;
inline constexpr int IDC_ADC_VOLTAGE = 1027;
inline constexpr int IDC_ADC_UNIT = 1032;

// About box (template 100).
inline constexpr int IDC_MAIL_AUTHOR = 1028;
inline constexpr int IDC_MAIL_NT_SUPPORT = 1029;
inline constexpr int IDC_HOME_PAGE = 1030;
inline constexpr int IDC_MAIL_VERSION13 = 1031;

// Every command id, each once: two commands on one number would share a menu
// item, a handler and an accelerator without a word.
inline constexpr int kCommandIds[] = {ID_HOLD,
                                      ID_TRIGGER_OFF,
                                      ID_TRIGGER_SOFTWARE,
                                      ID_TRIGGER_HARDWARE,
                                      ID_SLOPE_RISING,
                                      ID_SLOPE_FALLING,
                                      ID_RUN,
                                      ID_ONE_RECORD,
                                      ID_TIMEBASE_LEFT,
                                      ID_TIMEBASE_RIGHT,
                                      ID_PAGE_LEFT,
                                      ID_PAGE_RIGHT,
                                      ID_PAGE_UP,
                                      ID_PAGE_DOWN,
                                      ID_YBASE_UP,
                                      ID_YBASE_DOWN,
                                      ID_PORT_TEST,
                                      ID_SAVE_CONFIG,
                                      ID_ADC_TEST,
                                      ID_OPTION_SAVE_ON_EXIT,
                                      ID_OPTION_START_DEMO,
                                      ID_OPTION_MEASURE_SPEED,
                                      ID_SIGNAL_SOURCE,
                                      ID_MEASURE_SPEED_AGAIN,
                                      ID_FILE_EXPORT_SWEEP,
                                      ID_FILE_EXPORT_PICTURE,
                                      ID_VIEW_MEASUREMENTS,
                                      ID_ROLL,
                                      ID_FILE_OPEN_RECORDING,
                                      ID_VIEW_SPECTRUM,
                                      ID_VIEW_GRID,
                                      ID_REMOTE_CONTROL,
                                      ID_FILE_EXPORT_SESSION,
                                      ID_TRIGGER_LEVEL_MIDDLE,
                                      ID_TRIGGER_OPTIONS,
                                      ID_ACQUIRE_NORMAL,
                                      ID_ACQUIRE_AVERAGE,
                                      ID_ACQUIRE_HIRES,
                                      ID_ACQUIRE_PEAK,
                                      ID_LOG_MEASUREMENTS,
                                      ID_FILE_OPEN_MEASUREMENT_LOG,
                                      ID_VIEW_TREND,
                                      ID_AUTOSET,
                                      ID_REFERENCE_SAVE,
                                      ID_REFERENCE_LOAD,
                                      ID_REFERENCE_CLEAR,
                                      ID_PERSISTENCE,
                                      ID_PERSISTENCE_CLEAR,
                                      ID_DECODE,
                                      ID_DECODE_OFF,
                                      ID_VIEW_DECODED,
                                      ID_FILE_EXPORT_DECODED,
                                      ID_FILE_NEW,
                                      ID_FILE_OPEN,
                                      ID_FILE_SAVE,
                                      ID_FILE_PRINT_SETUP,
                                      ID_FILE_PRINT,
                                      ID_FILE_PRINT_DIRECT,
                                      ID_FILE_PRINT_PREVIEW,
                                      ID_EDIT_COPY,
                                      ID_EDIT_CUT,
                                      ID_EDIT_PASTE,
                                      ID_EDIT_UNDO,
                                      ID_APP_ABOUT,
                                      ID_APP_EXIT,
                                      ID_NEXT_PANE,
                                      ID_PREV_PANE,
                                      ID_VIEW_TOOLBAR};

// Compares every listed id with the whole list, itself included. The quadratic cost falls on the
// compiler alone, since consteval allows no call at run time.
consteval bool CommandIdsDistinct() {
    for (int a : kCommandIds) {
        int seen = 0;
        for (int b : kCommandIds)
            seen += a == b ? 1 : 0;
        // Each id meets itself once, so 1 means unique. Were ID_ROLL also 32812, like
        // ID_VIEW_MEASUREMENTS, both would count 2 and the check would fail. Listing one constant
        // twice fails in the same way.
        if (seen != 1)
            return false;
    }
    return true;
}
// Stands in the header, so every source file that includes the ids repeats the check and a clash
// cannot get past the first of them.
static_assert(CommandIdsDistinct(), "two commands share an id");

} // namespace ids
