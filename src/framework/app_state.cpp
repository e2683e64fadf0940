#include "framework/app_state.h"

BaseApp *app = nullptr;

uint64_t cpuFrequency = 0;

int width = 0, height = 0;

bool fullscreen = false;
int fullscreenWidth = 1024, fullscreenHeight = 768, refreshRate = 85;
int windowedLeft = 0, windowedTop = 0, windowedRight = 800, windowedBottom = 600;

int mouseSpeed = 5;
bool invertMouse = true;
bool showFPS = true;

bool captureMouse = false;
int middleX = 0, middleY = 0;
bool mouseWarp = false;

bool restartWindow = false;
bool menuOpen = false, consoleOpen = false;
bool waitingForKey = false;

bool apiReady = false, loaded = false;
bool loading = false, closeDuringLoad = false;

unsigned int frameLimit = 0;
float fixedFrameTime = 0;
