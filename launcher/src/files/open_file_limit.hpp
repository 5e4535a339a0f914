// How many files a process may hold open at once.
#pragma once

namespace quellan {

// Lets this process hold open as many files as the system allows it (the
// hard limit), not only the customary default of 1024: an update keeps each
// folder it writes into open, and each file still being filled. Call once at
// start. Nothing fails: where the limit cannot be raised it stays. Windows
// has no such limit.
void raise_open_file_limit();

// Puts back the limit raise_open_file_limit found, for a program this process
// starts: one that waits on its files with select() cannot use more than 1024.
void restore_open_file_limit();

}  // namespace quellan
