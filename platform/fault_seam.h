// A seam for tests at every operation that changes the file system: a test build can fail the
// Nth operation with an error of its choosing, or end the process there, to show that a job
// leaves the machine as it was whatever goes wrong where. The program itself never sets it.
#pragma once

namespace win {

enum class FileOp {
  Create,      // a new file
  Write,       // bytes into a file
  Rename,      // an entry to another name, a file set aside or put back among them
  Delete,      // an entry removed
  MakeFolder,  // one folder level
  RemoveFolder,
  Attributes,  // mode or DOS attributes
  Journal,     // a record of the job's journal
  Flush,       // a file's or folder's changes put on the disk
  Read,        // the journal that an earlier run left, read back
};

// When the operation happens: during the job, while it is undone, or while a job that has
// succeeded disposes of what it set aside.
enum class FilePhase { Job, Undo, Finish };

// Returns 0 to let the operation go on, or the errno with which it is to fail. It may also end
// the process.
using FaultHook = int (*)(FileOp op, FilePhase phase);

// Installs a hook (nullptr for none) and returns the one it replaces.
FaultHook SetFaultHook(FaultHook hook);

// The layer asks before each change. False, with the hook's error in errno, when it is to fail.
bool PassFaultPoint(FileOp op);

// The phase that PassFaultPoint reports; the journal sets it while it undoes or finishes.
class FilePhaseScope {
 public:
  explicit FilePhaseScope(FilePhase phase);
  ~FilePhaseScope();
  FilePhaseScope(const FilePhaseScope&) = delete;
  FilePhaseScope& operator=(const FilePhaseScope&) = delete;

 private:
  FilePhase previous_;
};

}  // namespace win
