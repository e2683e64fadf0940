#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/sdl/sdl_platform.h"

namespace {

std::vector<Message> delivered;
// Ctrl as the platform reports it while each message is being handled.
std::vector<bool> ctrlWhenDelivered;
Platform *reporting = nullptr;
void recordMessage(const Message &m) {
    delivered.push_back(m);
    ctrlWhenDelivered.push_back(reporting != nullptr && reporting->isCtrlDown());
}

// The SDL platform with a real window; events are pushed into SDL's queue
// as the display would send them.
class SdlEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sdl.setDialogsEnabled(false);
        std::string reason;
        ASSERT_TRUE(sdl.openDisplay(reason)) << reason;
        ASSERT_TRUE(sdl.registerWindowClass(recordMessage));
        reporting = &sdl;
        ASSERT_TRUE(sdl.createWindow("Title", 0, 0, 200, 100, true));
        drain();
        delivered.clear();
        ctrlWhenDelivered.clear();
        // The platform's window is the only one alive, made last.
        for (Uint32 id = 1; id < 256; id++) {
            if (SDL_GetWindowFromID(id) != nullptr) windowID = id;
        }
    }
    void TearDown() override {
        sdl.destroyWindow();
        reporting = nullptr;
    }
    void drain() {
        int code;
        while (sdl.pollMessage(code) != POLL_EMPTY) {
        }
    }
    void key(SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE) { keyFor(windowID, sym, down, mod); }
    void keyFor(Uint32 window, SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void text(const char *utf8, Uint32 window = ~0u) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window == ~0u ? windowID : window;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    // The delivered messages of the given types only.
    std::vector<Message> only(std::initializer_list<MessageType> types) const {
        std::vector<Message> out;
        for (const Message &m : delivered) {
            for (MessageType t : types) {
                if (m.type == t) out.push_back(m);
            }
        }
        return out;
    }
    SdlPlatform sdl;
    Uint32 windowID = 0;
};

TEST_F(SdlEventsTest, TextBecomesLatin1Characters) {
    text("a\xc3\xa4\xe2\x82\xac\xc3\xbf");  // a, a-umlaut, euro sign (not Latin-1), y-diaeresis
    drain();
    const auto chars = only({MSG_CHAR});
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].key, unsigned('a'));
    EXPECT_EQ(chars[1].key, 0xE4u);
    EXPECT_EQ(chars[2].key, 0xFFu);
}

// Right after a window is made SDL has given it no keyboard focus yet, and
// the keys pressed then carry no window: they are still the program's (an
// Alt+Enter straight after a switch to fullscreen was lost). A key or text
// of another window is not.
TEST_F(SdlEventsTest, KeysWithNoWindowAreOursAndThoseOfAnotherWindowAreNot) {
    const struct {
        Uint32 window;
        bool delivered;
    } cases[] = {{0, true}, {windowID + 100, false}};
    for (const auto &c : cases) {
        delivered.clear();
        keyFor(c.window, SDLK_a, true);
        keyFor(c.window, SDLK_a, false);
        text("x", c.window);
        drain();
        EXPECT_EQ(only({MSG_KEYDOWN}).size(), c.delivered ? 1u : 0u) << "window " << c.window;
        EXPECT_EQ(only({MSG_KEYUP}).size(), c.delivered ? 1u : 0u) << "window " << c.window;
        EXPECT_EQ(only({MSG_CHAR}).size(), c.delivered ? 1u : 0u) << "window " << c.window;
    }
}

TEST_F(SdlEventsTest, ControlKeysAlsoTypeTheirCharacters) {
    const SDL_Keycode keys[] = {SDLK_RETURN, SDLK_BACKSPACE, SDLK_TAB, SDLK_ESCAPE, SDLK_UP};
    for (SDL_Keycode k : keys) key(k, true);
    drain();
    std::vector<unsigned int> downs, chars;
    for (const Message &m : only({MSG_KEYDOWN})) downs.push_back(m.key);
    for (const Message &m : only({MSG_CHAR})) chars.push_back(m.key);
    EXPECT_EQ(downs, (std::vector<unsigned int>{13, 8, 9, 27, 38}));
    EXPECT_EQ(chars, (std::vector<unsigned int>{13, 8, 9, 27}));

    // With Ctrl held: Ctrl+letter types its control code, Ctrl+Enter a
    // line feed, Ctrl+Backspace a delete; Ctrl+Up types nothing.
    delivered.clear();
    const SDL_Keycode withCtrl[] = {SDLK_c, SDLK_a, SDLK_RETURN, SDLK_BACKSPACE, SDLK_UP};
    for (SDL_Keycode k : withCtrl) key(k, true, KMOD_LCTRL);
    drain();
    chars.clear();
    for (const Message &m : only({MSG_CHAR})) chars.push_back(m.key);
    EXPECT_EQ(chars, (std::vector<unsigned int>{3, 1, 10, 127}));
    EXPECT_EQ(only({MSG_KEYDOWN}).size(), 5u);
}

