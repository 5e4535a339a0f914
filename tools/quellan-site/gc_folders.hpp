// The folders of a site that gc lists and removes files from, reached from
// the site folder one name at a time through open folder handles
// (files/dir_handle.hpp), never through a link (on Windows any reparse
// point, a junction too). gc refuses a link where the site's layout has a
// folder or one of its files: following it would remove files outside the
// site. What gc does afterwards goes through the same handles, so a folder
// swapped for a link meanwhile is not followed either.
//
// The site folder itself is opened by its path, links in that path followed:
// they are the publisher's choice.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "files/dir_handle.hpp"
#include "files/entry_status.hpp"
#include "patch/src/error.hpp"

namespace quellan::site {

struct GcFolder {
  std::filesystem::path path;       // as messages and gc's output show it
  std::optional<DirHandle> handle;  // nothing when the folder is not there
};

// The site folder `site`. Errors: "cannot list {site}: ...".
[[nodiscard]] Result<GcFolder> open_gc_site(const std::filesystem::path& site);

// The folder `path`, whose last name is opened in `parent` (`path` lies
// directly below `parent.path`). One that is not there, or whose parent is
// not, comes back without a handle. Errors: "{path} is a link; gc does not
// go through links", "cannot list {path}: ..." (a file in its place too).
[[nodiscard]] Result<GcFolder> open_gc_folder(const GcFolder& parent,
                                              const std::filesystem::path& path);

// What the entry `name` of `folder` is, looked at without following it;
// nothing when it is not there. Errors: "{path} is a link; gc does not go
// through links".
[[nodiscard]] Result<std::optional<EntryStatus>> gc_entry_status(const GcFolder& folder,
                                                                 const std::string& name);

}  // namespace quellan::site
