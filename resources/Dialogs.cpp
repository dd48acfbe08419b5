// Dialog templates of the shell's windows, geometry in dialog units.
#include "Resource.h"

namespace {

// Bordered text field that scrolls sideways once the text is wider than the box, and that Tab
// reaches; used for fields the user types into.
constexpr DWORD kEditBox = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
// Read-only, right-aligned value box without WS_TABSTOP, so the user can neither type into it nor
// tab to it. In the picture dialog each one (x 90, width 60, ending at 150) sits two units left of
// an up-down control at x 152.
constexpr DWORD kNumberBox = WS_BORDER | ES_READONLY | ES_RIGHT;
// Up-down style with its arrows side by side, also answering the arrow keys; every use here is a
// 24 by 13 control placed right after a kNumberBox.
constexpr DWORD kArrows = UDS_HORZ | UDS_ARROWKEYS;

// Entries read kind, id, text, style, x, y, width, height and, for bitmaps, a bitmap resource,
// with -1 given to labels, frames and pictures that have no id of their own. The splash bitmap
// covers the whole 312 by 222 dialog, and the status line is laid over its bottom strip, y 210 to
// 222.
const DialogControl kSplashControls[] = {
    {ControlKind::Bitmap, -1, nullptr, 0, 0, 0, 312, 222, IDB_SPLASH},
    {ControlKind::Edit, IDC_STATUS_TEXT, "", ES_READONLY | ES_CENTER, 0, 210, 312, 12},
};

// The status line starts at y 35, right under the 35-unit-high picture, so 35 + 12 gives the
// 47-unit height of the loading window below. Splash and loading both use IDC_STATUS_TEXT for
// their status line.
const DialogControl kLoadingControls[] = {
    {ControlKind::Bitmap, -1, nullptr, 0, 0, 0, 278, 35, IDB_LOADING},
    {ControlKind::Edit, IDC_STATUS_TEXT, "", ES_READONLY | ES_CENTER | WS_BORDER, 0, 35, 278, 12},
};

// Picture dialog in two frames, path on top and scale and corrections below. Its OK and Cancel
// carry ids 1063 and 1065, not the 1 and 2 used elsewhere in this file, and neither is a
// DefPushButton. The controls end at y 170, inside the 178-unit height.
const DialogControl kAddPictureControls[] = {
    {ControlKind::GroupBox, -1, "Path of the picture", 0, 7, 4, 216, 66},
    {ControlKind::Edit, 1020, "", kEditBox, 15, 20, 150, 14},
    {ControlKind::PushButton, 1007, "Browse", WS_TABSTOP, 170, 20, 45, 14},
    // Why the picture typed or chosen cannot be shown (empty when it can).
    {ControlKind::Static, 1041, "", 0, 15, 37, 200, 30},
    {ControlKind::GroupBox, -1, "Position and correction", 0, 7, 74, 216, 76},
    {ControlKind::Static, -1, "Scale :", 0, 15, 88, 70, 10},
    {ControlKind::Edit, 1025, "", kNumberBox, 90, 86, 60, 13},
    {ControlKind::UpDown, 1026, nullptr, kArrows, 152, 86, 24, 13},
    {ControlKind::Static, -1, "RA correction :", 0, 15, 104, 70, 10},
    {ControlKind::Edit, 1022, "", kNumberBox, 90, 102, 60, 13},
    {ControlKind::UpDown, 1027, nullptr, kArrows, 152, 102, 24, 13},
    {ControlKind::Static, -1, "Dec correction :", 0, 15, 120, 70, 10},
    {ControlKind::Edit, 1040, "", kNumberBox, 90, 118, 60, 13},
    {ControlKind::UpDown, 1028, nullptr, kArrows, 152, 118, 24, 13},
    {ControlKind::Static, -1, "Rotation (\xB0) :", 0, 15, 136, 70, 10},
    {ControlKind::Edit, 1023, "", kNumberBox, 90, 134, 60, 13},
    {ControlKind::UpDown, 1029, nullptr, kArrows, 152, 134, 24, 13},
    {ControlKind::PushButton, 1063, "OK", WS_TABSTOP, 60, 156, 50, 14},
    {ControlKind::PushButton, 1065, "Cancel", WS_TABSTOP, 120, 156, 50, 14},
};

// Hand control laid out as a cross: N at (42,18) above Stop at (42,37), W and E on each side of
// Stop, and S below at (42,56). Ids are unique only within one template, so 1063, 1065 and 1007
// here mean W, N and E, not the OK, Cancel and Browse of the picture dialog. The four speeds are
// CheckBoxes, so the template makes none of them exclusive. The position fields are read-only and
// out of the tab order.
const DialogControl kLx200Controls[] = {
    {ControlKind::GroupBox, -1, "Direction", 0, 7, 4, 100, 82},
    {ControlKind::PushButton, 1065, "N", WS_TABSTOP, 42, 18, 26, 16},
    {ControlKind::PushButton, 1063, "W", WS_TABSTOP, 14, 37, 26, 16},
    {ControlKind::PushButton, 1067, "Stop", WS_TABSTOP, 42, 37, 26, 16},
    {ControlKind::PushButton, 1007, "E", WS_TABSTOP, 70, 37, 26, 16},
    {ControlKind::PushButton, 1066, "S", WS_TABSTOP, 42, 56, 26, 16},
    {ControlKind::GroupBox, -1, "Speed", 0, 112, 4, 100, 82},
    {ControlKind::CheckBox, 1030, "Guide", WS_TABSTOP, 122, 18, 80, 12},
    {ControlKind::CheckBox, 1031, "Center", WS_TABSTOP, 122, 33, 80, 12},
    {ControlKind::CheckBox, 1040, "Find", WS_TABSTOP, 122, 48, 80, 12},
    {ControlKind::CheckBox, 1069, "Slew", WS_TABSTOP, 122, 63, 80, 12},
    {ControlKind::GroupBox, -1, "Position", 0, 7, 90, 205, 46},
    {ControlKind::Static, -1, "RA:", 0, 14, 104, 20, 10},
    {ControlKind::Edit, 1019, "", WS_BORDER | ES_READONLY, 36, 102, 62, 13},
    {ControlKind::Static, -1, "Dec:", 0, 110, 104, 22, 10},
    {ControlKind::Edit, 1020, "", WS_BORDER | ES_READONLY, 136, 102, 66, 13},
    {ControlKind::Static, -1, "EL:", 0, 14, 119, 20, 10},
    {ControlKind::Edit, 1021, "", WS_BORDER | ES_READONLY, 36, 117, 62, 13},
    {ControlKind::Static, -1, "AZ :", 0, 110, 119, 22, 10},
    {ControlKind::Edit, 1022, "", WS_BORDER | ES_READONLY, 136, 117, 66, 13},
    {ControlKind::GroupBox, -1, "Option", 0, 7, 140, 205, 26},
    {ControlKind::CheckBox, 1060, "Show scope position", WS_TABSTOP, 14, 151, 120, 12},
};

// CBS_DROPDOWN gives a list whose edit part also accepts typed text, which is what the two
// comments below rely on; the list height given to each combo is 60.
constexpr DWORD kDropDown = CBS_DROPDOWN | WS_TABSTOP;

// Driver choice shown as two check boxes, with OK and Cancel on ids 1 and 2 and OK as the default
// button.
const DialogControl kScopeTypeControls[] = {
    {ControlKind::GroupBox, -1, "Select a driver for your scope", 0, 7, 4, 196, 46},
    {ControlKind::CheckBox, 1030, "Use old LX200 driver (by default)", WS_TABSTOP, 15, 17, 180, 12},
    {ControlKind::CheckBox, 1031, "Use ASCOM drivers", WS_TABSTOP, 15, 32, 180, 12},
    {ControlKind::DefPushButton, 1, "OK", WS_TABSTOP, 50, 56, 50, 14},
    {ControlKind::PushButton, 2, "Cancel", WS_TABSTOP, 110, 56, 50, 14},
};

// The telescope's serial lists also take typed text.
const DialogControl kSerialConfigControls[] = {
    {ControlKind::GroupBox, -1, "Serial port parameters", 0, 7, 4, 166, 98},
    {ControlKind::Static, -1, "Serial port :", 0, 15, 19, 60, 10},
    {ControlKind::ComboBox, 1023, nullptr, kDropDown, 80, 17, 80, 60},
    {ControlKind::Static, -1, "Speed :", 0, 15, 35, 60, 10},
    {ControlKind::ComboBox, 1024, nullptr, kDropDown, 80, 33, 80, 60},
    {ControlKind::Static, -1, "Data bits :", 0, 15, 51, 60, 10},
    {ControlKind::ComboBox, 1025, nullptr, kDropDown, 80, 49, 80, 60},
    {ControlKind::Static, -1, "Parity :", 0, 15, 67, 60, 10},
    {ControlKind::ComboBox, 1082, nullptr, kDropDown, 80, 65, 80, 60},
    {ControlKind::Static, -1, "Stop bits :", 0, 15, 83, 60, 10},
    {ControlKind::ComboBox, 1087, nullptr, kDropDown, 80, 81, 80, 60},
    {ControlKind::PushButton, 1007, "Parameters by default", WS_TABSTOP, 7, 108, 90, 14},
    {ControlKind::DefPushButton, 1, "OK", WS_TABSTOP, 7, 128, 50, 14},
    {ControlKind::PushButton, 2, "Cancel", WS_TABSTOP, 123, 128, 50, 14},
};

// The receiver's port also takes a typed device path.
const DialogControl kGpsControls[] = {
    {ControlKind::GroupBox, -1, "Serial port parameters", 0, 7, 4, 166, 98},
    {ControlKind::Static, -1, "Serial port :", 0, 15, 19, 60, 10},
    {ControlKind::ComboBox, 1023, nullptr, kDropDown, 80, 17, 80, 60},
    {ControlKind::Static, -1, "Speed :", 0, 15, 35, 60, 10},
    {ControlKind::ComboBox, 1024, nullptr, WS_TABSTOP, 80, 33, 80, 60},
    {ControlKind::Static, -1, "Data bits :", 0, 15, 51, 60, 10},
    {ControlKind::ComboBox, 1025, nullptr, WS_TABSTOP, 80, 49, 80, 60},
    {ControlKind::Static, -1, "Parity :", 0, 15, 67, 60, 10},
    {ControlKind::ComboBox, 1082, nullptr, WS_TABSTOP, 80, 65, 80, 60},
    {ControlKind::Static, -1, "Stop bits :", 0, 15, 83, 60, 10},
    {ControlKind::ComboBox, 1087, nullptr, WS_TABSTOP, 80, 81, 80, 60},
    {ControlKind::PushButton, 1007, "Parameters by default", WS_TABSTOP, 7, 108, 90, 14},
    {ControlKind::DefPushButton, 1, "Connect", WS_TABSTOP, 7, 128, 50, 14},
    {ControlKind::PushButton, 2, "Cancel", WS_TABSTOP, 123, 128, 50, 14},
};

// Driver combo with a plain WS_TABSTOP style and an 80-unit list; the INDI server field sits
// beside a search button. Static 1004 starts empty and spans the full 253-unit width at the
// bottom, y 70 to 98, inside the 102-unit dialog.
const DialogControl kDriverChooserControls[] = {
    {ControlKind::Static, -1, "Telescope driver :", 0, 7, 9, 70, 10},
    {ControlKind::ComboBox, 1001, nullptr, WS_TABSTOP, 80, 7, 180, 80},
    {ControlKind::Static, -1, "INDI server :", 0, 7, 29, 70, 10},
    {ControlKind::Edit, 1002, "", kEditBox, 80, 27, 110, 13},
    {ControlKind::PushButton, 1003, "Look for devices", WS_TABSTOP, 195, 27, 65, 14},
    {ControlKind::DefPushButton, 1, "OK", WS_TABSTOP, 80, 50, 50, 14},
    {ControlKind::PushButton, 2, "Cancel", WS_TABSTOP, 140, 50, 50, 14},
    {ControlKind::Static, 1004, "", 0, 7, 70, 253, 28},
};

// Three frames, one per animation method, each led by a RadioButton (ids 1105, 1106, 1054). Method
// 2's four edits take days, hours, minutes and seconds between frames, 14 units apart. The buttons
// sit at y 186 and end at 200 in the 206-unit dialog.
const DialogControl kAnimationControls[] = {
    {ControlKind::GroupBox, -1, "Method 1", 0, 7, 4, 236, 42},
    {ControlKind::RadioButton, 1105, "Generate an animation", WS_TABSTOP, 15, 16, 100, 10},
    {ControlKind::Edit, 1019, "", kEditBox, 118, 15, 60, 12},
    {ControlKind::Static, -1, "X faster ", 0, 182, 17, 50, 10},
    {ControlKind::Static, -1, "than the reality", 0, 118, 30, 100, 10},
    {ControlKind::GroupBox, -1, "Method 2", 0, 7, 50, 236, 96},
    {ControlKind::RadioButton, 1106, "Time between two frames :", WS_TABSTOP, 15, 62, 120, 10},
    {ControlKind::Static, -1, "Days :", 0, 25, 78, 60, 10},
    {ControlKind::Edit, 1049, "", kEditBox, 90, 76, 60, 12},
    {ControlKind::Static, -1, "Hours :", 0, 25, 92, 60, 10},
    {ControlKind::Edit, 1050, "", kEditBox, 90, 90, 60, 12},
    {ControlKind::Static, -1, "Minutes :", 0, 25, 106, 60, 10},
    {ControlKind::Edit, 1051, "", kEditBox, 90, 104, 60, 12},
    {ControlKind::Static, -1, "Seconds :", 0, 25, 120, 60, 10},
    {ControlKind::Edit, 1052, "", kEditBox, 90, 118, 60, 12},
    {ControlKind::Static, -1, "Number of frames by second :", 0, 25, 133, 110, 10},
    {ControlKind::Edit, 1053, "", kEditBox, 140, 131, 40, 12},
    {ControlKind::CheckBox, 1031, "Automatic", WS_TABSTOP, 185, 62, 55, 10},
    {ControlKind::GroupBox, -1, "Method 3", 0, 7, 150, 236, 28},
    {ControlKind::RadioButton, 1054, "Synchronize animation with the clock of the computer", WS_TABSTOP, 15, 162, 220,
     10},
    {ControlKind::DefPushButton, 1, "OK", WS_TABSTOP, 40, 186, 50, 14},
    {ControlKind::PushButton, 2, "Cancel", WS_TABSTOP, 100, 186, 50, 14},
    {ControlKind::PushButton, 1007, "Help", WS_TABSTOP, 160, 186, 50, 14},
};

// Slider with a borderless read-only line under it at the same 180-unit width; Apply is the
// default button on id 1, and By default is 1007.
const DialogControl kZoomSetupControls[] = {
    {ControlKind::Slider, 1094, nullptr, WS_TABSTOP, 7, 8, 180, 18},
    {ControlKind::Edit, 1019, "", ES_READONLY, 7, 30, 180, 12},
    {ControlKind::DefPushButton, 1, "Apply", WS_TABSTOP, 7, 50, 55, 14},
    {ControlKind::PushButton, 1007, "By default", WS_TABSTOP, 70, 50, 55, 14},
    {ControlKind::PushButton, 2, "Cancel", WS_TABSTOP, 132, 50, 55, 14},
};

// Each edit starts at "0", so an untouched dialog holds 0h 0m 0s and 0, 0', 0''. The seconds
// fields are 40 units wide against 28 for the others.
const DialogControl kEnterCoordinatesControls[] = {
    {ControlKind::GroupBox, -1, "Equatorial coordinates", 0, 7, 4, 200, 52},
    {ControlKind::Static, -1, "RA :", 0, 15, 19, 25, 10},
    {ControlKind::Edit, 1012, "0", kEditBox, 42, 17, 28, 12},
    {ControlKind::Static, -1, "h", 0, 72, 19, 8, 10},
    {ControlKind::Edit, 1013, "0", kEditBox, 82, 17, 28, 12},
    {ControlKind::Static, -1, "m", 0, 112, 19, 8, 10},
    {ControlKind::Edit, 1014, "0", kEditBox, 122, 17, 40, 12},
    {ControlKind::Static, -1, "s", 0, 164, 19, 8, 10},
    {ControlKind::Static, -1, "Dec :", 0, 15, 37, 25, 10},
    {ControlKind::Edit, 1015, "0", kEditBox, 42, 35, 28, 12},
    {ControlKind::Static, -1, "o", 0, 72, 37, 8, 10},
    {ControlKind::Edit, 1016, "0", kEditBox, 82, 35, 28, 12},
    {ControlKind::Static, -1, "'", 0, 112, 37, 8, 10},
    {ControlKind::Edit, 1017, "0", kEditBox, 122, 35, 40, 12},
    {ControlKind::Static, -1, "''", 0, 164, 37, 8, 10},
    {ControlKind::DefPushButton, 1, "OK", WS_TABSTOP, 45, 62, 50, 14},
    {ControlKind::PushButton, 2, "Cancel", WS_TABSTOP, 110, 62, 50, 14},
};

// Expands to the array followed by its element count, sizeof a / sizeof a[0], so a 2-entry array
// gives a, 2. It counts correctly only for a real array; a pointer would yield its own size
// divided by one element.
#define CONTROLS(a) a, sizeof(a) / sizeof(a[0])

}  // namespace

