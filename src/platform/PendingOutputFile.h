#pragma once
// An output file written under a temporary name in the folder of its final
// path and renamed onto that path only when it is complete. A stopped or failed
// writer thus never leaves an unfinished file under the final name, and never
// destroys an older file of that name. Not committed = removed on destruction.
#include <string>

namespace zr {

class PendingOutputFile {
  public:
    // Reserves a unique temporary name beside finalPath (a hidden file that
    // ends in ".part"). Check Ok() before writing: it is false when the folder
    // cannot take a new file, and Error() then holds the system's errno.
    explicit PendingOutputFile(std::string finalPath);
    ~PendingOutputFile();
    PendingOutputFile(const PendingOutputFile&) = delete;
    PendingOutputFile& operator=(const PendingOutputFile&) = delete;
    PendingOutputFile(PendingOutputFile&& other) noexcept;
    PendingOutputFile& operator=(PendingOutputFile&& other) noexcept;

    bool Ok() const { return !m_tempPath.empty(); }
    // Where the writer writes (empty when !Ok()).
    const std::string& TempPath() const { return m_tempPath; }
    const std::string& FinalPath() const { return m_finalPath; }
    bool Committed() const { return m_committed; }
    // errno of the failed reservation or commit; 0 when none failed.
    int Error() const { return m_error; }

    // The writer has closed the temporary file: flush it to the medium and move
    // it onto the final path (replacing an older file there). False with
    // Error() set when that fails; the temporary file is then removed.
    bool Commit();
    // Removes the temporary file now (also what destruction does).
    void Discard();

  private:
    std::string m_finalPath;
    std::string m_tempPath;
    bool m_committed = false;
    int m_error = 0;
};

}  // namespace zr
