// The console: line editing, the history, the built-in commands and the
// clipboard copy of the history.

#include "framework/console.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "framework/app_state.h"
#include "framework/base_app.h"
#include "framework/key_codes.h"
#include "framework/menu.h"
#include "platform/platform.h"
#include "utilities/file_system.h"
#include "utilities/tokenizer.h"
#include "utilities/str.h"

namespace {

// Reads the tokens of a command's arguments the way the tokenizer splits
// them, except that a number token keeps its exponent: a run of digits and
// points starting with a digit, then "e" or "E", an optional sign and at
// least one digit. Otherwise a token is a word (a letter or underscore,
// then letters, underscores and digits) or any other single character.
class ArgumentReader {
public:
    explicit ArgumentReader(const char *text) : at(text != nullptr ? text : "") {}

    // The next token, or false when only white space remains.
    bool next(std::string &token) {
        while (isWhiteSpace(*at)) at++;
        if (*at == '\0') return false;
        const char *start = at++;
        if (isNumeric(*start)) {
            while (isNumeric(*at) || *at == '.') at++;
            const char *exponent = at;
            if (*exponent == 'e' || *exponent == 'E') {
                exponent++;
                if (*exponent == '+' || *exponent == '-') exponent++;
                if (isNumeric(*exponent)) {
                    while (isNumeric(*exponent)) exponent++;
                    at = exponent;
                }
            }
        } else if (isAlphabetical(*start)) {
            while (isAlphabetical(*at) || isNumeric(*at)) at++;
        }
        token.assign(start, at);
        return true;
    }

private:
    const char *at;
};

// A token's value as a float, when it is finite in float.
bool finiteValue(const std::string &token, bool negate, float &value) {
    const double v = std::strtod(token.c_str(), nullptr);
    if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX)) return false;
    value = static_cast<float>(negate ? -v : v);
    return true;
}

// A number token, negated when a minus sign token comes first.
bool readNumber(ArgumentReader &reader, std::string &token, float &value) {
    const bool negate = token[0] == '-';
    if (negate && !reader.next(token)) return false;
    return finiteValue(token, negate, value);
}

// The file name behind the command word: the rest of the line without the
// blanks before it, or null when nothing follows the word. A blank typed
// twice is a slip, not the start of a name.
const char *fileNameArgument(Tokenizer &tokenizer) {
    const char *rest = tokenizer.nextLine();
    if (rest == nullptr) return nullptr;
    while (*rest == ' ' || *rest == '\t') rest++;
    return *rest != '\0' ? rest : nullptr;
}

}  // namespace

bool isCharacterOfKey(unsigned char c, unsigned int key) {
    if (key >= 'A' && key <= 'Z') return c == key || c == key - 'A' + 'a';
    if (key >= 96 && key <= 105) return c == key - 96 + '0';  // the numeric keypad
    switch (key) {
    case 106: return c == '*';
    case 107: return c == '+';
    case 109: return c == '-';
    case 110: return c == '.' || c == ',';
    case 111: return c == '/';
    default: return key < 128 && c == key;  // digits, Space, Tab, Enter, Backspace
    }
}

bool readThreeNumbers(const char *text, float values[3]) {
    ArgumentReader reader(text);
    float read[3];
    std::string token;
    for (int i = 0; i < 3; i++) {
        if (!reader.next(token)) return false;
        if (i > 0 && token[0] == ',' && !reader.next(token)) return false;
        if (!readNumber(reader, token, read[i])) return false;
    }
    for (int i = 0; i < 3; i++) values[i] = read[i];
    return true;
}

bool readSpeed(const char *text, float &value) {
    ArgumentReader reader(text);
    std::string token;
    return reader.next(token) && finiteValue(token, false, value);
}

String getConsoleText(const ConsoleLine *first) {
    String text;
    for (const ConsoleLine *line = first; line != nullptr; line = line->next) {
        text += line->text;
        text += "\r\n";
    }
    return text;
}

void BaseApp::addConsoleLine(const String &text) {
    ConsoleLine *line = new ConsoleLine{text, lastConsoleLine, nullptr};
    if (lastConsoleLine != nullptr) {
        lastConsoleLine->next = line;
    } else {
        firstConsoleLine = line;
    }
    lastConsoleLine = line;
    consoleLineCount++;
}

void BaseApp::deleteMenuAndConsole() {
    delete menu;
    menu = nullptr;
    configurePage = modesPage = controlsPage = nullptr;
    ConsoleLine *line = firstConsoleLine;
    while (line != nullptr) {
        ConsoleLine *next = line->next;
        delete line;
        line = next;
    }
    firstConsoleLine = lastConsoleLine = nullptr;
    consoleLineCount = 0;
}

