/*
 * Computes one tree a crash could leave behind after a recorded run of file operations. Replay
 * keeps two logs while it repeats the run: data and mode changes wait on their inode, name changes
 * go into one list in run order, and flushes settle entries of either. Only after the whole run
 * does the crash step rebuild the names from the tree before the run, then fill in each file's
 * content. CrashChoice decides the fate of whatever was not flushed, and its seed makes mixed
 * outcomes repeatable.
 */
#include "crash_model.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

namespace quellan::power_loss {

namespace {

using InodeId = std::size_t;
// An inode's id is its index in Replay's inodes_, and the constructor pushes the root folder
// first.
constexpr InodeId ROOT = 0;

// A change to a file's data or mode not yet flushed.
struct DataStep {
  enum class Kind { Write, Truncate, Mode } kind;
  std::uint64_t offset = 0;  // Write: where; Truncate: the new length
  // A view of the operation's data, not a copy, so that data has to outlive the Replay.
  std::span<const std::uint8_t> bytes;
  std::uint32_t mode = 0;
};

// Inodes are never removed, even after their last name is gone, because a crash that undoes the
// unlink has to find the content again.
struct Inode {
  bool dir = false;
  Bytes flushed;                  // files: the data as at the last flush
  std::uint32_t flushed_mode = 0;
  std::vector<DataStep> pending;  // since then, in order
  std::map<std::string, InodeId> entries;  // folders: as the run left them
};

// A change to names. Link: `name` in `dir` names `inode`. Rename: from
// (dir, name) to (to_dir, to_name); an exchange also moves `other` back.
// Unlink: (dir, name) named `inode` and no longer does.
struct NameStep {
  enum class Kind { Link, Rename, Exchange, Unlink } kind;
  InodeId dir = 0;
  std::string name;
  InodeId to_dir = 0;
  std::string to_name;
  InodeId inode = 0;
  InodeId other = 0;
  // Set by a folder flush. A flushed step takes effect in each crash, whatever the choice says.
  bool flushed = false;
};

// SplitMix64: a seeded stream, the same on every machine.
std::uint64_t mix(std::uint64_t value) {
  value += 0x9e3779b97f4a7c15ULL;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
  return value ^ (value >> 31);
}

// The stream number keeps decisions apart that share an index: name step 3 (stream 1) and inode 3
// (stream 2) get unrelated values from the same seed.
std::uint64_t draw(std::uint64_t seed, std::uint64_t stream, std::uint64_t index) {
  return mix(mix(seed ^ mix(stream)) ^ index);
}

void apply(Bytes& data, std::uint32_t& mode, const DataStep& step, bool zeros) {
  switch (step.kind) {
    case DataStep::Kind::Write: {
      const std::size_t end = static_cast<std::size_t>(step.offset) + step.bytes.size();
      // A write past the end fills the gap with zeros: with 3 bytes of data, writing 2 bytes at
      // offset 5 grows it to 7 and leaves bytes 3 and 4 zero.
      if (data.size() < end) data.resize(end);
      auto at = data.begin() + static_cast<std::ptrdiff_t>(step.offset);
      // Models a file whose new length reached the disk while the written bytes did not.
      if (zeros) {
        std::fill_n(at, step.bytes.size(), std::uint8_t{0});
      } else {
        std::copy(step.bytes.begin(), step.bytes.end(), at);
      }
      break;
    }
    case DataStep::Kind::Truncate:
      data.resize(static_cast<std::size_t>(step.offset));
      break;
    case DataStep::Kind::Mode:  // metadata, like the size: zeros are about data
      mode = step.mode;
      break;
  }
}

// The run replayed as it happened, with what each step left unflushed.
class Replay {
 public:
  explicit Replay(const Tree& before) {
    inodes_.push_back(Inode{true, {}, 0755, {}, {}});
    // A folder has to come before what lies in it: parent_of looks it up through the entries added
    // so far and throws if it is not there yet.
    for (const auto& [path, node] : before) {
      const auto [dir, name] = parent_of(path);
      const InodeId id = add(node.dir, node.mode);
      inodes_[id].flushed = node.content;
      inodes_[dir].entries[name] = id;
    }
    // Copied once the tree is complete and before any operation runs; crash() starts from these
    // names.
    for (const Inode& inode : inodes_) initial_entries_.push_back(inode.entries);
  }

