// kavu-embed-gen: turns a front-end folder into a compiled-in asset table.
//
//   kavu-embed-gen --dir FOLDER --name NAME --source OUT.cpp --blob OUT.bin
//                  [--depfile OUT.d] [--jobs N]
//
// The output depends only on the folder's contents (never on listing order,
// time or the number of jobs), so builds are reproducible.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <sodium.h>

#include "file_encoding.hpp"
#include "front_end_tree.hpp"
#include "key_map.hpp"
#include "table_writer.hpp"

namespace fs = std::filesystem;
using namespace kavu::embed;

namespace {

// jobs stays zero until parse fills in the default.
struct Options {
  fs::path dir;
  TableOutputs outputs;
  unsigned jobs = 0;
};

Result<Options> parse(int argc, char** argv) {
  std::map<std::string, std::string> values;
  // Arguments are read strictly as flag-value pairs: a repeated flag keeps its last value, and a
  // trailing flag without a value fails.
  for (int i = 1; i < argc; i += 2) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) return fail(flag + " needs a value");
    values[flag] = argv[i + 1];
  }
  Options options;
  // The map is iterated in flag order, so when several flags are wrong, the one reported is the
  // alphabetically first.
  for (const auto& [flag, value] : values) {
    if (flag == "--dir") {
      options.dir = value;
    } else if (flag == "--name") {
      options.outputs.name = value;
    } else if (flag == "--source") {
      options.outputs.source = value;
    } else if (flag == "--blob") {
      options.outputs.blob = value;
    } else if (flag == "--depfile") {
      options.outputs.depfile = value;
    } else if (flag == "--jobs") {
      const auto [end, ec] =
          std::from_chars(value.data(), value.data() + value.size(), options.jobs);
      if (ec != std::errc{} || end != value.data() + value.size()) {
        return fail("--jobs takes a number, not \"" + value + "\"");
      }
    } else {
      return fail("unknown option " + flag);
    }
  }
  if (options.dir.empty() || options.outputs.source.empty() || options.outputs.blob.empty()) {
    return fail(
        "usage: kavu-embed-gen --dir FOLDER --name NAME --source OUT.cpp --blob OUT.bin "
        "[--depfile OUT.d] [--jobs N]");
  }
  if (!is_identifier(options.outputs.name)) {
    return fail("--name must be a C identifier, not \"" + options.outputs.name + "\"");
  }
  // This covers both an omitted --jobs and "--jobs 0". hardware_concurrency may report 0 when
  // unknown, which the clamp turns into 1, and more than 4 is capped at 4.
  if (options.jobs == 0) options.jobs = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
  return options;
}

Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open " + path.string());
  // The stream iterator reads up to end of file, and bad() tells a read error apart from a normal
  // end.
  std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return fail("cannot read " + path.string());
  return bytes;
}

// Per-file result of encode_all, stored at the file's own index.
struct Encoded {
  StoredFile file;
  std::string script_hash;  // empty for anything but scripts
};

// Files are independent, so they are encoded in parallel; each result goes to
// its file's own place, which keeps the output independent of scheduling.
Result<std::vector<Encoded>> encode_all(const std::vector<FrontEndFile>& files, unsigned jobs) {
  std::vector<Encoded> encoded(files.size());
  // Largest first, so that one big file started last does not hold up the end.
  std::vector<std::uintmax_t> sizes(files.size(), 0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code ec;
    // A size that cannot be read counts as zero; this only moves the file later in the order, and
    // read_file reports the real error.
    sizes[i] = fs::file_size(files[i].path, ec);
  }
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, std::greater{}, [&](std::size_t i) { return sizes[i]; });
  std::atomic<std::size_t> next{0};
  std::mutex error_lock;
  std::string error;
  const auto work = [&] {
    // Each worker claims the next position atomically, so no file is claimed twice, whatever the
    // thread count.
    for (std::size_t n = next++; n < files.size(); n = next++) {
      const std::size_t i = order[n];
      auto plain = read_file(files[i].path);
      Result<std::vector<std::uint8_t>> stored =
          plain ? compress(*plain, quality_for(files[i].key, plain->size()))
                : Result<std::vector<std::uint8_t>>(std::unexpected(plain.error()));
      if (!stored) {
        const std::scoped_lock lock(error_lock);
        // Only the first error is kept. The worker that met it stops, while the others keep
        // claiming files until the list runs out.
        if (error.empty()) error = stored.error();
        return;
      }
      encoded[i].file = {files[i].key, std::move(*stored), plain->size()};
      if (is_script_key(files[i].key)) encoded[i].script_hash = script_hash(*plain);
    }
  };
  std::vector<std::jthread> workers;
  // The calling thread is one of the jobs, so --jobs 1 starts no extra thread.
  for (unsigned j = 1; j < jobs; ++j) workers.emplace_back(work);
  work();
  // Clearing the jthreads joins them, which must happen before error and encoded are read.
  workers.clear();
  if (!error.empty()) return fail(error);
  return encoded;
}

Result<void> run(const Options& options) {
  auto tree = walk_front_end(options.dir);
  if (!tree) return std::unexpected(tree.error());
  auto encoded = encode_all(tree->files, options.jobs);
  if (!encoded) return std::unexpected(encoded.error());

  std::vector<StoredFile> files;
  std::vector<std::string> keys;
  std::vector<std::string> script_hashes;
  // Encoded entries follow tree order, which is ascending key order, as write_table requires of
  // both the files and the key map.
  for (Encoded& e : *encoded) {
    keys.push_back(e.file.key);
    if (!e.script_hash.empty()) script_hashes.push_back(std::move(e.script_hash));
    files.push_back(std::move(e.file));
  }
  // The hashes are sorted so that their listed order does not depend on file order.
  std::ranges::sort(script_hashes);

  auto map = build_key_map(keys);
  if (!map) return std::unexpected(map.error());
  if (auto written = write_table(files, *map, script_hashes, options.outputs); !written) {
    return written;
  }

  if (options.outputs.depfile.empty()) return {};
  // Folders are listed as inputs beside the files, so a folder whose entries change is a
  // dependency as well.
  std::vector<fs::path> inputs = tree->folders;
  for (const FrontEndFile& file : tree->files) inputs.push_back(file.path);
  auto depfile = depfile_text(options.outputs.source, inputs);
  if (!depfile) return std::unexpected(depfile.error());
  std::ofstream out(options.outputs.depfile, std::ios::binary | std::ios::trunc);
  out << *depfile;
  out.close();
  // Checking the stream after close also catches errors raised while flushing the buffered text.
  if (!out) return fail("cannot write " + options.outputs.depfile.string());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // libsodium must be initialised before script_hash runs in the worker threads.
  if (sodium_init() < 0) {
    std::fputs("kavu-embed-gen: libsodium cannot start\n", stderr);
    return 1;
  }
  auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr, "kavu-embed-gen: %s\n", options.error().c_str());
    // Exit status 2 marks a command-line error, and 1 marks any other failure.
    return 2;
  }
  if (auto done = run(*options); !done) {
    std::fprintf(stderr, "kavu-embed-gen: %s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
