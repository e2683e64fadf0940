// Minimal bodies for the menu, console, demo and screenshot services until
// that code is part of the framework: the menu and the console stay empty,
// the console runs no command, and no demo or screenshot is made.

#include "framework/base_app.h"

void BaseApp::initMenu() {}

bool BaseApp::onMenuItem() { return false; }

bool BaseApp::processCommand(String &) { return false; }

void BaseApp::drawGUI() {}

void BaseApp::createMenuSystem() {}

void BaseApp::deleteMenuAndConsole() {}

void BaseApp::setCapturedKey(unsigned int) {}

void BaseApp::menuKeyPress(unsigned int) {}

void BaseApp::consoleKeyPress(unsigned int) {}

void BaseApp::consoleCharInput(unsigned char) {}

void BaseApp::takeScreenshot() {}

void BaseApp::playDemoFrame() {}

void BaseApp::recordFrame() {}
