// BaseApp: the application base class. The entry point (appMain) drives the
// one application object only through the 24 virtual hooks below, declared
// in their slot order; the rendering layer (OpenGLApp) and the application
// (DemoApp) derive from it.
//
// Rule: the hooks that need a rendering interface have no body here. The
// other hooks keep the behaviour written at their declaration unless an
// application overrides them.
#pragma once

#include <cstdio>
#include <string>

#include "framework/app_state.h"
#include "framework/font_char.h"
#include "renderer/render_handles.h"
#include "utilities/str.h"
#include "utilities/vector_math.h"

class Renderer;
class Image;
class MenuSystem;
class Menu;
class DisplayModeList;
struct ConsoleLine;
struct DemoFrame;
struct PixelFormatRequest;

class BaseApp {
public:
    BaseApp();

    // Slot 0. Closes an open recording or playback log, frees the loaded demo
    // frames, deletes the menu tree, the display mode list and the console
    // history.
    virtual ~BaseApp();

    // 1: once, after start-up and display-mode enumeration: builds the
    // standard menu pages.
    virtual void initMenu();
    // 2: Enter on a menu item the framework does not handle itself. On the
    // fullscreen-modes page it takes the selected mode as the wanted one.
    virtual bool onMenuItem();
    // 3: once, before the first window. Returns true.
    virtual bool init();
    // 4: once, after the last window has closed. Returns true.
    virtual bool exit();
    // 5: after every window creation: makes the context and the renderer.
    virtual bool initAPI() = 0;
    // 6: by initAPI with the default wanted pixel format. Does nothing.
    virtual void selectPixelFormat(PixelFormatRequest &request);
    // 7: on window close, when initAPI had succeeded.
    virtual void exitAPI() = 0;
    // 8: after initAPI succeeded, for every window. Returns true.
    virtual bool load();
    // 9: on window close, before exitAPI, when load had succeeded. Returns true.
    virtual bool unload();
    // 10: every frame, after controls().
    virtual void beginFrame() = 0;
    // 11: every frame; the result is not used.
    virtual bool drawFrame() = 0;
    // 12: every frame, last: presents it.
    virtual void endFrame() = 0;
    // 13: when the client area changes size.
    virtual void onSize(int w, int h) = 0;
    // 14: once before the first window, and every frame the reset key is
    // held. Puts the camera at the origin with all angles 0.
    virtual void resetCamera();
    // 15: every frame, first: camera movement or demo playback, then demo
    // recording.
    virtual void controls();
    // 16: by controls() with the proposed camera position. Stores it.
    virtual void moveCamera(const vec3 &newPosition);
    // 17: by the captured mouse move. Adds to wx and wy.
    virtual void rotateCamera(float dWx, float dWy);
    // 18: every key release, and the key presses the framework does not
    // consume. Sets the held flag of the key's low 16 bits.
    virtual void onKey(unsigned int key, bool pressed);
    // 19: mouse button press and release; 0 is left, any other the right.
    virtual void onMouseButton(int button, bool pressed);
    // 20: Enter in the console: runs the built-in commands, answers in reply.
    virtual bool processCommand(String &reply);
    // 21: by drawGUI: draws text in a 0..1 screen space, y downwards.
    virtual void drawText(const char *text, float x, float y, float charWidth, float charHeight,
                          float r, float g, float b) = 0;
    // 22: every frame, after drawFrame: frame-rate counter, menu, console.
    virtual void drawGUI();
    // 23: by the screenshot key: fills image with the current frame.
    virtual bool captureScreenshot(Image &image) = 0;

    // Reads the overlay font's glyphs from fontFile and makes fontTexture
    // from textureFile; false when either fails (the glyphs then stay as
    // they were when the font file is missing).
    bool loadFont(const char *fontFile, const char *textureFile);

    // Posts a close request to the window.
    void closeWindow();
    // Shows or hides the system cursor, only on a real change.
    void showCursor(bool visible);
    // Marks the window for recreation in the other mode; the caller closes
    // the window afterwards.
    void toggleFullscreen();

    // Display modes: builds the filtered mode list; switches to the mode
    // closest to the wanted one at 32 bits; returns to the desktop's mode.
    void initDisplayModes();
    bool setDisplayMode(int w, int h, int refresh);
    void resetDisplayMode();

    // Input, called by the window procedure: a key-down message, and a mouse
    // move in client coordinates while the mouse is captured.
    void dispatchKeyPress(unsigned int key);
    void mouseLook(int x, int y);

