// Moving a file to the desktop's trash (the freedesktop.org trash: a
// "files" folder beside an "info" folder whose .trashinfo file tells where
// each file came from), so that the file manager can put it back.
//
// Our own, rather than Qt's: the move must end in bounded time whatever the
// trash folders are (Qt's retries for ever when the info folder cannot be
// written), and it must never leave a file in the trash that cannot be put
// back (Qt's reports success over an empty .trashinfo on a full disk).
// Blocking file system calls: run it off the user-interface thread.
#pragma once

#include <chrono>
#include <string>

namespace sys {

struct TrashResult {
    int error = 0; // 0: in the trash; else the reason, the file left where it was
    std::string trashed; // where it now is (in the trash's "files" folder)
};

// Moves the file at path (bytes as the file system gave them) to the home's
// trash ($XDG_DATA_HOME/Trash) when both are on one file system, else to
// the trash at the top of the file's own file system ($top/.Trash/$uid
// where the administrator made one, else $top/.Trash-$uid). The .trashinfo
// is written and on the disk before the file moves; should it be found cut
// after the move, the file is moved back. Gives up with ETIMEDOUT once
// limit has passed while names are tried.
TrashResult MoveToTrash(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace sys