// Each entry reads id, caption, style, x, y, width, height, then the control array and its count.
// DS_CENTER dialogs take x and y 0. Only the picture and LX200 windows lack DS_CENTER, and they
// are placed at 40,40 and 60,60. The last three entries use bare ids 137, 285 and 136 instead of
// named constants, so lookups must use those numbers.
const DialogTemplate kDialogTemplates[] = {
    {IDD_SPLASH, "", WS_POPUP | DS_CENTER, 0, 0, 312, 222, CONTROLS(kSplashControls)},
    {IDD_LOADING, "", WS_POPUP | WS_BORDER | DS_CENTER, 0, 0, 278, 47, CONTROLS(kLoadingControls)},
    {IDD_ADD_PICTURE, "Add a picture...", WS_POPUP | WS_CAPTION | WS_SYSMENU, 40, 40, 230, 178,
     CONTROLS(kAddPictureControls)},
    {IDD_LX200, " LX 200 scope...", WS_POPUP | WS_CAPTION | WS_SYSMENU, 60, 60, 220, 172, CONTROLS(kLx200Controls)},
    {IDD_SCOPE_TYPE, "Select your scope", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0, 0, 210, 78,
     CONTROLS(kScopeTypeControls)},
    {IDD_SERIAL_CONFIG, "Serial port configuration", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0, 0, 180, 150,
     CONTROLS(kSerialConfigControls)},
    {IDD_DRIVER_CHOOSER, "Telescope driver", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0, 0, 268, 102,
     CONTROLS(kDriverChooserControls)},
    {IDD_GPS, "GPS", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0, 0, 180, 150, CONTROLS(kGpsControls)},
    {137, "Animation...", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0, 0, 250, 206, CONTROLS(kAnimationControls)},
    {285, "Zoom setup...", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0, 0, 194, 70, CONTROLS(kZoomSetupControls)},
    {136, "Enter coordinates...", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER, 0, 0, 214, 82,
     CONTROLS(kEnterCoordinatesControls)},
};
// Derived with sizeof, so it follows any entry added or removed above without a hand-kept count.
const size_t kDialogTemplateCount = sizeof(kDialogTemplates) / sizeof(kDialogTemplates[0]);
