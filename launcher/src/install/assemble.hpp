// Building an outdated file from its staged chunks.
#pragma once

#include "files/dir_handle.hpp"
#include "files/write_atomic.hpp"
#include "install/survey.hpp"
#include "patch/src/error.hpp"

namespace quellan {

// Builds the item's file below `dir` from the chunks in `staging` into its
// ".part" sibling and checks its hash; the writer returned holds that
// verified file, its write-back started but not yet flushed, for
// place_files to commit (its folder is flushed by the caller). Its folders
// are created as needed, a link in a folder's place replaced by a real
// folder. No more than the entry's size is ever written, and no staged chunk
// is read past its listed size: "{} doesn't match its manifest" (the entry's
// path) as soon as the chunks would make the file longer. On every failure
// the ".part" file is removed again.
[[nodiscard]] Result<AtomicWriter> assemble(const WorkItem& item, const DirHandle& dir,
                                            const DirHandle& staging);

}  // namespace quellan
