// A fresh empty folder under the system's temporary folder ($TMPDIR, else /tmp), removed with
// all it holds when the object goes; for every test and benchmark that needs files of its own.
#pragma once

#include <string>

namespace test_files {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when no folder could be made.
  const std::string& path() const { return path_; }
  // The path of name inside the folder.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace test_files
