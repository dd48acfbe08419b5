#pragma once
// What a program we start gets from us besides its arguments. Our own signal
// settings are ours alone: SIGPIPE is ignored once a telescope server has
// been talked to, and the termination signals are caught to close the window.
// An ignored signal and the blocked mask survive exec, so a browser or an
// opener started after a telescope connection would never die of a closed
// pipe. Every program we start begins with the default disposition of every
// signal and nothing blocked.
#include <spawn.h>

// In the child of a fork, before exec (or before anything else it does):
// every signal back to its default action, none blocked. Uses only
// async-signal-safe calls, so it may run in the child of a threaded program.
void RestoreDefaultSignals();

// The same for posix_spawn: sets the attributes' default-signal set and
// empty mask, with their flags. False when the attributes refuse them.
bool SetDefaultSignalsForSpawn(posix_spawnattr_t& attributes);
