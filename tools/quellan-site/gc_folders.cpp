#include "gc_folders.hpp"

#include <system_error>
#include <utility>

#include "patch/src/path_safety.hpp"
#include "patch/src/path_text.hpp"

namespace quellan::site {

namespace {

namespace fs = std::filesystem;

EngineError link_refused(const fs::path& path) {
  return EngineError::message("{} is a link; gc does not go through links", {path_text(path)});
}

// Whether nothing is at `path`. Only decides that a folder that could not be
// looked at through its parent's handle has nothing to remove; it is never
// used to reach anything.
bool is_missing(const fs::path& path) {
  std::error_code code;
  return fs::symlink_status(path, code).type() == fs::file_type::not_found;
}

}  // namespace

Result<GcFolder> open_gc_site(const fs::path& site) {
  Result<DirHandle> handle = DirHandle::open_root(site);
  if (!handle) return std::move(handle).error().with_context("cannot list " + path_text(site));
  return GcFolder{site, std::move(handle).value()};
}

Result<GcFolder> open_gc_folder(const GcFolder& parent, const fs::path& path) {
  if (!parent.handle) return GcFolder{path, std::nullopt};
  const std::string name = path_text(path.filename());
  const std::optional<EntryStatus> status = parent.handle->entry_status(name);
  if (status && status->kind == EntryKind::Link) return link_refused(path);
  if (!status && is_missing(path)) return GcFolder{path, std::nullopt};
  // Opened without following a link: one swapped in since it was looked at
  // fails here.
  Result<DirHandle> handle = parent.handle->open_dir(path.filename());
  if (!handle) return std::move(handle).error().with_context("cannot list " + path_text(path));
  return GcFolder{path, std::move(handle).value()};
}

Result<std::optional<EntryStatus>> gc_entry_status(const GcFolder& folder, const std::string& name) {
  if (!folder.handle) return std::optional<EntryStatus>();
  std::optional<EntryStatus> status = folder.handle->entry_status(name);
  if (status && status->kind == EntryKind::Link) {
    return link_refused(folder.path / path_from_utf8(name));
  }
  return status;
}

}  // namespace quellan::site