    // Menu, console, demo and screenshot services used by the dispatch, the
    // window procedure and controls(); they come with the menu, console,
    // demo recording and screenshot code.
    void createMenuSystem();               // constructor: a new, empty menu system
    void deleteMenuAndConsole();           // destructor: the menu tree and the console history
    void setCapturedKey(unsigned int key); // the key the menu waited for (waitingForKey)
    void menuKeyPress(unsigned int key);   // a key press while the menu is open
    void consoleKeyPress(unsigned int key);// a key press while the console is open
    void consoleCharInput(unsigned char c);// a character message
    void takeScreenshot();                 // the screenshot key
    void playDemoFrame();                  // controls() while a demo is playing
    void recordFrame();                    // controls() while a demo is being recorded

    // Console: appends a copy of text to the history; copies the whole
    // history to the clipboard, every line followed by "\r\n".
    void addConsoleLine(const String &text);
    void copyConsoleToClipboard();

    // Demo recording and playback. startRecording opens the recording file
    // (true when it could be made); stopRecording closes it and clears
    // `recording`; loadDemo replaces the loaded frames with a file's frames
    // (false when it cannot be read, holds no whole frame or a value that is
    // not finite: `demoProblem` then says why); startPlayback
    // loads a demo and starts playing it with a new "demo.log";
    // stopPlayback closes the log and clears `playing`.
    bool startRecording(const char *fileName);
    void stopRecording();
    bool loadDemo(const char *fileName);
    bool startPlayback(const char *fileName);
    void stopPlayback();

    // Screenshots: the screenshot key asks for one, and the frame that is
    // being drawn is captured at the end of drawGUI, before it is presented
    // (the back buffer of a presented frame is gone). saveScreenshot
    // captures now and writes the image to a PNG file atomically.
    bool saveScreenshot(const char *fileName);
    // End of every frame's drawGUI: takes the screenshot the key asked for,
    // and the program's last-frame screenshot (lastFrameScreenshot).
    void takePendingScreenshots();

    // The frame clock: seconds since the frame loop started (the sum of all
    // frame times), and seconds taken by the previous frame.
    static float time;
    static float frameTime;

    // Members, in this order.
    Renderer *renderer = nullptr;          // made by initAPI, used by drawGUI

    float speed = 1024;                    // camera speed, units per second
    vec3 position;                         // camera position
    float wx = 0, wy = 0, wz = 0;          // camera angles about x, y, z, radians
    // View matrix written by the application's drawFrame; rows 0, 1 and 2
    // are the camera's right, up and forward axes.
    mat4 modelView;
    mat4 projection;

    FontChar font[256];                    // the overlay font's glyphs, all zero until loaded
    TextureID fontTexture = TEXTURE_NONE;  // nothing is drawn by drawGUI while it is none

    MenuSystem *menu = nullptr;            // owned menu pages
    Menu *configurePage = nullptr;         // pages built by initMenu, owned through the tree
    Menu *modesPage = nullptr;
    Menu *controlsPage = nullptr;

    String consoleInput;                   // line being typed, without the prompt
    unsigned int consoleCursor = 0;        // insertion index into consoleInput
    int consoleLineCount = 0;              // console history, oldest first
    ConsoleLine *firstConsoleLine = nullptr;
    ConsoleLine *lastConsoleLine = nullptr;
    // The key press that opened the console, until the next key press: its
    // own character message must not type itself into the console.
    unsigned int consoleOpenKey = 0;

    bool keys[65536];                      // held state per virtual-key code
    int mouseX = 0, mouseY = 0;            // last cursor position, client coordinates
    bool leftButton = false, rightButton = false;
    bool cursorVisible = true;             // last state given to the system cursor

    bool windowOpen = false;               // the window exists (between create and destroy)

    DisplayModeList *modes = nullptr;      // owned, built by initDisplayModes

    bool recording = false, playing = false;
    std::FILE *demoFile = nullptr;         // recording file while recording
    std::FILE *demoLog = nullptr;          // "demo.log" while playing
    DemoFrame *demoFrames = nullptr;       // loaded recording (malloc'd), demoFrameCount frames
    unsigned int demoFrameCount = 0;
    unsigned int demoFrameIndex = 0;       // playback index
    std::string demoProblem;               // why the latest loadDemo failed, after "the recording"

    bool screenshotPending = false;        // the screenshot key was pressed; taken by drawGUI
    unsigned int framesDrawn = 0;          // frames that reached the end of drawGUI
};
