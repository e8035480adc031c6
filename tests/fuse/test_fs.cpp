// A read-only file system for the tests: the tree a manifest describes, with names as long
// as FUSE carries (1 024 bytes, beyond what the disk file systems allow) and, where a test
// asks, opens and reads that take their time, as on slow or remote storage, and folders
// listed once for each open, as sshfs lists them (a listing sought back to its start then
// gives nothing more).
//
//   tolvane_test_fs MANIFEST MOUNTPOINT [-o open_delay_ms=N,read_delay_ms=N,listing_once]
//                   [FUSE options]
//
// Each line of MANIFEST is "d<TAB>PATH" for a folder or "f<TAB>PATH<TAB>FILE" for a file
// that shows the bytes of FILE, a real file; PATH lies below the root, its names separated
// by "/". Folders above a path need no line of their own.
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Node {
  bool folder = true;
  std::string content;  // the real file whose bytes a file shows
  off_t size = 0;
  std::vector<std::string> children;
};

struct Options {
  unsigned open_delay_ms = 0;
  unsigned read_delay_ms = 0;
  int listing_once = 0;
};

std::map<std::string, Node> Tree;  // by path from the root, "/" itself included
Options Settings;

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

Node& AddNode(const std::string& path, bool folder) {
  auto found = Tree.find(path);
  if (found != Tree.end()) return found->second;
  Node& node = Tree[path];
  node.folder = folder;
  if (path != "/") {
    AddNode(ParentOf(path), true).children.push_back(path.substr(path.rfind('/') + 1));
  }
  return node;
}

bool ReadManifest(const char* manifest) {
  std::ifstream in(manifest, std::ios::binary);
  if (!in) return false;
  AddNode("/", true);
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (line.empty() || tab == std::string::npos) continue;
    size_t second = line.find('\t', tab + 1);
    std::string path = "/" + line.substr(tab + 1, second == std::string::npos ? std::string::npos
                                                                              : second - tab - 1);
    if (line[0] == 'd') {
      AddNode(path, true);
      continue;
    }
    struct stat status;
    std::string content = line.substr(second + 1);
    if (second == std::string::npos || stat(content.c_str(), &status) != 0) return false;
    Node& node = AddNode(path, false);
    node.content = content;
    node.size = status.st_size;
  }
  return true;
}

void Delay(unsigned milliseconds) {
  if (milliseconds > 0) usleep(milliseconds * 1000u);
}

const Node* Find(const char* path) {
  auto found = Tree.find(path);
  return found == Tree.end() ? nullptr : &found->second;
}

int GetAttributes(const char* path, struct stat* status, fuse_file_info*) {
  const Node* node = Find(path);
  if (node == nullptr) return -ENOENT;
  memset(status, 0, sizeof *status);
  status->st_mode = node->folder ? S_IFDIR | 0755 : S_IFREG | 0644;
  status->st_nlink = node->folder ? 2 : 1;
  status->st_size = node->size;
  return 0;
}

int OpenFolder(const char* path, fuse_file_info* folder) {
  const Node* node = Find(path);
  if (node == nullptr) return -ENOENT;
  if (!node->folder) return -ENOTDIR;
  Delay(Settings.open_delay_ms);
  // Whether this open has been listed: the handle's own, as FUSE passes copies of the rest.
  folder->fh = reinterpret_cast<uint64_t>(new bool(false));
  return 0;
}

int ReleaseFolder(const char*, fuse_file_info* folder) {
  delete reinterpret_cast<bool*>(folder->fh);
  return 0;
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* folder,
               fuse_readdir_flags) {
  const Node* node = Find(path);
  if (node == nullptr) return -ENOENT;
  bool& listed = *reinterpret_cast<bool*>(folder->fh);
  if (Settings.listing_once && listed) return 0;
  listed = true;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const std::string& name : node->children) {
    fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  const Node* node = Find(path);
  if (node == nullptr) return -ENOENT;
  if (node->folder) return -EISDIR;
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  Delay(Settings.open_delay_ms);
  int fd = open(node->content.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  file->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  Delay(Settings.read_delay_ms);
  ssize_t got = pread(static_cast<int>(file->fh), buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int Release(const char*, fuse_file_info* file) {
  close(static_cast<int>(file->fh));
  return 0;
}

void* Start(fuse_conn_info*, fuse_config* config) {
  // The tree never changes: the kernel may keep what it was told, but reads go through to
  // us, so that their delay holds for every read.
  config->direct_io = 1;
  return nullptr;
}

const fuse_opt kOptions[] = {
    {"open_delay_ms=%u", offsetof(Options, open_delay_ms), 0},
    {"read_delay_ms=%u", offsetof(Options, read_delay_ms), 0},
    {"listing_once", offsetof(Options, listing_once), 1},
    FUSE_OPT_END,
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || !ReadManifest(argv[1])) {
    std::cerr << "usage: " << argv[0] << " MANIFEST MOUNTPOINT [options]\n";
    return 2;
  }
  fuse_args args = FUSE_ARGS_INIT(argc - 1, argv + 1);
  if (fuse_opt_parse(&args, &Settings, kOptions, nullptr) != 0) return 2;
  fuse_operations operations;
  memset(&operations, 0, sizeof operations);
  operations.getattr = GetAttributes;
  operations.opendir = OpenFolder;
  operations.readdir = ReadFolder;
  operations.releasedir = ReleaseFolder;
  operations.open = Open;
  operations.read = Read;
  operations.release = Release;
  operations.init = Start;
  int status = fuse_main(args.argc, args.argv, &operations, nullptr);
  fuse_opt_free_args(&args);
  return status;
}
