// A writable file system for the tests of the page's file: a real folder shown as it is, as
// a file system without unnamed files (no tmpfile operation, so that O_TMPFILE is refused
// there), like the file systems of sticks, shares and older kernels.
//
//   tolvane_page_fs FOLDER MOUNTPOINT [-o inodes_made_up] [FUSE options]
//
// Every call is passed on to FOLDER as root makes it; inode numbers are the folder's own,
// in listings too, as the disk file systems give them. With inodes_made_up they are what
// libfuse makes up without use_ino, as sshfs and most servers give them: a file's number
// is FUSE's own, and every listing says 0xFFFFFFFF.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <iostream>
#include <string>

namespace {

std::string Backing;

struct Options {
  int inodes_made_up = 0;
};
Options Settings;

const fuse_opt kOptions[] = {
    {"inodes_made_up", offsetof(Options, inodes_made_up), 1},
    FUSE_OPT_END,
};

std::string Real(const char* path) {
  return Backing + path;
}

int Result(int returned) {
  return returned < 0 ? -errno : 0;
}

int GetAttributes(const char* path, struct stat* status, fuse_file_info*) {
  return Result(lstat(Real(path).c_str(), status));
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  DIR* folder = opendir(Real(path).c_str());
  if (folder == nullptr) return -errno;
  while (dirent* entry = readdir(folder)) {
    struct stat status;
    memset(&status, 0, sizeof status);
    status.st_ino = entry->d_ino;
    status.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &status, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(folder);
  return 0;
}

int OpenAs(const char* path, int flags, mode_t mode, fuse_file_info* file) {
  int fd = open(Real(path).c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  file->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  return OpenAs(path, file->flags & ~(O_CREAT | O_EXCL), 0, file);
}

int Create(const char* path, mode_t mode, fuse_file_info* file) {
  return OpenAs(path, file->flags | O_CREAT, mode, file);
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  ssize_t got = pread(static_cast<int>(file->fh), buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int Write(const char*, const char* bytes, size_t size, off_t offset, fuse_file_info* file) {
  ssize_t written = pwrite(static_cast<int>(file->fh), bytes, size, offset);
  return written < 0 ? -errno : static_cast<int>(written);
}

int Release(const char*, fuse_file_info* file) {
  close(static_cast<int>(file->fh));
  return 0;
}

int Unlink(const char* path) {
  return Result(unlink(Real(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  if (flags != 0) return -EINVAL;
  return Result(rename(Real(from).c_str(), Real(to).c_str()));
}

int MakeFolder(const char* path, mode_t mode) {
  return Result(mkdir(Real(path).c_str(), mode));
}

int RemoveFolder(const char* path) {
  return Result(rmdir(Real(path).c_str()));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info*) {
  return Result(chmod(Real(path).c_str(), mode));
}

int Truncate(const char* path, off_t size, fuse_file_info*) {
  return Result(truncate(Real(path).c_str(), size));
}

int SetTimes(const char* path, const struct timespec times[2], fuse_file_info*) {
  return Result(utimensat(AT_FDCWD, Real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int ReadLink(const char* path, char* buffer, size_t size) {
  ssize_t got = readlink(Real(path).c_str(), buffer, size - 1);
  if (got < 0) return -errno;
  buffer[got] = 0;
  return 0;
}

int MakeLink(const char* target, const char* path) {
  return Result(symlink(target, Real(path).c_str()));
}

int StatFileSystem(const char* path, struct statvfs* status) {
  return Result(statvfs(Real(path).c_str(), status));
}

void* Start(fuse_conn_info*, fuse_config* config) {
  config->use_ino = !Settings.inodes_made_up;
  // Nothing is kept by the kernel: what the tests change in the folder shows at once.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: " << argv[0] << " FOLDER MOUNTPOINT [FUSE options]\n";
    return 2;
  }
  Backing = argv[1];
  fuse_args args = FUSE_ARGS_INIT(argc - 1, argv + 1);
  if (fuse_opt_parse(&args, &Settings, kOptions, nullptr) != 0) return 2;
  fuse_operations operations;
  memset(&operations, 0, sizeof operations);
  operations.getattr = GetAttributes;
  operations.readdir = ReadFolder;
  operations.open = Open;
  operations.create = Create;
  operations.read = Read;
  operations.write = Write;
  operations.release = Release;
  operations.unlink = Unlink;
  operations.rename = Rename;
  operations.mkdir = MakeFolder;
  operations.rmdir = RemoveFolder;
  operations.chmod = ChangeMode;
  operations.truncate = Truncate;
  operations.utimens = SetTimes;
  operations.readlink = ReadLink;
  operations.symlink = MakeLink;
  operations.statfs = StatFileSystem;
  operations.init = Start;
  int status = fuse_main(args.argc, args.argv, &operations, nullptr);
  fuse_opt_free_args(&args);
  return status;
}