  // Paths are resolved against the names as they stand at this point of the run. Changes are then
  // recorded by inode, so unflushed writes follow a file through later renames.
  void run(const Op& op) {
    switch (op.kind) {
      case OpKind::Create:
      case OpKind::MakeDir: {
        const auto [dir, name] = parent_of(op.path);
        const InodeId id = add(op.kind == OpKind::MakeDir, static_cast<std::uint32_t>(op.argument));
        inodes_[dir].entries[name] = id;
        name_step({NameStep::Kind::Link, dir, name, 0, {}, id, 0, false});
        break;
      }
      case OpKind::Write:
        file(op.path).pending.push_back(
            {DataStep::Kind::Write, static_cast<std::uint64_t>(op.offset), op.data, 0});
        break;
      case OpKind::Truncate:
        file(op.path).pending.push_back(
            {DataStep::Kind::Truncate, static_cast<std::uint64_t>(op.offset), {}, 0});
        break;
      case OpKind::ChangeMode:
        at(op.path).pending.push_back(
            {DataStep::Kind::Mode, 0, {}, static_cast<std::uint32_t>(op.argument & 07777)});
        break;
      case OpKind::FlushFile: {
        Inode& inode = file(op.path);
        // Flushing settles data and mode in their original order but no names: a file created and
        // flushed can still vanish if its folder was not flushed.
        for (const DataStep& step : inode.pending) apply(inode.flushed, inode.flushed_mode, step, false);
        inode.pending.clear();
        break;
      }
      case OpKind::FlushDir: {
        const InodeId dir = resolve(op.path);
        if (!inodes_[dir].dir) throw std::runtime_error(op.path + " is flushed as a folder but is none");
        for (NameStep& step : steps_) {
          // A rename or exchange between two folders counts as flushed when either one is flushed.
          // Link and Unlink leave to_dir at 0, which is the root's id, so without the kind test
          // flushing the root would settle them in all folders.
          if (step.dir == dir || (step.kind != NameStep::Kind::Link && step.kind != NameStep::Kind::Unlink &&
                                  step.to_dir == dir)) {
            step.flushed = true;
          }
        }
        break;
      }
      case OpKind::Rename:
        rename(op);
        break;
      case OpKind::Unlink:
      case OpKind::RemoveDir: {
        const auto [dir, name] = parent_of(op.path);
        // The id must be looked up before the name is erased, or resolve would throw.
        const InodeId id = resolve(op.path);
        inodes_[dir].entries.erase(name);
        name_step({NameStep::Kind::Unlink, dir, name, 0, {}, id, 0, false});
        break;
      }
      case OpKind::Foreign:
        throw std::runtime_error(op.path + " came from outside the recorded folder");
    }
  }

  Tree crash(const CrashChoice& choice) const {
    std::vector<std::map<std::string, InodeId>> entries = initial_entries_;
    // Folders made during the run have no initial entries; resizing gives them empty maps, so each
    // inode id is a valid index.
    entries.resize(inodes_.size());
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      const NameStep& step = steps_[i];
      // Unflushed steps are judged one by one, so a later step can survive although an earlier one
      // was lost. The cases below must therefore cope with names that differ from those the run
      // saw.
      if (!step.flushed && !keep_name(choice, i)) continue;
      auto& from = entries[step.dir];
      switch (step.kind) {
        case NameStep::Kind::Link:
          from[step.name] = step.inode;
          break;
        case NameStep::Kind::Unlink:
          // Removes the name only if it still means the same inode. Say `f` names inode 3, a
          // rename of inode 5 onto `f` is lost and the later unlink of `f` is kept: `f` names 3,
          // not 5, and stays.
          if (auto found = from.find(step.name); found != from.end() && found->second == step.inode)
            from.erase(found);
          break;
        case NameStep::Kind::Rename:
          if (auto found = from.find(step.name); found != from.end() && found->second == step.inode)
            from.erase(found);
          // The target is set even if the old name is absent, so a file whose creation step was
          // lost can still appear under its new name.
          entries[step.to_dir][step.to_name] = step.inode;
          break;
        case NameStep::Kind::Exchange:
          from[step.name] = step.other;
          entries[step.to_dir][step.to_name] = step.inode;
          break;
      }
    }
    Tree tree;
    std::set<InodeId> seen{ROOT};
    add_below(tree, entries, ROOT, "", choice, seen);
    return tree;
  }

 private:
  InodeId add(bool dir, std::uint32_t mode) {
    inodes_.push_back(Inode{dir, {}, mode & 07777, {}, {}});
    return inodes_.size() - 1;
  }

  void name_step(NameStep step) { steps_.push_back(std::move(step)); }

  std::pair<InodeId, std::string> parent_of(const std::string& path) const {
    if (path.empty()) throw std::runtime_error("an operation on the recorded folder itself");
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {ROOT, path};
    const InodeId dir = resolve(path.substr(0, slash));
    if (!inodes_[dir].dir) throw std::runtime_error(path + " lies in something that is no folder");
    return {dir, path.substr(slash + 1)};
  }

