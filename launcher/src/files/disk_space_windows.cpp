#include "files/disk_space.hpp"

#include <windows.h>
#include <winternl.h>

#include "files/os_error.hpp"

namespace quellan {

// Asked of the folder's handle, not its path: the answer is about the
// volume the open folder is on, whatever its path leads to now.
// CallerAvailableAllocationUnits counts what this user may still take, a
// quota included.
Result<DiskSpace> disk_space(const DirHandle& dir) {
  FILE_FS_FULL_SIZE_INFORMATION info{};
  IO_STATUS_BLOCK status_block{};
  const NTSTATUS status = ::NtQueryVolumeInformationFile(dir.native_handle(), &status_block, &info, sizeof info,
                                                         FileFsFullSizeInformation);
  if (status < 0) return os_error(static_cast<int>(::RtlNtStatusToDosError(status)));
  const std::uint64_t unit =
      static_cast<std::uint64_t>(info.SectorsPerAllocationUnit) * info.BytesPerSector;
  const auto units = static_cast<std::uint64_t>(info.CallerAvailableAllocationUnits.QuadPart);
  return DiskSpace{units * unit, unit != 0 ? unit : DiskSpace{}.block};
}

}  // namespace quellan
