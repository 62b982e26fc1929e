#pragma once

namespace quarvo {

// Dispatch ids of the driver's commands: the one list of them, for the host and the virtual
// terminal. They name a command on the wire too, so they never change. Many numbered commands act
// inside the terminal only; where docs/scenarios.md does not give one an effect (the virtual
// terminal ignores it), its name says where the host sends it.
namespace cmd {
enum : int {
    KeyboardMode = 15,   // at the end of the on-screen keyboard
    KeyboardLayout = 16, // at the end of the on-screen keyboard
    ClearWindow = 21,
    Reminder = 22, // a message waits at the host
    GotoXY = 25,
    ScrollDown = 26, // the current window one row down
    ScrollUp = 27,   // the current window one row up
    CallMacro = 30,
    TextScreen = 33,       // before a text screen or the order screen is drawn
    KeyboardShow = 34,     // at the end of the on-screen keyboard
    KeysReady = 35,        // after the touch-pad keys changed
    GoAhead = 37,          // (255, 255, 0): the terminal may send the next segment of a selection
    StartInput = 38,       // at the terminal's start
    TouchpadKeyCodes = 40, // 99 bytes: the code each touch-pad key reports
    ReadCard = 50,         // the card reader waits for a card
    MoveRows = 54,         // (first, count, shift): move a block of rows of the current window
    TextCursor = 70,       // before text is drawn into a window just selected
    AbandonTelegram = 76,  // (terminal): the telegram being composed is dropped
    PrintText = 77,
    SetName = 99,
    StartLists = 106,    // at the terminal's start
    KeyboardInput = 123, // at the end of the on-screen keyboard
    KeyString = 127,     // the list on screen answers into the key string
    ResetScreen = 138,   // with the cleared display
    TouchArea = 139,     // (left, top, right, bottom): the terminal reads touches there
    BeginTouchKey = 140, // around a text: the text is a touch key
    EndTouchKey = 141,
    SetTextStyle = 142,
    BeginList = 143,
    EndList = 144,
    ShowList = 145,
    MessagesEnabled = 147, // (1 or 0): whether the host reminds the terminal of messages
    BeginRuntimeList = 148,
    Button = 149,
    TouchpadKey = 150,
    TextLength = 151, // (n): the longest text of a text entry
    TextPrompt = 153, // (prompt): the field of the on-screen keyboard
    InputField = 154,
    KeyLinkMode = 155, // (0) or nothing: how a touch-pad key's list link answers
    DisplayMode = 156, // (4): before the start and the update screens
    UpdateDone = 157,  // end of an update: the terminal reports its checksums
    DefineWindow = 161,
    ListHeader = 162,
    ListRowStyle = 163,
    DefineString = 167,
    DropStore = 168, // 1: drop the stored lists; 2: drop the stored macros
    MessageBox = 193,
    BluetoothPrinterData = 201,
};
} // namespace cmd

// Styles of MessageBox: one OK button (a long text gets the whole screen), or SI and NO.
enum : int { kMsgBoxLongText = 4, kMsgBoxYesNo = 67, kMsgBoxNotice = 68 };

} // namespace quarvo
