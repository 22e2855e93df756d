// What the signals that end a run leave behind.
#pragma once

// Makes SIGINT, SIGTERM and SIGHUP empty the file registered with
// empty_on_signal before they end the process as they otherwise would, so
// that the caller still sees the process end by that signal. A signal that
// was ignored when the program started stays ignored, as nohup and the
// shell's background jobs expect. SIGXFSZ is ignored, so that a file size
// limit makes a write fail rather than end the process unreported. Called
// once, at start.
void handle_signals();

// Registers the regular file at `fd` as the one to empty, or with -1 none.
// Must be called with -1 before that descriptor is closed.
void empty_on_signal(int fd);
