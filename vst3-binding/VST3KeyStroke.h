#pragma once

#include <cstdint>

#include "KeyStroke.h"

namespace fx {

// VST 3 key codes to Windows virtual-key numbers; codes 0 and 57 take the keyboard layout's key for the
// character (platform part), codes from 128 are the first ASCII code and up.
int MapVST3KeyToVirtualKey(int keyCode, char character);
// The key stroke of a VST 3 key event: its text when it is one ASCII character, its virtual key and the
// Shift (bit 0), Ctrl or Command (bit 2) and Alt (bit 1) modifiers.
KeyStroke MakeVST3KeyStroke(char16_t key, int16_t keyCode, int16_t modifiers);

// Platform parts (VST3KeyLayout_win.cpp / _linux.cpp / _mac.cpp).
// The virtual key of the keyboard layout for a character, with its shift-state byte; -1 when none.
int LayoutVirtualKeyFor(char character);
// The platform type string the editor view attaches to; null where the platform has no editor.
const char* EditorPlatformType();

}  // namespace fx
