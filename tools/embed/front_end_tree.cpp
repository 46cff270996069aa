/*
 * Lists a front-end folder recursively as keyed files plus the folders visited. walk_front_end
 * canonicalises the root and hands it to a Walker. The Walker's walk recurses folder by folder,
 * sharing a stack of the canonical folders currently open, and appends every folder it reaches and
 * every regular file it finds to the tree. Symbolic links are resolved and must stay under the
 * canonical root, and anything that is neither a file nor a folder aborts the walk.
 */
#include "front_end_tree.hpp"

#include <algorithm>
#include <system_error>

namespace kavu::embed {
namespace fs = std::filesystem;

namespace {

// Compares whole path components, so /a/bc is not inside /a/b even though the string is a prefix;
// a target equal to the root counts as inside.
bool is_inside(const fs::path& root, const fs::path& target) {
  auto r = root.begin();
  auto t = target.begin();
  for (; r != root.end(); ++r, ++t) {
    if (t == target.end() || *r != *t) return false;
  }
  return true;
}

class Walker {
 public:
  Walker(fs::path root, FrontEndTree& tree) : root_(std::move(root)), tree_(tree) {}

  Result<void> walk(const fs::path& folder, const std::string& prefix,
                    std::vector<fs::path>& open_folders) {
    // The folder is recorded as reached, through any links, and not in its canonical form, so the
    // recorded paths are the ones actually listed.
    tree_.folders.push_back(folder);
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      entries.push_back(*it);
    }
    if (ec) return fail("cannot list " + folder.string() + ": " + ec.message());
    // Listing order is the file system's; the generated table must not depend on it.
    std::ranges::sort(entries, {},
                      [](const fs::directory_entry& e) { return e.path().filename(); });

    for (const fs::directory_entry& entry : entries) {
      // The root's prefix is empty, so keys come out like "/css/site.css", with a leading slash
      // and forward slashes on every platform.
      const std::string key = prefix + "/" + entry.path().filename().string();
      fs::path target = entry.path();
      fs::file_status status = entry.symlink_status(ec);
      if (ec) return fail("cannot read " + target.string() + ": " + ec.message());
      if (fs::is_symlink(status)) {
        target = fs::canonical(entry.path(), ec);
        if (ec) return fail("broken link " + entry.path().string() + ": " + ec.message());
        if (!is_inside(root_, target)) {
          return fail("link " + entry.path().string() + " leads outside the front-end folder to " +
                      target.string());
        }
        status = fs::status(target, ec);
        if (ec) return fail("cannot read " + target.string() + ": " + ec.message());
      }

      if (fs::is_directory(status)) {
        const fs::path canonical = fs::canonical(target, ec);
        if (ec) return fail("cannot resolve " + target.string() + ": " + ec.message());
        if (std::ranges::find(open_folders, canonical) != open_folders.end()) {
          return fail("link " + entry.path().string() + " leads back into its own folder");
        }
        open_folders.push_back(canonical);
        // Recursion walks the entry's own path, keeping link names in both keys and paths; the
        // canonical form is used only for the cycle check. On failure the stack is not popped,
        // because the error ends the whole walk.
        if (auto walked = walk(entry.path(), key, open_folders); !walked) return walked;
        open_folders.pop_back();
      } else if (fs::is_regular_file(status)) {
        tree_.files.push_back({key, entry.path()});
      } else {
        return fail(entry.path().string() + " is neither a file nor a folder");
      }
    }
    return {};
  }

 private:
  fs::path root_;
  FrontEndTree& tree_;
};

}  // namespace

Result<FrontEndTree> walk_front_end(const fs::path& root) {
  std::error_code ec;
  const fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return fail("front-end folder " + root.string() + ": " + ec.message());
  if (!fs::is_directory(canonical_root, ec)) {
    return fail("front-end folder " + root.string() + " is not a folder");
  }

  FrontEndTree tree;
  // The root starts on the stack, so a link back to the root is caught as a cycle.
  std::vector<fs::path> open_folders{canonical_root};
  if (auto walked = Walker(canonical_root, tree).walk(root, "", open_folders); !walked) {
    return std::unexpected(walked.error());
  }
  // Per-folder order is not key order. Within one folder "a" sorts before "a-b", so "/a/x" is
  // emitted before "/a-b", yet '-' is below '/' and byte order puts "/a-b" first.
  std::ranges::sort(tree.files, {}, &FrontEndFile::key);
  return tree;
}

}  // namespace kavu::embed
