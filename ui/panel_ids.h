#pragma once
// Identifiers of every control and menu entry of Tivarel.
//
// The toolkit numbers controls from 2 in creation order within their panel, and
// menu entries (menus, entries and separators alike) from 2 within their menu
// bar. The panel builders create the controls in exactly this order and check
// that each identifier comes out as listed here; the settings file and every
// callback address controls by these numbers, so the order is an interface.
// A control's constant name is its identifier without the panel prefix.

// ---------------------------------------------------------------- main panel "Tivarel"
constexpr int MN_PICTURE_3 = 2;
constexpr int MN_TIME = 3;
constexpr int MN_SPECDIAGCHECK = 4;
constexpr int MN_ZOOMIN = 5;
constexpr int MN_TIMER_CNTRL = 6;
constexpr int MN_CONN_SET = 7;
constexpr int MN_PAD = 8;
constexpr int MN_TCP = 9;
constexpr int MN_MEAS_MODE = 10;
constexpr int MN_TEST_START = 11;
constexpr int MN_STOP = 12;
constexpr int MN_QUIT = 13;
constexpr int MN_DECORATION_9 = 14;
constexpr int MN_STARTSTOP = 15;
constexpr int MN_START_FRQ = 16;
constexpr int MN_STOP_FRQ = 17;
constexpr int MN_CENT_FRQ = 18;
constexpr int MN_SPAN_FRQ = 19;
constexpr int MN_RBW = 20;
constexpr int MN_VBW = 21;
constexpr int MN_REFLEV = 22;
constexpr int MN_DECTOR = 23;
constexpr int MN_LEVOFF = 24;
constexpr int MN_REFERENCE = 25;
constexpr int MN_SWT = 26;
constexpr int MN_SWT_IND = 27;
constexpr int MN_SWTIME = 28;
constexpr int MN_X1 = 29;
constexpr int MN_X2 = 30;
constexpr int MN_TIME02_3 = 31;
constexpr int MN_TIME02_5 = 32;
constexpr int MN_TIME02_4 = 33;
constexpr int MN_TIME02_2 = 34;
constexpr int MN_Y1 = 35;
constexpr int MN_Y2 = 36;
constexpr int MN_RELA01 = 37;
constexpr int MN_DECORATION_10 = 38;
constexpr int MN_INFO_PATH = 39;
constexpr int MN_DECORATION_11 = 40;
constexpr int MN_RPCONFIGURE = 41;
constexpr int MN_RPPLAY = 42;
constexpr int MN_RPPAUSE = 43;
constexpr int MN_RPSPEEDSLIDE = 44;
constexpr int MN_MARKER = 45;
constexpr int MN_RPRESULTSLIDE = 46;
constexpr int MN_RPRECORDTIME = 47;
constexpr int MN_RPTIME = 48;
constexpr int MN_TEXTMSG = 49;
constexpr int MN_RPRECORD = 50;
constexpr int MN_DECORATION_13 = 51;
constexpr int MN_RPSTOP = 52;
constexpr int MN_CANVAS = 53;
constexpr int MN_RPCHECK = 54;
constexpr int MN_ANAMODE = 55;
constexpr int MN_REFLEV_FFT = 56;
constexpr int MN_SWT_UNIT = 57;
constexpr int MN_IDN_STRING = 58;
constexpr int MN_TEXTMSG_2 = 59;
constexpr int MN_DECORATION_12 = 60;
constexpr int MN_FIRST_CONTROL = 2;
constexpr int MN_LAST_CONTROL = 60;

// ---------------------------------------------------------------- spectrum sheet "Freq Spectrum"
constexpr int FS_DECORATION = 2;
constexpr int FS_GRAPH = 3;
constexpr int FS_LF = 4;
constexpr int FS_SP = 5;
constexpr int FS_CF = 6;
constexpr int FS_HF = 7;
constexpr int FS_ZERO_ms = 8;
constexpr int FS_TRACEMODE_TEXT = 9;
constexpr int FS_TRACEMODE = 10;
constexpr int FS_AVERAGES_TEXT = 11;
constexpr int FS_AVERAGES = 12;
constexpr int FS_RESETTRACE = 13;
constexpr int FS_PEAK = 14;
constexpr int FS_PEAKLEFT = 15;
constexpr int FS_PEAKRIGHT = 16;
constexpr int FS_FIRST_CONTROL = 2;
constexpr int FS_LAST_CONTROL = 16;

// ---------------------------------------------------------------- history sheet "Spectrum History"
constexpr int SG_CF = 2;
constexpr int SG_HF = 3;
constexpr int SG_LF = 4;
constexpr int SG_SP = 5;
constexpr int SG_TEXTMSG_2 = 6;
constexpr int SG_MINVAL = 7;
constexpr int SG_MAXVAL = 8;
constexpr int SG_ZERO_ms = 9;
constexpr int SG_CANVAS = 10;
constexpr int SG_STARTTIME = 11;
constexpr int SG_SLIDE = 12;
constexpr int SG_GRAPH = 13;
constexpr int SG_FIRST_CONTROL = 2;
constexpr int SG_LAST_CONTROL = 13;

