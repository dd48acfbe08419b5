#pragma once
// Opening a data file for reading only when it is a regular file. A named
// pipe, a device or a folder in a data file's place is refused at once: the
// open never waits for a writer, and nothing is read from a stream that has
// no end.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// A read-only descriptor (close-on-exec) of the regular file at `path`; -1
// when it is missing or not a regular file (errno then says why: EINVAL for
// a pipe or a device, EISDIR for a folder).
int OpenRegularFileDescriptor(const std::string& path, int extraFlags = 0);
// The same as a stdio stream ("rb"); null when refused.
std::FILE* OpenRegularFile(const std::string& path);
// The size of the regular file at `path`, -1 when missing or not regular.
int64_t RegularFileSize(const std::string& path);

// The temporary file a save or a download writes before renaming it over
// `target`: "<target>.part-" and the six letters or digits mkostemp adds,
// made exclusively (mode 0600, close-on-exec) in the target's folder. For as
// long as `lock` stays open the file carries an advisory lock, which tells
// the start-up clean-up of any copy of the program (another process, another
// account on a shared folder, another machine on a network folder) that its
// writer is still at work. The caller writes through the returned
// descriptor, may close it (the lock is held by `lock`), renames or removes
// the temporary, and only then closes `lock` (-1 when no lock could be held:
// then the clean-up cannot tell either, and leaves the file). Returns -1
// with errno when no file can be made.
int CreateMarkedTemporary(const std::string& target, std::string& path, int& lock);

// Gives the temporary `path`, made by CreateMarkedTemporary and still open
// as `fd`, the name `name` where nothing has that name: whatever is there
// (a file, a link, a folder, planted a moment before) is never replaced,
// and nothing is written through it. The file that gets the name is the one
// open as `fd`, even when the temporary's name was given to something else
// meanwhile; where that cannot be made sure, nothing gets it (ESTALE). The
// temporary's name is gone once it succeeded. False with errno otherwise:
// EEXIST when the name is taken.
bool NameTemporaryWithoutReplacing(int fd, const std::string& path, const std::string& name);

// The same for the first name of a numbered series that nothing has:
// `nameOf(first)`, `nameOf(first + 1)` and on (every name in the folder of
// the temporary). A name taken meanwhile, even by another process an
// instant before, means the next number; nothing is ever replaced. True
// with the name given in `name`; false with errno otherwise (`name` empty).
bool NameTemporaryFirstFree(int fd, const std::string& path, const std::function<std::string(int)>& nameOf,
                            int first, std::string& name);

// A new regular file at `path` (write-only, close-on-exec, mode 0666 less
// the umask), made only where nothing has the name: -1 with errno EEXIST
// when anything stands there (a file, a link even to nothing, a folder), so
// a writer racing another for a numbered name takes the next number.
int CreateNewRegularFile(const std::string& path);

// The mode of a newly made file: 0666 less the process's umask, read
// without changing it (other threads may be making files meanwhile).
unsigned NewFileMode();

// The file a save by a temporary and a rename replaces for `path`: `path`
// itself when it is no symbolic link (or nothing is there yet). A link is a
// person's way to keep the file elsewhere (a dotfiles folder), and a rename
// over it would cut it loose: the save replaces the file at the end of its
// chain instead, beside that file, when that is safe: every link of the
// chain and the file belong to this process's user, the file is a regular
// file, and its folder can be written. False with the reason otherwise (a
// dangling link, a link or file of another owner, a folder that cannot be
// written, a loop of links); the link must then be left as it is.
bool ResolveSaveTarget(const std::string& path, std::string& target, std::string& problem);

// Removes the temporaries a killed save or download left beside `target`:
// regular files of its folder named "<target's file name>.part-" and six
// letters or digits whose writer is gone (nobody holds their lock; a file
// whose lock cannot be tested is left). No other name is ever touched, since
// any other name may be one a person chose ("nuvarine.ini.Backup"); nor a
// folder, a link or a pipe. When `target` is a link a save follows
// (ResolveSaveTarget), those beside the file it names go too. Returns how
// many went.
int RemoveLeftTemporaries(const std::string& target);

// The same for every target of `folder` at once, for a folder whose files'
// names are not known in advance (the pictures a person places): regular
// files named "<any name>.part-" and six letters or digits whose writer is
// gone. The folder is taken as it is named (a link to a folder is
// followed); nothing in it is followed. Returns how many went.
int RemoveLeftTemporariesIn(const std::string& folder);

// Gives `path` the bytes that `fill` writes to the descriptor it is handed,
// through a temporary of the same folder (CreateMarkedTemporary) synced and
// then renamed over `path`: the name holds the old bytes or the new ones,
// never half of them, and nothing is ever written through what stands at
// the name. Only a regular file there is replaced (a second name of another
// file, a hard link, is cut loose, not written into), or the name made where
// nothing has it; a symbolic link (to a file, a folder or nothing), a folder,
// a pipe or a device at `path` is left as it is. The new file gets the mode
// of a newly made file (0666 less the umask), not the temporary's 0600.
// `fill` returns false with errno set when it cannot write. False with the
// reason in words otherwise: the system's, or what stands at the name.
bool ReplaceRegularFile(const std::string& path, const std::function<bool(int fd)>& fill, std::string& problem);

// A copy of the regular file `from` made as `to` by ReplaceRegularFile.
// `from` is read only when it is a regular file (a pipe is never waited
// on). False with the reason in words.
bool CopyToRegularFile(const std::string& from, const std::string& to, std::string& problem);

// A descriptor (write-only, close-on-exec) of the file at `path`, emptied,
// for a writer that must grow its file in place (a movie keeps the frames
// written before a failure), made where nothing has the name. Nothing is
// written through what stands there: a symbolic link (to a file, a folder or
// nothing), a folder, a pipe or a device is refused at once (-1, errno ELOOP
// for a link, EISDIR for a folder, EINVAL or ENXIO for the others), and the
// open never waits for a pipe's reader.
int OpenRegularFileForWriting(const std::string& path);

// Writes all `size` bytes to `fd`, going on after a signal; false with errno
// (ENOSPC when the system writes nothing) when it cannot.
bool WriteWhole(int fd, const char* data, size_t size);
