#pragma once
#include <string>

namespace brivel {

// Who may read a file that ReplaceFileSafely creates; an existing file keeps its own
// mode and owner.
enum class NewFileAccess {
    OwnerAndGroup,  // 0640 with the folder's group: the file holds a password
    Everyone,       // 0666 less the umask, as any other program's output
};

// Reads the whole file. Empty on success, else the system's reason; a missing
// file is no error (`exists` says whether there was one).
std::string ReadFileBytes(const std::string& path, std::string& bytes, bool& exists);

// Replaces the file at `path` with `bytes` in one step: a temporary file of a
// name no one else uses, beside the target, written and flushed, then renamed over
// it, so a failure leaves the old file as it was and removes the temporary one.
// A symbolic link is written through (the file it names is replaced, the link
// stays). A file without write permission is refused even though a rename could
// replace it (as Windows refuses a read-only file). Empty on success, else the
// system's reason (on Windows in the system's language).
std::string ReplaceFileSafely(const std::string& path, const std::string& bytes, NewFileAccess access);

} // namespace brivel
