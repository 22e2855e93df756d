// What a run that is stopped must undo: the decoders it started and the
// temporary tracks it made. Every entry is added and removed under one
// lock, which the interruption takes and keeps to the end, so that no
// thread starts a decoder or makes a file that it would miss.
#pragma once

#include <mutex>
#include <string>

#include "pack/process.hpp"

// The lock; hold it from before a child or file is made until it is added,
// and from before it is gone until it is removed.
std::unique_lock<std::mutex> hold_cleanup();

// Each with the lock held.
void add_child(process_id id);
void remove_child(process_id id);
void add_temporary_file(const std::string &path);
void remove_temporary_file(const std::string &path);

// With the lock held: what clears the progress line that stands on the
// terminal, where one does ("" where none does), which an interruption
// writes before it says that it stopped the run.
void show_progress_line(std::string clear);

// Ends every child and removes every temporary file; with the lock held,
// which is then never given back. The entries are never freed, so this
// may run on any thread. Where a progress line stands, it is ended, and
// the run says what it kept.
void clean_up_for_interruption();

// Makes the signals or console events that stop a run (io/signals.hpp's)
// clean up first, and then end the process as they otherwise would.
// Called once, at start, before any other thread is started.
void handle_interruptions();
