/*
 * Asks about the open descriptor, so replacing the path meanwhile cannot change the answer.
 */
#include <sys/stat.h>

#include "served_file_access.hpp"

namespace quellan::site {

bool others_may_read(const FileReader& file) {
  struct stat status {};
  return ::fstat(file.native_handle(), &status) == 0 && (status.st_mode & S_IROTH) != 0;
}

}  // namespace quellan::site