// ---------------------------------------------------------------- "Record&Play" panel
constexpr int RP_INFO_PATH = 2;
constexpr int RP_CSECOND = 3;
constexpr int RP_CMINS = 4;
constexpr int RP_CHOUR = 5;
constexpr int RP_RP_CLOSE = 6;
constexpr int RP_PLAYFILENAME = 7;
constexpr int RP_RP_OK = 8;
constexpr int RP_DECORATION = 9;
constexpr int RP_RPCAPTIME = 10;
constexpr int RP_FIRST_CONTROL = 2;
constexpr int RP_LAST_CONTROL = 10;

// ---------------------------------------------------------------- history configuration panel "Spectrum History Config"
constexpr int CC_NUMLINE = 2;
constexpr int CC_TEXTMSG = 3;
constexpr int CC_DECORATION = 4;
constexpr int CC_COLORNUM_1 = 5;
constexpr int CC_COLORNUM_2 = 6;
constexpr int CC_COLORNUM_3 = 7;
constexpr int CC_COLORNUM_4 = 8;
constexpr int CC_COLORNUM_5 = 9;
constexpr int CC_COLORNUM_6 = 10;
constexpr int CC_DENSITY = 11;
constexpr int CC_TEXTMSG_2 = 12;
constexpr int CC_RING = 13;
constexpr int CC_CANVAS = 14;
constexpr int CC_OK = 15;
constexpr int CC_CANCEL = 16;
constexpr int CC_DEF_COLOR = 17;
constexpr int CC_DYNMAX = 18;
constexpr int CC_DYNMIN = 19;
constexpr int CC_PALETTE = 20;
constexpr int CC_AUTORANGE = 21;
constexpr int CC_FIRST_CONTROL = 2;
constexpr int CC_LAST_CONTROL = 21;

// ---------------------------------------------------------------- main menu bar M
// The separators have no name of their own; the *_SEPARATOR constants only
// let the builder check the numbering.
constexpr int M_FILE = 2;
constexpr int M_FILE_LOADSET = 3;
constexpr int M_FILE_SAVESET = 4;
constexpr int M_FILE_SEPARATOR = 5;
constexpr int M_FILE_SAVHIST = 6;
constexpr int M_FILE_SAVDIAG = 7;
constexpr int M_FILE_QUIT = 8;
constexpr int M_SETTINGS = 9;
constexpr int M_SETTINGS_LARGEFONT = 10;
constexpr int M_SETTINGS_PRESET = 11;
constexpr int M_SETTINGS_SEPARATOR = 12;
constexpr int M_SETTINGS_HISTCNF = 13;
constexpr int M_SETTINGS_SCROLL = 14;
constexpr int M_SETTINGS_RECORDPL = 15;
constexpr int M_HELP = 16;
constexpr int M_HELP_CONTENTS = 17;
constexpr int M_HELP_ABOUT = 18;
// Added to the File menu (before "Quit"), after the entries above, so that
// those keep their numbers.
constexpr int M_FILE_EXPORTCSV = 19;          // "Export Recording as CSV..."
constexpr int M_FILE_RECENT_SEPARATOR = 20;   // shown with the recent files
constexpr int M_FILE_RECENT_1 = 21;           // the recent files, newest first
constexpr int M_FILE_RECENT_2 = 22;
constexpr int M_FILE_RECENT_3 = 23;
constexpr int M_FILE_RECENT_4 = 24;
constexpr int M_FILE_RECENT_5 = 25;
constexpr int M_FILE_RECENT_6 = 26;
constexpr int M_FILE_RECENT_7 = 27;
constexpr int M_FILE_RECENT_8 = 28;

// ---------------------------------------------------------------- popup menu bar S (menu S_SPEC)
constexpr int S_SPEC = 2;
constexpr int S_SPEC_HISTCNF = 3;
constexpr int S_SPEC_SAVESPEC = 4;
constexpr int S_SPEC_SEPARATOR = 5;
constexpr int S_SPEC_THEFOLLO = 6;
constexpr int S_SPEC_JUMPTOSP = 7;
constexpr int S_SPEC_EXPORTAS = 8;

// ---------------------------------------------------------------- "Export Recording as CSV" panel
// Made when the File menu's export asks for the layout, discarded after.
constexpr int EX_RECORDING = 2;
constexpr int EX_LAYOUT = 3;
constexpr int EX_EXPORT = 4;
constexpr int EX_CANCEL = 5;