TEST_F(SdlEventsTest, AltMakesSystemKeys) {
    key(SDLK_RETURN, true, KMOD_LALT);
    key(SDLK_RETURN, false, KMOD_LALT);
    key(SDLK_F10, true);
    drain();
    ASSERT_EQ(delivered.size(), 3u);  // no character with Alt held
    EXPECT_EQ(delivered[0].type, MSG_SYSKEYDOWN);
    EXPECT_TRUE(delivered[0].altDown);
    EXPECT_EQ(delivered[0].key, 13u);
    EXPECT_EQ(delivered[1].type, MSG_SYSKEYUP);
    EXPECT_EQ(delivered[2].type, MSG_SYSKEYDOWN);
    EXPECT_FALSE(delivered[2].altDown);
}

// Ctrl+C pressed and released within one frame: all four events wait in
// the queue when the frame's pump begins, and the C still reads as pressed
// with Ctrl held, as the console's copy asks.
TEST_F(SdlEventsTest, CtrlReadsAsItWasWhenEachKeyWentDown) {
    key(SDLK_LCTRL, true, KMOD_LCTRL);
    key(SDLK_c, true, KMOD_LCTRL);
    key(SDLK_c, false, KMOD_LCTRL);
    key(SDLK_LCTRL, false, KMOD_NONE);
    key(SDLK_INSERT, true, KMOD_NONE);
    drain();
    std::vector<std::pair<unsigned int, bool>> keyDowns, keyUps;
    for (size_t i = 0; i < delivered.size(); i++) {
        if (delivered[i].type == MSG_KEYDOWN) keyDowns.push_back({delivered[i].key, ctrlWhenDelivered[i]});
        if (delivered[i].type == MSG_KEYUP) keyUps.push_back({delivered[i].key, ctrlWhenDelivered[i]});
    }
    using KeyState = std::vector<std::pair<unsigned int, bool>>;
    EXPECT_EQ(keyDowns, (KeyState{{17u, true}, {unsigned('C'), true}, {45u, false}}));
    EXPECT_EQ(keyUps, (KeyState{{unsigned('C'), true}, {17u, false}}));
    EXPECT_FALSE(sdl.isCtrlDown()) << "after the queue Ctrl is up";
}

// Text typed while Alt is held (as of the text's own event) types nothing;
// the same text after Alt's release does.
TEST_F(SdlEventsTest, AltReadsAsItWasWhenTheTextCame) {
    key(SDLK_LALT, true, KMOD_LALT);
    text("x");
    key(SDLK_LALT, false, KMOD_NONE);
    text("y");
    drain();
    const auto chars = only({MSG_CHAR});
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].key, unsigned('y'));
}

TEST_F(SdlEventsTest, MouseAndCloseMessages) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowID;
    e.motion.x = 12;
    e.motion.y = 34;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = windowID;
    e.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowID;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    drain();
    const auto moves = only({MSG_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 12);
    EXPECT_EQ(moves[0].y, 34);
    EXPECT_EQ(only({MSG_RBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(only({MSG_CLOSE}).size(), 1u);
}

TEST_F(SdlEventsTest, PostedMessagesAndQuit) {
    sdl.postClose();
    sdl.postQuit(0);
    int code = -1;
    EXPECT_EQ(sdl.pollMessage(code), POLL_DISPATCHED);
    EXPECT_EQ(delivered.back().type, MSG_CLOSE);
    EXPECT_EQ(sdl.pollMessage(code), POLL_QUIT);
    EXPECT_EQ(code, 0);
}

}  // namespace
