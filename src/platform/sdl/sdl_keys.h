// SDL key identifiers to Win32 virtual-key codes, the codes the key
// bindings, the key-name table and the console are written in.
#pragma once

// The virtual-key code of an SDL key (SDL_Keycode and SDL_Scancode values),
// 0 when the key has none. The layout's keycode decides first, so letters
// follow the layout as virtual keys do; keys whose keycode has no code fall
// back to their position on a US keyboard.
unsigned int sdlKeyToVirtualKey(int keycode, int scancode);
