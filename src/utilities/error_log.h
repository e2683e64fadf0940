// ErrorLog: the process-wide list of error lines. Loading code anywhere adds
// its failure text; the entry point shows every line in one message box
// when the window's API or the application's resources fail to load.
#pragma once

// Adds a text as lines: each run of carriage returns and line feeds ends a
// line. An empty text adds nothing; a text that begins with a line break
// adds an empty line first.
void addToLog(const char *text);

// Every line followed by one line feed, zero-terminated, in a new buffer
// that the caller frees with delete[].
char *getLogString();

// Deletes every line.
void clearLog();

// Number of lines and one line, for callers that walk the log.
unsigned int getLogLineCount();
const char *getLogLine(unsigned int index);