void BaseApp::consoleCharInput(unsigned char c) {
    unsigned int opener = consoleOpenKey;
    consoleOpenKey = 0;
    if (opener != 0 && isCharacterOfKey(c, opener)) return;
    if (!consoleOpen || font[c].ratio == 0) return;
    char ch = static_cast<char>(c);
    if (consoleInput.insert(consoleCursor, &ch, 1)) consoleCursor++;
}

void BaseApp::copyConsoleToClipboard() {
    String text = getConsoleText(firstConsoleLine);
    if (text.getLength() == 0) return;
    platform->setClipboardText(text);
}

void BaseApp::consoleKeyPress(unsigned int key) {
    switch (key) {
    case KEY_ESCAPE:
        consoleOpen = false;
        break;
    case KEY_LEFT:
        if (consoleCursor > 0) consoleCursor--;
        break;
    case KEY_RIGHT:
        if (consoleCursor < consoleInput.getLength()) consoleCursor++;
        break;
    case KEY_BACKSPACE:
        if (consoleCursor > 0) {
            consoleCursor--;
            consoleInput.remove(consoleCursor, 1);
        }
        break;
    case KEY_DELETE:
        consoleInput.remove(consoleCursor, 1);
        break;
    case KEY_ENTER: {
        if (consoleInput.getLength() == 0) break;
        addConsoleLine(">" + consoleInput);
        String reply;
        bool result = processCommand(reply);
        if (reply.getLength() == 0) reply = result ? "Command OK" : "Unknown command";
        // One history line per line of the reply, the piece after the last
        // line feed included.
        const char *text = reply.getString();
        unsigned int start = 0, end;
        while (reply.find('\n', start, &end)) {
            addConsoleLine(String(text + start, end - start));
            start = end + 1;
        }
        addConsoleLine(String(text + start, reply.getLength() - start));
        consoleCursor = 0;
        consoleInput = "";
        break;
    }
    case KEY_C:
    case KEY_INSERT:
        if (platform->isCtrlDown()) copyConsoleToClipboard();
        break;
    default:
        break;
    }
}

bool BaseApp::processCommand(String &reply) {
    Tokenizer tokenizer(1);
    tokenizer.setString(consoleInput);
    const char *word = tokenizer.next(isAlphabetical);
    if (word == nullptr) {
        reply += "No command given";
        return true;
    }

    if (equalsIgnoringCase(word, "pos")) {
        reply.appendFormat("%g, %g, %g", double(position.x), double(position.y), double(position.z));
        return true;
    }
    if (equalsIgnoringCase(word, "setpos")) {
        float values[3];
        if (!readThreeNumbers(tokenizer.nextLine(), values)) {
            reply += "Too few arguments";
            return false;
        }
        position = vec3(values[0], values[1], values[2]);
        return true;
    }
    if (equalsIgnoringCase(word, "angles")) {
        reply.appendFormat("%g, %g, %g", double(wx), double(wy), double(wz));
        return true;
    }
    if (equalsIgnoringCase(word, "setangles")) {
        float values[3];
        if (!readThreeNumbers(tokenizer.nextLine(), values)) {
            reply += "Too few arguments";
            return false;
        }
        wx = values[0];
        wy = values[1];
        wz = values[2];
        return true;
    }
    if (equalsIgnoringCase(word, "setspeed")) {
        if (!readSpeed(tokenizer.nextLine(), speed)) {
            reply += "Too few arguments";
            return false;
        }
        return true;
    }
    if (equalsIgnoringCase(word, "width")) {
        reply.appendFormat("%d", width);
        return true;
    }
    if (equalsIgnoringCase(word, "height")) {
        reply.appendFormat("%d", height);
        return true;
    }
    if (equalsIgnoringCase(word, "demorec")) {
        if (recording) {
            reply += "Demo already being recorded";
            return true;
        }
        const char *name = fileNameArgument(tokenizer);
        if (name == nullptr) {
            reply += "No filename specified";
        } else {
            // Recording replaces an existing file, as always; the reply says so.
            const bool replacing = files::exists(name);
            recording = startRecording(name);
            reply += recording ? "Demo recording initialized" : "Error recording demo";
            if (recording && replacing) reply += ", replacing the existing file";
        }
        return true;
    }
    if (equalsIgnoringCase(word, "demostop")) {
        if (recording) {
            stopRecording();
            reply += "Demo recording stopped";
        } else if (playing) {
            stopPlayback();
            reply += "Demo play stopped";
        } else {
            reply += "No demo active";
        }
        return true;
    }
    if (equalsIgnoringCase(word, "demoplay")) {
        if (recording) {
            reply += "Stop demo recording first";
            return true;
        }
        const char *name = fileNameArgument(tokenizer);
        if (name == nullptr) {
            reply += "No filename specified";
        } else {
            reply += startPlayback(name) ? "Demo play initialized" : "Error playing demo";
        }
        return true;
    }
    return false;
}