  // Walks the names one component at a time: for "a/b" it looks up "a" in the root, continues at
  // position 2 and looks up "b" there. An empty path gives the root, which lets the recorded
  // folder itself be flushed.
  InodeId resolve(const std::string& path) const {
    InodeId at = ROOT;
    std::size_t start = 0;
    while (start < path.size()) {
      const std::size_t slash = path.find('/', start);
      const std::string name = path.substr(start, slash == std::string::npos ? slash : slash - start);
      const auto found = inodes_[at].entries.find(name);
      if (found == inodes_[at].entries.end()) throw std::runtime_error(path + " is not in the tree");
      at = found->second;
      start = slash == std::string::npos ? path.size() : slash + 1;
    }
    return at;
  }

  // The reference points into a vector, so it must not be held across add(), which may reallocate
  // it.
  Inode& at(const std::string& path) { return inodes_[resolve(path)]; }

  Inode& file(const std::string& path) {
    Inode& inode = at(path);
    if (inode.dir) throw std::runtime_error(path + " is written as a file but is a folder");
    return inode;
  }

  void rename(const Op& op) {
    const auto [from_dir, from_name] = parent_of(op.path);
    const auto [to_dir, to_name] = parent_of(op.path2);
    // Both parents and the moved inode are resolved before any entry changes, because the lookups
    // depend on the old names. A file replaced at the target needs no step of its own: assigning
    // the entry drops it.
    const InodeId moved = resolve(op.path);
    if ((op.argument & RENAME_EXCHANGE_FLAG) != 0) {
      const InodeId other = resolve(op.path2);
      inodes_[from_dir].entries[from_name] = other;
      inodes_[to_dir].entries[to_name] = moved;
      name_step({NameStep::Kind::Exchange, from_dir, from_name, to_dir, to_name, moved, other, false});
      return;
    }
    if (op.path == op.path2) return;  // renaming a name to itself changes nothing
    inodes_[from_dir].entries.erase(from_name);
    inodes_[to_dir].entries[to_name] = moved;
    name_step({NameStep::Kind::Rename, from_dir, from_name, to_dir, to_name, moved, 0, false});
  }

  bool keep_name(const CrashChoice& choice, std::size_t step) const {
    switch (choice.names) {
      case NameFate::Undone:
        return false;
      case NameFate::Kept:
        return true;
      case NameFate::Mixed:
        // Drawn by the step's position in the run, so about half the unflushed steps are kept and
        // the same seed picks the same ones.
        return draw(choice.seed, 1, step) % 2 == 0;
    }
    return true;
  }

  Node content_of(InodeId id, const CrashChoice& choice) const {
    const Inode& inode = inodes_[id];
    Node node{inode.dir, inode.flushed_mode, inode.flushed};
    if (inode.dir) return node;
    DataFate fate = choice.data;
    std::size_t kept_steps = inode.pending.size();
    // One draw per inode gives a file a single fate, whichever names lead to it.
    if (fate == DataFate::Mixed) {
      const std::uint64_t roll = draw(choice.seed, 2, id);
      switch (roll % 4) {
        case 0: fate = DataFate::Lost; break;
        case 1: fate = DataFate::Zeroed; break;
        case 2: fate = DataFate::Kept; break;
        default:  // the first writes made it, the rest did not
          fate = DataFate::Kept;
          // Uses bits above those that picked the case, so the count does not hang on them. With 3
          // pending steps the remainder by 4 gives 0 to 3 kept, from none to all.
          kept_steps = static_cast<std::size_t>((roll >> 8) % (inode.pending.size() + 1));
          break;
      }
    }
    if (fate == DataFate::Lost) return node;
    for (std::size_t i = 0; i < kept_steps; ++i)
      apply(node.content, node.mode, inode.pending[i], fate == DataFate::Zeroed);
    return node;
  }

  void add_below(Tree& tree, const std::vector<std::map<std::string, InodeId>>& entries, InodeId dir,
                 const std::string& prefix, const CrashChoice& choice, std::set<InodeId>& seen) const {
    // Walks the names left by the crash, not Inode::entries, so whatever cannot be reached from
    // the root is absent. A file may appear twice: if renaming x to y is lost but y to z is kept,
    // both x and z name it.
    for (const auto& [name, id] : entries[dir]) {
      // A folder reachable twice (a rename kept on one side only) shows once.
      if (inodes_[id].dir && !seen.insert(id).second) continue;
      const std::string path = prefix.empty() ? name : prefix + "/" + name;
      tree[path] = content_of(id, choice);
      if (inodes_[id].dir) add_below(tree, entries, id, path, choice, seen);
    }
  }

  std::vector<Inode> inodes_;
  std::vector<std::map<std::string, InodeId>> initial_entries_;  // by inode, before the run
  std::vector<NameStep> steps_;
};

}  // namespace

// Each call replays the run from the start, so several choices can be tried on the same
// operations. An operation that does not fit the tree, such as a write to an unknown path, throws
// std::runtime_error.
Tree crash_state(const Tree& before, std::span<const Op> ops, const CrashChoice& choice) {
  Replay replay(before);
  for (const Op& op : ops) replay.run(op);
  return replay.crash(choice);
}

}  // namespace quellan::power_loss
